// What the gallery writes under a picture's tile, and how its search box
// finds pictures. All texts are the program's own (code page 936): a story's
// texts are converted before they come here.
//
// A picture matches a search when every blank-separated word of it (blanks:
// space, tab, the full-width space) is found, whole characters at whole
// characters, in its date as the tile writes it or as 2021-06-15, or in its
// title, description or credit. Latin letters match whatever their case;
// every other character matches as written.
#pragma once

#include <cstdint>
#include <vector>

#include "services/date.h"
#include "services/text.h"

// The tile's text: the date as the status bar writes it (without its label),
// then, for a picture with a title, a blank and the title.
Text GalleryTileText(DateValue date, const Text& title);

// The date as 2021-06-15.
Text IsoDateText(DateValue date);

// Everything a search looks in for one picture, made once: the texts folded
// for matching, each apart from the next so that no word spans two.
Text GallerySearchText(DateValue date, const Text& title, const Text& description,
                       const Text& credit);

// The words of a search, folded for matching; none for a search of blanks
// alone (no search in force).
std::vector<Text> GallerySearchWords(const Text& search);

// Whether a picture's search text holds every word.
bool GalleryMatches(const Text& searchText, const std::vector<Text>& words);

// The positions (0-based) of the pictures whose search texts hold every
// word, in their order; every position for no words.
std::vector<std::int32_t> GalleryFilter(const std::vector<Text>& searchTexts,
                                        const std::vector<Text>& words);
