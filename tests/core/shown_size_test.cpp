// Decoding at the size shown: the scale libjpeg decodes a JPEG at for the
// box and the view, and what the program's filter makes of it next to the
// full decode.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "services/picture/scale.h"
#include "services/picture/shown_size.h"
#include "tests/support/doctest.h"
#include "tests/support/jpeg_fixture.h"

namespace {

// The box's client area at 96 and 144 DPI (576 x 324 inside a one-pixel
// border, scaled with the DPI), and a 1920 x 1080 monitor for the view.
constexpr ShowArea kBox96{574, 322, false};
constexpr ShowArea kBox144{862, 484, false};
constexpr ShowArea kView1080{1920, 1080, true};

// A photo-like picture: soft gradients with some finer waves across them.
std::vector<std::uint8_t> Photo(int width, int height, bool progressive = false) {
  fixtures::JpegOptions options;
  options.width = width;
  options.height = height;
  options.progressive = progressive;
  return fixtures::EncodeJpeg(options, [&](int x, int y, int c) {
    const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
    const double wave =
        40 * std::sin(u * 23 + c) * std::cos(v * 17 - c) + 25 * std::sin((u + v) * 61);
    const double base = 60 + 120 * (c == 0 ? u : c == 1 ? v : 1 - u * v);
    const double value = base + wave;
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
  });
}

Bytes View(const std::vector<std::uint8_t>& bytes) { return Bytes(bytes.data(), bytes.size()); }

}  // namespace

TEST_CASE("JpegScaleIsTheSmallestEighthAtLeastTheShownSize") {
  struct Case {
    PictureSize picture;
    ShowArea area;
    int eighths;
  };
  const Case cases[] = {
      {{3840, 2160}, kBox96, 2},              // 960 x 540 for 574 x 322: a quarter
      {{3840, 2160}, kView1080, 4},           // exactly 1920 x 1080: a half
      {{1920, 1080}, kBox96, 3},              // 720 x 405
      {{1920, 1080}, kView1080, 8},           // shown at its own size
      {{3840, 2160}, kBox144, 2},             // 960 x 540 for 862 x 484
      {{1920, 1080}, kBox144, 4},             // 960 x 540; 3/8 (720) is too narrow
      {{3840, 2160}, {2880, 1620, true}, 6},  // a 144-DPI-sized monitor
      {{999, 999}, {500, 500, false}, 4},     // 499.5 rounds up to 500
      {{1001, 777}, {500, 300, false}, 4},    // 501 x 389
      {{1000, 800}, {501, 400, false}, 5},    // one pixel more than a half
      {{1080, 1920}, kView1080, 5},           // upright, placed 608 x 1080: 675 x 1200
      {{3840, 1000}, {574, 322, false}, 3},   // the height decides: 375
      {{320, 240}, kBox96, 8},                // enlarged: decoded whole
      {{1, 1}, kBox96, 8},
      {{3840, 2160}, {0, 0, false}, 8},  // no area: decoded whole
  };
  for (const Case& c : cases) {
    CAPTURE(c.picture.width);
    CAPTURE(c.picture.height);
    CAPTURE(c.area.width);
    CAPTURE(c.area.height);
    const PictureSize placed = PlacedSize(c.picture, c.area);
    const int eighths = JpegScaleEighths(c.picture, placed);
    CHECK_EQ(eighths, c.eighths);
    // At least the size shown, and one eighth less would not be.
    if (placed.width > 0 && eighths < 8) {
      CHECK(JpegScaledSide(c.picture.width, eighths) >= placed.width);
      CHECK(JpegScaledSide(c.picture.height, eighths) >= placed.height);
    }
    if (eighths > 1 && placed.width > 0) {
      CHECK((JpegScaledSide(c.picture.width, eighths - 1) < placed.width ||
             JpegScaledSide(c.picture.height, eighths - 1) < placed.height));
    }
  }
}

TEST_CASE("PlacedSizeFitsWholeAndRoundsHalvesUp") {
  struct Case {
    PictureSize picture;
    ShowArea area;
    PictureSize placed;
  };
  const Case cases[] = {
      {{3840, 2160}, kView1080, {1920, 1080}},
      {{1080, 1920}, kView1080, {608, 1080}},  // 607.5
      {{4000, 1000}, kView1080, {1920, 480}},
      {{1000, 1}, {1920, 1080, true}, {1920, 2}},  // 1.92
      {{1, 1000}, {1920, 1080, true}, {1, 1080}},  // never below one pixel
      {{3840, 2160}, kBox96, {574, 322}},          // stretched: the area
      {{0, 10}, kView1080, {0, 0}},
      {{10, 10}, {0, 1080, true}, {0, 0}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.picture.width);
    CAPTURE(c.picture.height);
    CHECK_EQ(PlacedSize(c.picture, c.area), c.placed);
  }
}

