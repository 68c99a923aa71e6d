// A favourite's story as the views show it: ★ before its title, or before
// its date where Windows tells no title, in the tooltip and the full-screen
// view's caption alike.
#pragma once

#include <memory>

#include "services/date.h"
#include "services/story.h"

// The story with the star (a new one where story is nullptr); the rest of
// it as it was.
std::shared_ptr<const PictureStory> FavouriteStory(const PictureStory* story, DateValue date);
