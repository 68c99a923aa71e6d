// The size a picture is shown at, and the size a JPEG is decoded at for it.
//
// A picture is shown stretched over an area (the picture box) or whole
// inside it, its proportions kept (the full-screen view). A JPEG is decoded
// by libjpeg at n/8 of its size on each side, n from 1 to 8, the smallest n
// whose result is still at least the size shown on both sides; the
// program's own filter then resizes it as it resizes a whole picture. Other
// formats decode whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "services/picture/image.h"
#include "services/picture/readers.h"

struct ShowArea {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool whole = false;  // fitted whole, its proportions kept; else stretched over the area
  friend bool operator==(const ShowArea&, const ShowArea&) = default;
};

// The size a picture takes in the area: the area itself when stretched;
// fitted whole, the largest size of the picture's proportions inside the
// area, each side rounded to the nearest pixel (halves away from zero) and
// at least 1. 0 x 0 for a picture or an area of no size.
PictureSize PlacedSize(PictureSize picture, const ShowArea& area);

// libjpeg's output side at n/8 of `side`: side * n / 8 rounded up.
std::int32_t JpegScaledSide(std::int32_t side, int eighths);
// The eighths (1 to 8) a JPEG of `picture` is decoded at to be shown at
// `shown`; 8 when shown has no size.
int JpegScaleEighths(PictureSize picture, PictureSize shown);

// A picture decoded for showing: the pixels, possibly smaller than the
// picture, and the picture's own size, which is what is placed.
struct ScaledImage {
  Image image;
  PictureSize full;
};

// What a decode checks now and then to give up early: set, the decode ends
// with nothing.
using CancelFlag = std::atomic<bool>;

// DecodeJpeg (readers.h) at the scale JpegScaleEighths picks for the area:
// the same files give a picture, checked against the limits at their full
// size. An area of no size decodes at the full size.
std::optional<ScaledImage> DecodeJpegToShow(Bytes bytes, const ShowArea& area,
                                            const CancelFlag* cancel = nullptr,
                                            const PictureLimits& limits = {});
// DecodeImage (readers.h) for showing in the area: a JPEG as above, the other
// formats whole. In an area shown whole, a picture that comes out larger
// than its place (PlacedSize) is then resized to it by the program's filter
// (scale.h), as a paint of it would be.
std::optional<ScaledImage> DecodeImageToShow(Bytes bytes, const ShowArea& area,
                                             const CancelFlag* cancel = nullptr,
                                             const PictureLimits& limits = {});