TEST_CASE("ReducedDecodeResizedMatchesFullDecodeResized") {
  struct Case {
    int width, height;
    ShowArea area;
    bool progressive;
  };
  const Case cases[] = {
      {1920, 1080, kBox96, false},         {1920, 1080, kBox96, true},
      {1600, 900, kBox144, false},         {1280, 720, {430, 242, false}, false},
      {999, 777, {300, 200, true}, false}, {2000, 1100, {1000, 700, true}, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.width);
    CAPTURE(c.height);
    CAPTURE(c.area.width);
    const std::vector<std::uint8_t> file = Photo(c.width, c.height, c.progressive);
    const std::optional<Image> full = DecodeJpeg(View(file));
    const std::optional<ScaledImage> scaled = DecodeJpegToShow(View(file), c.area);
    REQUIRE(full.has_value());
    REQUIRE(scaled.has_value());
    CHECK_EQ(scaled->full, (PictureSize{c.width, c.height}));
    const PictureSize placed = PlacedSize(scaled->full, c.area);
    CHECK(scaled->image.width < c.width);  // every case here decodes smaller
    CHECK(scaled->image.width >= placed.width);
    CHECK(scaled->image.height >= placed.height);
    const std::optional<Image> fromFull = ResizeImage(*full, placed.width, placed.height);
    const std::optional<Image> fromScaled = ResizeImage(scaled->image, placed.width, placed.height);
    REQUIRE(fromFull.has_value());
    REQUIRE(fromScaled.has_value());
    long total = 0;
    int worst = 0;
    const std::size_t bytes = fromFull->ByteCount();
    for (std::size_t i = 0; i < bytes; ++i) {
      const int difference = std::abs(int{fromFull->pixels[i]} - int{fromScaled->pixels[i]});
      total += difference;
      if (difference > worst) worst = difference;
    }
    CAPTURE(worst);
    CHECK(static_cast<double>(total) / static_cast<double>(bytes) < 1.5);
    CHECK(worst <= 8);
    // Shown whole, the decode for showing gives the resized pixels at once,
    // which the view then copies as they are.
    if (c.area.whole) {
      const std::optional<ScaledImage> placedImage = DecodeImageToShow(View(file), c.area);
      REQUIRE(placedImage.has_value());
      CHECK_EQ(placedImage->full, scaled->full);
      REQUIRE_EQ(placedImage->image.width, placed.width);
      REQUIRE_EQ(placedImage->image.height, placed.height);
      CHECK(std::equal(fromScaled->pixels.get(), fromScaled->pixels.get() + bytes,
                       placedImage->image.pixels.get()));
    }
  }
}

TEST_CASE("ResizeToItsOwnSizeChangesNoOpaquePixel") {
  // The view copies pixels already at their place's size instead of resizing
  // them: the same as the filter would give.
  const std::vector<std::uint8_t> file = Photo(641, 359);
  const std::optional<Image> decoded = DecodeJpeg(View(file));
  REQUIRE(decoded.has_value());
  const std::optional<Image> same = ResizeImage(*decoded, decoded->width, decoded->height);
  REQUIRE(same.has_value());
  CHECK(std::equal(decoded->pixels.get(), decoded->pixels.get() + decoded->ByteCount(),
                   same->pixels.get()));
}

TEST_CASE("DecodeToShowRefusesWhatTheFullDecodeRefuses") {
  const std::vector<std::uint8_t> file = Photo(1200, 800);
  PictureLimits limits;
  limits.maxSide = 1000;  // the full size is over it; a quarter is not
  CHECK_FALSE(DecodeJpeg(View(file), limits).has_value());
  CHECK_FALSE(DecodeJpegToShow(View(file), {300, 200, false}, nullptr, limits).has_value());
  limits = {};
  limits.maxPixels = 1200 * 800 - 1;
  CHECK_FALSE(DecodeJpegToShow(View(file), {300, 200, false}, nullptr, limits).has_value());
  // Cut short, it decodes as the full decode does, the rest filled in.
  const std::vector<std::uint8_t> cut(file.begin(),
                                      file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
  CHECK(DecodeJpeg(View(cut)).has_value());
  CHECK(DecodeJpegToShow(View(cut), {300, 200, false}).has_value());
  // Other formats decode whole; nothing once cancelled.
  CancelFlag cancelled{true};
  CHECK_FALSE(DecodeJpegToShow(View(file), {300, 200, false}, &cancelled).has_value());
  CHECK_FALSE(DecodeImageToShow(View(file), {300, 200, false}, &cancelled).has_value());
  const std::vector<std::uint8_t> junk(100, 0x42);
  CHECK_FALSE(DecodeImageToShow(View(junk), {300, 200, false}).has_value());
}
