// The limits a caller hands the readers: a picture exactly at the limits
// decodes, one pixel or one side past them gives nothing, for every reader,
// its measurement, the icon choice and the GIF player. (The program's own
// limits are tested with AllocateImage in picture_format_test.)
#include <algorithm>
#include <string>

#include "services/picture/gif_animation.h"
#include "services/picture/readers.h"
#include "tests/support/corpus.h"
#include "tests/support/doctest.h"
#include "tests/support/picture_fixtures.h"

namespace {

// Pairs a corpus file with one entry point that reports the picture's size under given limits, or
// nothing when that entry point refuses, so every row can be checked the same way.
struct Reader {
  const char* path;  // in the shared corpora
  std::optional<PictureSize> (*size)(Bytes, const PictureLimits&);
};

// Turns a decoder into a size function, so decoders and measurers fit one row shape; a failed
// decode becomes nullopt rather than a size.
template <std::optional<Image> (*Decode)(Bytes, const PictureLimits&)>
std::optional<PictureSize> DecodedSize(Bytes bytes, const PictureLimits& limits) {
  auto image = Decode(bytes, limits);
  if (!image) return std::nullopt;
  return PictureSize{image->width, image->height};
}

// Asks for the 32-pixel entry and reports the size of the entry chosen, so the icon choice is held
// to the limits like the readers.
std::optional<PictureSize> IconSize(Bytes bytes, const PictureLimits& limits) {
  auto choice = ChooseIconEntry(bytes, 32, limits);
  if (!choice) return std::nullopt;
  return PictureSize{choice->width, choice->height};
}

// Several paths repeat so that each entry point (the format's decoder, its measurer, DecodeImage,
// MeasureImage) is checked on the same bytes.
const Reader kReaders[] = {
    {"bmp/bmpsuite/g/pal8.bmp", DecodedSize<DecodeBmp>},
    {"bmp/bmpsuite/g/pal8.bmp", MeasureBmp},
    {"bmp/bmpsuite/g/pal8.bmp", DecodedSize<DecodeImage>},
    {"gif/pillow/dispose_none.gif", DecodedSize<DecodeGif>},
    {"gif/pillow/dispose_none.gif", DecodedSize<DecodeImage>},
    {"pcx/pillow/pil184.pcx", DecodedSize<DecodePcx>},
    {"pcx/pillow/pil184.pcx", MeasurePcx},
    {"pcx/pillow/odd_stride.pcx", DecodedSize<DecodeImage>},
    {"jpeg/libjpeg-turbo/testorig.jpg", DecodedSize<DecodeJpeg>},
    {"jpeg/libjpeg-turbo/testorig.jpg",
     [](Bytes bytes, const PictureLimits& limits) { return MeasureJpeg(bytes, limits); }},
    {"jpeg/libjpeg-turbo/testorig.jpg", MeasureJpegByDecoding},
    {"jpeg/libjpeg-turbo/testorig.jpg", DecodedSize<DecodeImage>},
    {"png/pngsuite/basn2c08.png", DecodedSize<DecodePng>},
    {"png/pngsuite/basn2c08.png", MeasurePng},
    {"png/pngsuite/basn2c08.png", DecodedSize<DecodeImage>},
    {"png/pngsuite/basn2c08.png", MeasureImage},
    {"jpeg/libjpeg-turbo/testorig.jpg", MeasureImage},
    {"gif/pillow/dispose_none.gif", MeasureImage},
    {"bmp/bmpsuite/g/pal8.bmp", MeasureImage},
    {"pcx/pillow/odd_stride.pcx", MeasureImage},
    {"ico/pillow/hopper.ico", IconSize},
};

}  // namespace

TEST_CASE("EveryReaderKeepsToTheLimitsItIsHanded") {
  int row = 0;
  for (const Reader& reader : kReaders) {
    // Rows share paths, so the row number tells a failing row apart from its neighbours.
    const std::string context = std::string(reader.path) + " (row " + std::to_string(row++) + ")";
    INFO(context);
    const auto file = corpus::ReadFile(corpus::kRoot + reader.path);
    const Bytes bytes(file.data(), file.size());
    // Default limits first: the file must be read at all, and its size fixes the exact limits for
    // the three checks below.
    const auto size = reader.size(bytes, PictureLimits{});
    CHECK(size);
    // Without a size there are no limits to derive, so the row stops after the failed check.
    if (!size) continue;
    // For example, a 32 x 8 picture gives side 32 and pixels 256: limits {32, 256} must pass, {31,
    // 256} and {32, 255} must fail.
    const std::int32_t side = std::max(size->width, size->height);
    const std::int64_t pixels = std::int64_t{size->width} * size->height;
    // Limits equal to the picture must give back the same size, so both limits are inclusive.
    CHECK(reader.size(bytes, {side, pixels}) == size);
    CHECK(!reader.size(bytes, {side - 1, pixels}));
    CHECK(!reader.size(bytes, {side, pixels - 1}));
  }
}

// Holds the GIF player to its own frame and canvas limits and to the picture limits nested inside
// them.
TEST_CASE("GifPlayerKeepsToTheLimitsItIsHanded") {
  // A 4 x 2 screen and five frames of 2 x 2 pixels.
  fixtures::ByteVector bytes = fixtures::GifHeader(4, 2, {{0, 0, 255}, {0, 255, 0}});
  fixtures::GifImage frame;
  frame.width = frame.height = 2;
  // The two-colour table still needs a minimum code size of 2.
  frame.minCodeSize = 2;
  frame.indexes = {0, 1, 1, 0};
  for (int i = 0; i < 5; ++i) fixtures::PutImage(bytes, frame);
  // 0x3B is the GIF trailer after the fifth image.
  bytes.push_back(0x3B);

  // With default limits all five frames open.
  CHECK_EQ(GifAnimation::Open(bytes)->FrameCount(), std::size_t{5});
  GifLimits limits;
  limits.maxFrames = 3;
  // A frame cap trims the animation to its first three frames instead of refusing the file.
  CHECK_EQ(GifAnimation::Open(bytes, limits)->FrameCount(), std::size_t{3});
  limits = {};
  limits.maxFramePixelsTotal = 4 * 4 + 3;  // the fifth frame would pass it
  // Each frame has 4 pixels: four frames total 16, within 19; the fifth would make 20, so the
  // player keeps the first four rather than failing.
  CHECK_EQ(GifAnimation::Open(bytes, limits)->FrameCount(), std::size_t{4});
  limits = {};
  limits.maxCanvasPixels = 7;  // the screen is 8 pixels
  // The canvas limit refuses the whole file rather than trimming it.
  CHECK(!GifAnimation::Open(bytes, limits));
  limits = {};
  limits.picture.maxSide = 3;
  // maxSide 3 is below the screen's longer side of 4.
  CHECK(!GifAnimation::Open(bytes, limits));
  limits = {};
  limits.picture.maxPixels = 8;
  // The picture limit is judged against the 4 x 2 screen of 8 pixels: 8 opens, 7 refuses,
  // inclusive like the readers.
  CHECK(GifAnimation::Open(bytes, limits));
  limits.picture.maxPixels = 7;
  CHECK(!GifAnimation::Open(bytes, limits));
}
