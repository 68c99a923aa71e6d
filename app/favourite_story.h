// A favourite's story as the views show it: ★ before its title, or before
// its date where Windows tells no title, in the tooltip, the full-screen
// view's caption and the gallery's tile alike.
#pragma once

#include <memory>
#include <string>

#include "services/date.h"
#include "services/story.h"

// The title a favourite shows (UTF-8, as the stories are): ★ and a blank,
// then its title, or its date where it has none.
std::string FavouriteTitle(const std::string& title, DateValue date);

// The story with the star (a new one where story is nullptr); the rest of
// it as it was.
std::shared_ptr<const PictureStory> FavouriteStory(const PictureStory* story, DateValue date);
