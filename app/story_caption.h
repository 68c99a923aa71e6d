// The story's caption in the full-screen view: the picture's title and,
// below it, the credit, at the bottom-left over the picture, white with a
// dark shadow, in fonts made for the monitor's DPI. It never reaches above
// the bottom sixth of the view.
#pragma once

#include <windows.h>

#include "services/story.h"

struct StoryCaptionPlace {
  // Where the caption may draw: the lines are fitted into it, bottom-left.
  RECT band;
  // The height of the title's and of the credit's lines, in pixels.
  int titleHeight;
  int creditHeight;
  // The gap between the lines, and the shadow's offset.
  int gap;
  int shadow;
};

// The caption's place in a view of area for a picture placed at picture
// (PlacePicture; empty for none), at dpi: its left edge a margin inside the
// picture's, its bottom a margin above the view's; the letters as large as
// dpi makes them, or smaller where the bottom sixth would not hold them.
StoryCaptionPlace PlaceStoryCaption(const RECT& area, const RECT& picture, int dpi);

// Draws the story's title and credit in place; nothing for a story with
// neither.
void PaintStoryCaption(HDC dc, const StoryCaptionPlace& place, const PictureStory& story);
