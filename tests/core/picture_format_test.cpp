// Format recognition from the leading bytes, the read cursor, checked sizes,
// the allocation limits and the portable decode dispatch.
#include <string>
#include <vector>

#include "services/picture/byte_reader.h"
#include "services/picture/format.h"
#include "services/picture/readers.h"
#include "tests/support/doctest.h"

namespace {

// Pads a signature with 0x55 bytes up to eight, so that a row tests the signature and not the
// length check. The "of 7 bytes" rows are left unpadded to show that a correct signature in fewer
// than eight bytes still gives None.
std::vector<std::uint8_t> Pad8(std::vector<std::uint8_t> bytes) {
  while (bytes.size() < 8) bytes.push_back(0x55);
  return bytes;
}

}  // namespace

// Each row checks the format that DetectPictureFormat gives for a set of leading bytes. The icon
// rows need the first word to be 0, the second word to be 1 or 2, and the image count to be
// nonzero. The PCX rows need 0x0A, then a version of 5 or less, then encoding 1, then 8 bits; 1
// bit is accepted only at version 3.
TEST_CASE("FormatsAreRecognisedInOrder") {
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
    PictureFormat expected;
  };
  const std::vector<Row> rows = {
      {"bmp", Pad8({'B', 'M'}), PictureFormat::Bmp},
      {"jpeg", Pad8({0xFF, 0xD8}), PictureFormat::Jpeg},
      {"jpeg of 7 bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J'}, PictureFormat::None},
      {"png: four bytes compared", Pad8({0x89, 'P', 'N', 'G'}), PictureFormat::Png},
      {"png of 7 bytes", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, PictureFormat::None},
      {"icon", Pad8({0, 0, 1, 0, 1, 0}), PictureFormat::Icon},
      {"icon with 0 images", Pad8({0, 0, 1, 0, 0, 0}), PictureFormat::None},
      {"icon of 65535 images", Pad8({0, 0, 1, 0, 0xFF, 0xFF}), PictureFormat::Icon},
      {"cursor", Pad8({0, 0, 2, 0, 3, 0}), PictureFormat::Cursor},
      {"word 0 not 0", Pad8({1, 0, 1, 0, 1, 0}), PictureFormat::None},
      {"type 3", Pad8({0, 0, 3, 0, 1, 0}), PictureFormat::None},
      {"gif87a", Pad8({'G', 'I', 'F', '8', '7', 'a'}), PictureFormat::Gif},
      {"gif89a", Pad8({'G', 'I', 'F', '8', '9', 'a'}), PictureFormat::Gif},
      {"gif88a", Pad8({'G', 'I', 'F', '8', '8', 'a'}), PictureFormat::None},
      {"pcx 8-bit v0", Pad8({0x0A, 0, 1, 8}), PictureFormat::Pcx8},
      {"pcx 8-bit v5", Pad8({0x0A, 5, 1, 8}), PictureFormat::Pcx8},
      {"pcx 8-bit v6", Pad8({0x0A, 6, 1, 8}), PictureFormat::None},
      {"pcx 8-bit uncompressed", Pad8({0x0A, 5, 0, 8}), PictureFormat::None},
      {"pcx 1-bit v3", Pad8({0x0A, 3, 1, 1}), PictureFormat::Pcx1},
      {"pcx 1-bit v5 (only version 3 is recognised)", Pad8({0x0A, 5, 1, 1}), PictureFormat::None},
      {"pcx 4-bit", Pad8({0x0A, 5, 1, 4}), PictureFormat::None},
      {"BM wins over anything after it", Pad8({'B', 'M', 1, 0, 1, 0}), PictureFormat::Bmp},
      {"tiff", Pad8({'I', 'I', 42, 0}), PictureFormat::None},
      {"riff webp", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, PictureFormat::None},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, PictureFormat::None},
      {"empty", {}, PictureFormat::None},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    // Names are compared instead of enum values, so that a failure prints readable formats. This
    // relies on the next test, which checks that the names are distinct.
    CHECK_EQ(std::string(PictureFormatName(DetectPictureFormat(row.bytes))),
             std::string(PictureFormatName(row.expected)));
  }
}

TEST_CASE("FormatNamesAreDistinct") {
  const PictureFormat all[] = {PictureFormat::None, PictureFormat::Bmp,  PictureFormat::Jpeg,
                               PictureFormat::Png,  PictureFormat::Icon, PictureFormat::Cursor,
                               PictureFormat::Gif,  PictureFormat::Pcx8, PictureFormat::Pcx1};
  for (PictureFormat a : all) {
    for (PictureFormat b : all) {
      // If two formats shared a name, a wrong detection between them would still pass the
      // recognition test above.
      if (a != b) CHECK(std::string(PictureFormatName(a)) != PictureFormatName(b));
    }
  }
}

