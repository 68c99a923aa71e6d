// The one way a picture reaches the screen, for the picture box and the
// full-screen view alike: stretched over an area or fitted whole inside it,
// the animated GIF's frame on show like any picture, and a text in place of
// a picture where there is none.
#pragma once

#include <windows.h>

#include "services/picture.h"

enum class PictureFit {
  Stretch,  // over the whole area, width and height scaled apart
  Whole,    // as large as fits, its proportions kept, centred
};

struct PictureLook {
  PictureFit fit = PictureFit::Stretch;
  // What is left of the area around the picture, and the whole of it when
  // there is no picture; a PNG's transparent parts are laid over its colour.
  COLORREF background = 0;
  HBRUSH backgroundBrush = nullptr;
  // With no picture: a line of text centred in the area, or none.
  const char* text = nullptr;
  COLORREF textColour = 0;
  HFONT font = nullptr;
};

// Where a picture of width x height goes in an area of areaWidth x
// areaHeight: the whole area when stretched; fitted whole, the largest
// rectangle of the picture's proportions inside the area, centred, rounded
// to whole pixels. A picture or an area of no size fits nowhere (empty).
RECT PlacePicture(int width, int height, int areaWidth, int areaHeight, PictureFit fit);

// Paints the area: the picture (or nothing) as look says. A picture the
// display cannot draw leaves the background.
void PaintPicture(HDC dc, const RECT& area, const DecodedPicture* picture, const PictureLook& look);
