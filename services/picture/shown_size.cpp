/*
 * Works out where a picture goes in its area and decodes it for that. DecodeImageToShow sends a
 * JPEG to DecodeJpegToShow and any other format to DecodeImage. When shown whole, it then uses
 * PlacedSize to shrink the result with ResizeImage.
 */
#include "services/picture/shown_size.h"

#include "services/picture/format.h"
#include "services/picture/scale.h"

namespace {

// a * b / c rounded to the nearest, halves away from zero; all positive.
std::int32_t MulDivRound(std::int32_t a, std::int32_t b, std::int32_t c) {
  const std::int64_t product = std::int64_t{a} * b;
  // Doubling the numerator and adding c before dividing by 2c rounds halves up: 3 * 5 / 2 gives
  // (30 + 2) / 4 = 8.
  return static_cast<std::int32_t>((2 * product + c) / (2 * std::int64_t{c}));
}

}  // namespace

PictureSize PlacedSize(PictureSize picture, const ShowArea& area) {
  if (area.width <= 0 || area.height <= 0) return {};
  if (!area.whole) return {area.width, area.height};
  if (picture.width <= 0 || picture.height <= 0) return {};
  PictureSize placed{area.width, area.height};
  // The aspect ratios are compared by cross-multiplying in 64 bits, so the wider one fills the
  // area's width: 400 x 200 in 100 x 100 becomes 100 x 50.
  if (std::int64_t{picture.width} * area.height >= std::int64_t{picture.height} * area.width) {
    placed.height = MulDivRound(picture.height, area.width, picture.width);
  } else {
    placed.width = MulDivRound(picture.width, area.height, picture.height);
  }
  if (placed.width < 1) placed.width = 1;
  if (placed.height < 1) placed.height = 1;
  return placed;
}

std::int32_t JpegScaledSide(std::int32_t side, int eighths) {
  // For example, side 1000 at 3 eighths gives (3000 + 7) / 8 = 375.
  return static_cast<std::int32_t>((std::int64_t{side} * eighths + 7) / 8);
}

int JpegScaleEighths(PictureSize picture, PictureSize shown) {
  if (shown.width <= 0 || shown.height <= 0) return 8;
  // 1000 x 800 shown at 300 x 200 stops at 3, giving 375 x 300.
  for (int eighths = 1; eighths < 8; ++eighths) {
    if (JpegScaledSide(picture.width, eighths) >= shown.width &&
        JpegScaledSide(picture.height, eighths) >= shown.height) {
      return eighths;
    }
  }
  return 8;
}

std::optional<ScaledImage> DecodeImageToShow(Bytes bytes, const ShowArea& area,
                                             const CancelFlag* cancel,
                                             const PictureLimits& limits) {
  std::optional<ScaledImage> scaled;
  if (DetectPictureFormat(bytes) == PictureFormat::Jpeg) {
    scaled = DecodeJpegToShow(bytes, area, cancel, limits);
  } else if (cancel == nullptr || !cancel->load()) {
    std::optional<Image> image = DecodeImage(bytes, limits);
    if (image) {
      const PictureSize full{image->width, image->height};
      scaled = ScaledImage{std::move(*image), full};
    }
  }
  if (!scaled || !area.whole) return scaled;
  // Shown whole, a picture larger than its place is kept resized to it: what
  // the view paints, in a quarter of the memory of a 3840 x 2160 picture.
  const PictureSize placed = PlacedSize(scaled->full, area);
  // The picture is resized only when both of its sides exceed the placed size.
  if (scaled->image.width <= placed.width || scaled->image.height <= placed.height) return scaled;
  if (cancel != nullptr && cancel->load()) return std::nullopt;
  std::optional<Image> resized = ResizeImage(scaled->image, placed.width, placed.height);
  // When the resize fails, the decoded picture is kept unscaled.
  if (resized) scaled->image = std::move(*resized);
  return scaled;
}