TEST_CASE("ReaderNeverPassesTheEnd") {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7};
  ByteReader in(bytes);
  CHECK_EQ(in.U8(), 1);
  // Reads are little-endian: bytes 2 and 3 give 0x0302.
  CHECK_EQ(in.U16LE(), 0x0302);
  CHECK_EQ(in.U32LE(), 0x07060504u);
  CHECK(!in.Failed());
  CHECK_EQ(in.Remaining(), std::size_t{0});
  // Reading past the end gives 0 and marks the reader failed; it does not throw.
  CHECK_EQ(in.U8(), 0);
  CHECK(in.Failed());

  ByteReader partial(bytes);
  partial.Skip(5);
  CHECK_EQ(partial.U32LE(), 0u);  // only 2 bytes left: nothing is read
  CHECK(partial.Failed());
  // A read that cannot be completed consumes nothing, so the position stays at 5.
  CHECK_EQ(partial.Position(), std::size_t{5});

  ByteReader skip(bytes);
  CHECK(!skip.Skip(8));
  CHECK(skip.Failed());
  // A skip past the end fails, yet leaves nothing remaining.
  CHECK_EQ(skip.Remaining(), std::size_t{0});

  ByteReader take(bytes);
  CHECK_EQ(take.Take(7).size(), std::size_t{7});
  CHECK(take.Take(1).empty());
  CHECK(take.Failed());
  ByteReader seek(bytes);
  // Seeking to exactly the end is allowed; seeking one past it is refused.
  CHECK(seek.Seek(7));
  CHECK(!seek.Seek(8));
}

TEST_CASE("CheckedArithmeticFindsOverflow") {
  const std::size_t max = static_cast<std::size_t>(-1);
  // (max/2 + 1) * 2 is max + 1, which overflows, so there is no value. The next line's max/2 * 2
  // gives max - 1.
  CHECK(!CheckedMultiply(max / 2 + 1, 2));
  CHECK_EQ(CheckedMultiply(max / 2, 2).value_or(0), max - 1);
  CHECK(CheckedMultiply(0, max) == std::size_t{0});
  CHECK(!CheckedAdd(max, 1));
  CHECK_EQ(CheckedAdd(max - 1, 1).value_or(0), max);
  struct Row {
    std::size_t width, bits, align, expected;
  };
  // RowBytes rounds width times bits up to whole bytes, then up to the alignment. For example, 33
  // x 1 is 33 bits, which is 5 bytes, which becomes 8; 3 x 24 is 72 bits, which is 9 bytes, which
  // becomes 12; 3 x 4 is 12 bits, which is 2 bytes with alignment 1.
  const Row rows[] = {{1, 1, 4, 4}, {32, 1, 4, 4}, {33, 1, 4, 8}, {3, 24, 4, 12},
                      {3, 4, 1, 2}, {5, 8, 4, 8},  {4, 32, 4, 16}};
  for (const Row& row : rows) {
    INFO((std::to_string(row.width) + " x " + std::to_string(row.bits)));
    CHECK_EQ(RowBytes(row.width, row.bits, row.align).value_or(0), row.expected);
  }
  // (max/4) * 32 bits overflows before any rounding happens.
  CHECK(!RowBytes(max / 4, 32, 4));
}

TEST_CASE("AllocationKeepsToTheLimits") {
  auto image = AllocateImage(3, 2);
  CHECK(image);
  if (image) {
    // Each pixel takes four bytes, so 3 x 2 gives 24. The default fill is zero.
    CHECK_EQ(image->ByteCount(), std::size_t{24});
    for (std::size_t i = 0; i < image->ByteCount(); ++i) CHECK_EQ(image->pixels[i], 0);
  }
  auto unfilled = AllocateImage(3, 2, PixelFill::None);
  // PixelFill::None skips the zero fill but still allocates the full buffer.
  CHECK((unfilled && unfilled->pixels && unfilled->ByteCount() == 24));
  CHECK(WithinPictureLimits(kMaxPictureSide, 1));
  CHECK(WithinPictureLimits(8192, 8192));  // exactly the pixel limit
  struct Row {
    std::int32_t width, height;
  };
  // The refused sizes are zero or negative sides, a side of 65536, and areas beyond 8192 x 8192
  // pixels.
  const Row refused[] = {{0, 1},     {1, 0},     {-1, 5},      {5, -1},
                         {65536, 1}, {1, 65536}, {8193, 8192}, {65535, 65535}};
  for (const Row& row : refused) {
    INFO((std::to_string(row.width) + "x" + std::to_string(row.height)));
    CHECK(!WithinPictureLimits(row.width, row.height));
    CHECK(!AllocateImage(row.width, row.height));
    CHECK(!AllocateImage(row.width, row.height, PixelFill::None));
  }
}

TEST_CASE("DispatchFollowsTheRecognisedFormat") {
  // A 1x1 24-bit BMP.
  std::vector<std::uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                   0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0};
  bmp.resize(54, 0);
  // One pixel stored as blue 10, green 20, red 30, plus one pad byte that brings the row to four
  // bytes.
  bmp.insert(bmp.end(), {10, 20, 30, 0});
  auto image = DecodeImage(bmp);
  CHECK(image);
  if (image) {
    CHECK_EQ(image->width, 1);
    // Byte 2 of a BGRA pixel is red, so it must be 30.
    CHECK_EQ(image->Row(0)[2], 30);
  }
  // An icon directory is recognised but made by the platform, not here.
  std::vector<std::uint8_t> icon = {0, 0, 1, 0, 1, 0, 32, 32, 16, 0, 1, 0, 4, 0};
  // The directory is padded to 64 bytes so that it is recognised as an icon, yet DecodeImage still
  // gives no picture.
  icon.resize(64, 0);
  CHECK(!DecodeImage(icon));
  CHECK(!DecodeImage(std::vector<std::uint8_t>(7, 'B')));
  CHECK(!DecodeImage({}));
}
