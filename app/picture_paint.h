// The one way a picture reaches the screen, for the picture box and the
// full-screen view alike: stretched over an area or fitted whole inside it,
// the animated GIF's frame on show like any picture, and a text in place of
// a picture where there is none.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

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

// A picture resized to its place by the program's own filter (scale.h),
// kept from one paint to the next of the same picture at the same size:
// for a large picture on a large screen that is far quicker and finer than
// the display's stretch. The caller changes `shown` whenever the picture or
// the frame on show changes; the old resized picture is let go before the
// next is made.
struct ResizedPicture {
  std::uint64_t shown = 0;
  std::uint64_t madeFor = 0;
  std::optional<Image> image;
};

// Paints the area: the picture (or nothing) as look says. A picture the
// display cannot draw leaves the background. With `resized`, a picture of
// pixels is resized by the program and copied to the screen as it is; an
// icon, or a picture that cannot be resized, is stretched by the display.
void PaintPicture(HDC dc, const RECT& area, const DecodedPicture* picture, const PictureLook& look,
                  ResizedPicture* resized = nullptr);
