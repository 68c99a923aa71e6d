// Decoded pictures on the platform: which icon image is used, transparency
// laid over the background when drawn, device bitmaps, and the pixels that
// reach a device context.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "services/picture.h"
#include "tests/support/corpus.h"
#include "tests/support/doctest.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/png_fixture.h"

namespace {

using fixtures::ByteVector;

// A 32-bit top-down surface in a memory DC whose pixels can be read directly.
class Surface {
 public:
  Surface(int width, int height, COLORREF fill) : width_(width), height_(height) {
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the section top-down, so row y starts y * width * 4 bytes into
    // bits_. A 32-bit row needs no padding, which is why At can use width_ * 4 as the stride.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The DC is compatible with the screen. The DIB section selected into it gives At direct
    // access to the pixels that drawing calls write.
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    // old_ keeps the DC's original bitmap so the destructor can select it back. A bitmap still
    // selected into a DC cannot be deleted.
    old_ = SelectObject(dc_, bitmap_);
    HBRUSH brush = CreateSolidBrush(fill);
    RECT all = {0, 0, width, height};
    FillRect(dc_, &all, brush);
    // The brush was never selected into the DC, so it can be deleted as soon as the fill is done.
    DeleteObject(brush);
  }
  ~Surface() {
    // Order matters here: deselect the section first, then delete it, then the DC that held it.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // A copy would delete the same DC and bitmap a second time, so copying is disabled.
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  HDC dc() const { return dc_; }
  // 0x00RRGGBB, as COLORREF gives it back: red in the low byte.
  COLORREF At(int x, int y) const {
    // GDI may batch drawing calls. Flushing makes the pixels of an earlier DrawPicture reach bits_
    // before they are read.
    GdiFlush();
    const auto* p = static_cast<const std::uint8_t*>(bits_) +
                    (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                     static_cast<std::size_t>(x)) *
                        4;
    // The section stores each pixel as blue, green, red, unused. Pure red is the bytes FF? no: 00
    // 00 FF 00, which comes back as RGB(255, 0, 0).
    return RGB(p[2], p[1], p[0]);
  }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

// Checks compare these strings rather than raw COLORREFs, so a failure prints the three channels.
// For example, kRed shows as (255,0,0).
std::string Show(COLORREF c) {
  char text[32];
  std::snprintf(text, sizeof text, "(%u,%u,%u)", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

// The bitmap's pixels as COLORREFs, top row first.
std::vector<COLORREF> ReadBitmap(HBITMAP bitmap, int width, int height) {
  // Four bytes a pixel, zero-filled. If GetDIBits fails, every pixel reads as black instead of as
  // leftover memory.
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width * height) * 4);
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // The screen DC supplies the device format that GetDIBits converts from. The result is the
  // 32-bit top-down layout asked for in info, whatever depth the bitmap has.
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), bgra.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  std::vector<COLORREF> out;
  // Each four-byte group is blue, green, red, unused, and is turned into a COLORREF. The pixels
  // come out top row first, left to right.
  for (std::size_t i = 0; i < bgra.size(); i += 4)
    out.push_back(RGB(bgra[i + 2], bgra[i + 1], bgra[i]));
  return out;
}

// A 4-bit icon image, every pixel colour 1 of its table; the pixels left of
// `transparentColumns` are masked out (colour 0, black, mask bit 1).
ByteVector ColourIconDib(int side, COLORREF colour, int transparentColumns = 0) {
  // The offsets below assume a 40-byte header followed by a 16-entry table of blue, green, red,
  // reserved. Entry 1 therefore starts at byte 44.
  ByteVector dib = fixtures::MakeIconDib(side, side, 4);
  std::size_t table = 40;
  dib[table + 4] = GetBValue(colour);
  dib[table + 5] = GetGValue(colour);
  dib[table + 6] = GetRValue(colour);
  std::size_t pixels = table + 16 * 4;
  // Colour rows pack 4 bits a pixel and pad to a 32-bit boundary. A side of 16 gives (64 + 31) /
  // 32 * 4 = 8 bytes, a side of 32 gives 16.
  std::size_t colourRow = static_cast<std::size_t>((side * 4 + 31) / 32 * 4);
  // The AND mask has 1 bit a pixel, also padded to 4 bytes. Both 16 and 32 pixels give 4-byte
  // rows.
  std::size_t maskRow = static_cast<std::size_t>((side + 31) / 32 * 4);
  std::size_t mask = pixels + colourRow * static_cast<std::size_t>(side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Each byte holds two pixels, the even x in the high nibble. So x = 5 is the low nibble of
      // byte 2 of its row.
      std::uint8_t& pair =
          dib[pixels + colourRow * static_cast<std::size_t>(y) + static_cast<std::size_t>(x / 2)];
      // ORing in 1 makes the pixel colour 1. Masked pixels are left at colour 0, as the function's
      // comment describes.
      if (x >= transparentColumns)
        pair = static_cast<std::uint8_t>(pair | (x % 2 == 0 ? 0x10 : 0x01));
      if (x < transparentColumns) {
        std::uint8_t& bits =
            dib[mask + maskRow * static_cast<std::size_t>(y) + static_cast<std::size_t>(x / 8)];
        // Mask bits run from the most significant bit. x = 0 sets 0x80 of byte 0, and x = 9 sets
        // 0x40 of byte 1.
        bits = static_cast<std::uint8_t>(bits | (0x80 >> (x % 8)));
      }
    }
  }
  return dib;
}

// A 32-bit icon image of one opaque colour.
ByteVector SolidIconDib32(int side, COLORREF colour) {
  // A 32-bit image has no colour table, so its pixels start right after the 40-byte header. Each
  // is blue, green, red, alpha, and alpha 255 makes it fully opaque.
  ByteVector dib = fixtures::MakeIconDib(side, side, 32);
  for (int i = 0; i < side * side; ++i) {
    std::size_t at = 40 + static_cast<std::size_t>(i) * 4;
    dib[at] = GetBValue(colour);
    dib[at + 1] = GetGValue(colour);
    dib[at + 2] = GetRValue(colour);
    dib[at + 3] = 255;
  }
  return dib;
}

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kWhite = RGB(255, 255, 255);

// Each row builds a directory from its entries: width, height, colour count and image. It then
// checks which image both decoding paths pick and what size and colour they report.
TEST_CASE("IconDirectoryChoosesTheImage") {
  struct Row {
    const char* name;
    std::vector<fixtures::IconEntry> entries;
    std::uint16_t type;
    int side;
    COLORREF colour;
  } rows[] = {
      {"16 and 32, 16 colours: the 32",
       {{16, 16, 16, ColourIconDib(16, kRed)}, {32, 32, 16, ColourIconDib(32, kGreen)}},
       1,
       32,
       kGreen},
      {"32 first: the 32, not the last",
       {{32, 32, 16, ColourIconDib(32, kGreen)}, {16, 16, 16, ColourIconDib(16, kRed)}},
       1,
       32,
       kGreen},
      {"colour count 0 everywhere: the last",
       {{32, 32, 0, SolidIconDib32(32, kRed)}, {16, 16, 0, SolidIconDib32(16, kBlue)}},
       1,
       16,
       kBlue},
      {"a cursor is made as an icon", {{32, 32, 16, ColourIconDib(32, kRed)}}, 2, 32, kRed},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    // The second argument is the directory's type field. Row four passes 2 to build a cursor.
    ByteVector file = fixtures::MakeIconDirectory(row.entries, row.type);
    DecodedPicture* picture = DecodePicture(file.data(), static_cast<std::int32_t>(file.size()));
    CHECK(picture != nullptr);
    if (picture == nullptr) continue;
    // Icon files decode to a platform icon, so icon must be set alongside the size.
    CHECK(picture->icon != nullptr);
    CHECK_EQ(picture->width, row.side);
    CHECK_EQ(picture->height, row.side);
    FreeDecodedPicture(picture);

    HBITMAP bitmap = DecodeToBitmap(file.data(), static_cast<std::int32_t>(file.size()));
    CHECK(bitmap != nullptr);
    if (bitmap == nullptr) continue;
    BITMAP info;
    GetObjectA(bitmap, sizeof info, &info);
    CHECK_EQ(info.bmWidth, row.side);
    CHECK_EQ(info.bmHeight, row.side);
    std::vector<COLORREF> pixels = ReadBitmap(bitmap, row.side, row.side);
    // The index side * side / 2 + 3 lands on the middle row, column 3. For the 32 image that is
    // 515, which is row 16, column 3.
    CHECK_EQ(Show(pixels[static_cast<std::size_t>(row.side * row.side / 2 + 3)]), Show(row.colour));
    DeleteObject(bitmap);
  }
}

TEST_CASE("IconTransparencyShowsWhiteInBitmapAndBackgroundWhenDrawn") {
  // In this 32 x 32 red image, the 16 left columns are masked out.
  ByteVector file = fixtures::MakeIconDirectory({{32, 32, 16, ColourIconDib(32, kRed, 16)}});
  const auto size = static_cast<std::int32_t>(file.size());
  HBITMAP bitmap = DecodeToBitmap(file.data(), size);
  CHECK(bitmap != nullptr);
  if (bitmap != nullptr) {
    std::vector<COLORREF> pixels = ReadBitmap(bitmap, 32, 32);
    // Index 10 * 32 + 4 is row 10, column 4, inside the masked half. The bitmap shows white there,
    // and red at column 28.
    CHECK_EQ(Show(pixels[10 * 32 + 4]), Show(kWhite));
    CHECK_EQ(Show(pixels[10 * 32 + 28]), Show(kRed));
    DeleteObject(bitmap);
  }
  DecodedPicture* picture = DecodePicture(file.data(), size);
  CHECK(picture != nullptr);
  if (picture == nullptr) return;
  Surface surface(64, 64, kBlue);
  // The surface is 64 wide, so x = 10 maps to icon column 5 (masked) and x = 50 maps to column 25
  // (red). The masked part leaves the surface's blue rather than painting the white background
  // argument.
  DrawPicture(surface.dc(), picture, kWhite, 0, 0, 64, 64);  // stretched twice over
  CHECK_EQ(Show(surface.At(10, 30)), Show(kBlue));
  CHECK_EQ(Show(surface.At(50, 30)), Show(kRed));
  FreeDecodedPicture(picture);
}

// Bytes copied to the very end of readable memory, a page nobody may read
// right after them: a reader that passes their end faults at once.
class AtEndOfMemory {
 public:
  // The size is rounded up to whole 4096-byte pages and one more page is reserved but never
  // committed. For 5000 bytes that gives 8192 committed out of 12288 reserved, with data_ at base
  // + 3192.
  explicit AtEndOfMemory(const ByteVector& bytes) {
    const std::size_t page = 4096;
    committed_ = (bytes.size() + page - 1) / page * page;
    base_ = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, committed_ + page, MEM_RESERVE, PAGE_NOACCESS));
    // If either allocation fails, data_ stays null and size_ stays 0. Callers check data() before
    // use.
    if (base_ == nullptr || !VirtualAlloc(base_, committed_, MEM_COMMIT, PAGE_READWRITE)) return;
    // The last byte of the copy is the last committed byte, so reading one byte past the end
    // touches the PAGE_NOACCESS page.
    data_ = base_ + committed_ - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
    size_ = static_cast<std::int32_t>(bytes.size());
  }
  ~AtEndOfMemory() {
    // MEM_RELEASE with size 0 frees the whole reservation, guard page included.
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  // Copies would release the same reservation twice, so copying is disabled.
  AtEndOfMemory(const AtEndOfMemory&) = delete;
  AtEndOfMemory& operator=(const AtEndOfMemory&) = delete;
  const std::uint8_t* data() const { return data_; }
  std::int32_t size() const { return size_; }
  Bytes bytes() const { return {data_, static_cast<std::size_t>(size_)}; }

 private:
  std::uint8_t* base_ = nullptr;
  std::size_t committed_ = 0;
  std::uint8_t* data_ = nullptr;
  std::int32_t size_ = 0;
};

// The icon functions find an image's bitmaps where its headers say: an image
// whose headers do not agree with its bytes, or name a layout they read
// otherwise, is never handed to them and gives no picture. Each file ends
// where readable memory ends.
TEST_CASE("IconImageGoesToThePlatformOnlyWhenItsHeadersAgree") {
  // Returns a copy of dib with a little-endian 32-bit value at a header offset. Offset 16 is the
  // compression field, 32 the colour count, 0 the header size.
  auto with = [](ByteVector dib, std::size_t at, std::uint32_t value) {
    fixtures::Set32(dib, at, value);
    return dib;
  };
  const ByteVector dib4 = ColourIconDib(16, kRed);
  ByteVector table32 = SolidIconDib32(16, kRed);
  // Eight zero bytes after the header make room for two table entries. The row below then declares
  // a colour count of 2 so the header matches the bytes.
  table32.insert(table32.begin() + 40, 8, 0);  // two table entries before the bits
  ByteVector rgba(32 * 32 * 4, 0);
  // PNG_FORMAT_RGBA orders each pixel red, green, blue, alpha, so this fills the image with opaque
  // red.
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 255, rgba[i + 3] = 255;
  const ByteVector png = fixtures::EncodePng(32, 32, PNG_FORMAT_RGBA, rgba);
  // Offsets follow the PNG header: 24 is bit depth, 26 compression method, 28 interlace method.
  auto pngWith = [&](std::size_t at, std::uint8_t value) {
    ByteVector changed = png;
    changed[at] = value;
    return changed;
  };
  ByteVector bitFields = SolidIconDib32(16, kRed);
  // Compression 3 is BI_BITFIELDS. The 12 inserted bytes are the standard masks 0x00FF0000,
  // 0x0000FF00 and 0x000000FF, yet the row still expects no picture.
  fixtures::Set32(bitFields, 16, 3);  // BI_BITFIELDS ...
  bitFields.insert(bitFields.begin() + 40, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0});  // masks
  ByteVector v5 = SolidIconDib32(16, kRed);
  // A size of 124 is the V5 header, and 84 zero bytes pad the 40-byte header out to it.
  fixtures::Set32(v5, 0, 124);
  v5.insert(v5.begin() + 40, 84, 0);
  struct Row {
    const char* name;
    ByteVector image;
    int side;  // 0: no picture
  } rows[] = {
      {"4 bits, as declared", dib4, 16},
      {"32 bits with a colour table before the bits", with(table32, 32, 2), 16},
      {"PNG image", png, 32},
      {"bit fields", bitFields, 0},
      {"run-length coded", with(dib4, 16, 2), 0},
      {"124-byte header", v5, 0},
      {"4 bits declaring 17 colours", with(dib4, 32, 17), 0},
      {"32 bits declaring a table it lacks", with(SolidIconDib32(16, kRed), 32, 256), 0},
      {"mask one byte short", ByteVector(dib4.begin(), dib4.end() - 1), 0},
      {"PNG of 3 bits a sample", pngWith(24, 3), 0},
      {"PNG with an unknown compression", pngWith(26, 1), 0},
      {"PNG with an unknown interlace", pngWith(28, 2), 0},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    // Every row sits in a 32 x 32, 16-colour directory entry. The 16-pixel rows still expect 16,
    // so the size comes from the image's own headers, not from the entry.
    const ByteVector file = fixtures::MakeIconDirectory({{32, 32, 16, row.image}});
    AtEndOfMemory memory(file);
    CHECK(memory.data() != nullptr);
    if (memory.data() == nullptr) continue;
    DecodedPicture* picture = DecodePicture(memory.data(), memory.size());
    CHECK_EQ(picture != nullptr, row.side != 0);
    if (picture != nullptr) {
      CHECK_EQ(picture->width, row.side);
      CHECK_EQ(picture->height, row.side);
      FreeDecodedPicture(picture);
    }
    HBITMAP bitmap = DecodeToBitmap(memory.data(), memory.size());
    CHECK_EQ(bitmap != nullptr, row.side != 0);
    if (bitmap != nullptr && row.side != 0) {
      // Index side + 3 is row 1, column 3. Every accepted image is red there, including the PNG.
      CHECK_EQ(Show(ReadBitmap(bitmap, row.side, row.side)[static_cast<std::size_t>(row.side + 3)]),
               Show(kRed));
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    // MakeIconFromFile must refuse and accept the same images as the two decode paths.
    HICON icon = MakeIconFromFile(memory.bytes(), 32);
    CHECK_EQ(icon != nullptr, row.side != 0);
    if (icon != nullptr) DestroyIcon(icon);
  }
}

TEST_CASE("PngTransparencyIsLaidOverTheBackground") {
  // Red, green, blue, alpha.
  ByteVector png =
      fixtures::EncodePng(3, 1, PNG_FORMAT_RGBA, {255, 0, 0, 0, 0, 0, 0, 128, 10, 20, 30, 255});
  // The three pixels are fully transparent red, half-transparent black (alpha 128), and opaque
  // (10, 20, 30).
  DecodedPicture* picture = DecodePicture(png.data(), static_cast<std::int32_t>(png.size()));
  CHECK(picture != nullptr);
  if (picture == nullptr) return;
  struct Row {
    COLORREF background;
    COLORREF transparent, half, opaque;
  } rows[] = {
      {kWhite, kWhite, RGB(126, 126, 126), RGB(10, 20, 30)},
      {RGB(17, 200, 3), RGB(17, 200, 3), RGB(8, 99, 1), RGB(10, 20, 30)},
  };
  for (const Row& row : rows) {
    INFO(("over " + Show(row.background)));
    Surface surface(3, 1, RGB(1, 2, 3));
    DrawPicture(surface.dc(), picture, row.background, 0, 0, 3, 1);
    CHECK_EQ(Show(surface.At(0, 0)), Show(row.transparent));
    CHECK_EQ(Show(surface.At(1, 0)), Show(row.half));
    CHECK_EQ(Show(surface.At(2, 0)), Show(row.opaque));
  }
  // The decoded pixels themselves stay straight: drawing converts a copy.
  CHECK_EQ(picture->image.pixels[3], 0);
  // The first pixel keeps red 255 at index 2 although its alpha at index 3 is 0. Premultiplied
  // pixels would have zeroed it.
  CHECK_EQ(picture->image.pixels[2], 255);
  FreeDecodedPicture(picture);

  // With no background argument, the bitmap lays transparency over white. That gives white and 126
  // grey, as the white row above did.
  HBITMAP bitmap = DecodeToBitmap(png.data(), static_cast<std::int32_t>(png.size()));
  CHECK(bitmap != nullptr);
  if (bitmap == nullptr) return;
  std::vector<COLORREF> pixels = ReadBitmap(bitmap, 3, 1);
  CHECK_EQ(Show(pixels[0]), Show(kWhite));
  CHECK_EQ(Show(pixels[1]), Show(RGB(126, 126, 126)));
  DeleteObject(bitmap);
}

// Which of red, green, blue and white the colour is closest to.
COLORREF Nearest(COLORREF c) {
  COLORREF best = kRed;
  int bestDistance = 1 << 30;
  for (COLORREF candidate : {kRed, kGreen, kBlue, kWhite}) {
    int dr = GetRValue(c) - GetRValue(candidate), dg = GetGValue(c) - GetGValue(candidate),
        db = GetBValue(c) - GetBValue(candidate);
    int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  return best;
}

TEST_CASE("DrawnPictureIsUprightAndStretched") {
  // 2 x 2: red, green over blue, white.
  fixtures::BmpLayout layout;
  layout.width = 2;
  layout.height = 2;
  layout.bits = 24;
  // Each pixel is given as blue, green, red, so (0, 0, 255) is red and (255, 0, 0) is blue. The
  // checks below expect the first row given to be drawn at the top.
  ByteVector bmp = fixtures::MakeBmp(layout, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}});
  DecodedPicture* picture = DecodePicture(bmp.data(), static_cast<std::int32_t>(bmp.size()));
  CHECK(picture != nullptr);
  if (picture == nullptr) return;
  CHECK(picture->format == PictureFormat::Bmp);
  // At its own size every pixel is exact.
  Surface exact(2, 2, RGB(9, 9, 9));
  DrawPicture(exact.dc(), picture, kWhite, 0, 0, 2, 2);
  CHECK_EQ(Show(exact.At(0, 0)), Show(kRed));
  CHECK_EQ(Show(exact.At(1, 0)), Show(kGreen));
  CHECK_EQ(Show(exact.At(0, 1)), Show(kBlue));
  CHECK_EQ(Show(exact.At(1, 1)), Show(kWhite));

  // Stretched, the halftone mode may blend neighbours: each quarter is still
  // nearest to its own colour, and nothing is drawn outside the rectangle.
  Surface surface(60, 40, RGB(9, 9, 9));
  // The picture covers x 10 to 49 on a 60-wide surface. Each source pixel becomes a 20 x 20
  // quarter, so (15, 5) is in the red quarter and x = 5 or 55 is outside.
  DrawPicture(surface.dc(), picture, kWhite, 10, 0, 40, 40);
  CHECK_EQ(Show(surface.At(5, 20)), Show(RGB(9, 9, 9)));
  CHECK_EQ(Show(Nearest(surface.At(15, 5))), Show(kRed));
  CHECK_EQ(Show(Nearest(surface.At(45, 5))), Show(kGreen));
  CHECK_EQ(Show(Nearest(surface.At(15, 35))), Show(kBlue));
  CHECK_EQ(Show(Nearest(surface.At(45, 35))), Show(kWhite));
  CHECK_EQ(Show(surface.At(55, 20)), Show(RGB(9, 9, 9)));
  FreeDecodedPicture(picture);
}

// The screen at a depth of `bits` per pixel for as long as it lives, where
// the display has such a mode at its size; back as it was afterwards.
class ScreenDepth {
 public:
  // When the current depth already matches, nothing is changed and the destructor restores
  // nothing.
  explicit ScreenDepth(DWORD bits) {
    DEVMODEA now;
    std::memset(&now, 0, sizeof now);
    now.dmSize = sizeof now;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &now);
    if (now.dmBitsPerPel == bits) {
      ok_ = true;
      return;
    }
    // Takes the first listed mode with the wanted depth and the current resolution, whatever its
    // refresh rate. If there is none, ok_ stays false and refused_ stays false.
    for (DWORD i = 0;; ++i) {
      DEVMODEA mode;
      std::memset(&mode, 0, sizeof mode);
      mode.dmSize = sizeof mode;
      if (!EnumDisplaySettingsA(nullptr, i, &mode)) break;
      if (mode.dmBitsPerPel != bits || mode.dmPelsWidth != now.dmPelsWidth ||
          mode.dmPelsHeight != now.dmPelsHeight)
        continue;
      // CDS_FULLSCREEN makes the change temporary. The destructor's
      // ChangeDisplaySettingsA(nullptr, 0) goes back to the stored mode.
      const LONG result = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
      changed_ = result == DISP_CHANGE_SUCCESSFUL;
      // Only DISP_CHANGE_BADMODE counts as refused. Any other failure leaves ok_ false, which the
      // test reports as a failed check.
      refused_ = result == DISP_CHANGE_BADMODE;
      ok_ = changed_;
      break;
    }
  }
  ~ScreenDepth() {
    if (changed_) ChangeDisplaySettingsA(nullptr, 0);
  }
  ScreenDepth(const ScreenDepth&) = delete;
  ScreenDepth& operator=(const ScreenDepth&) = delete;
  bool ok() const { return ok_; }
  // The system lists the mode but will not switch to it (32-bit programs
  // under Wine: see docs/wine.md).
  bool refused() const { return refused_; }

 private:
  bool ok_ = false;
  bool changed_ = false;
  bool refused_ = false;
};

// Pictures are stretched with HALFTONE on a screen of more than 16 bits per
// pixel, with COLORONCOLOR on one of 16 bits or fewer.
TEST_CASE("StretchModeFollowsTheScreenDepth") {
  ByteVector png = fixtures::EncodePng(2, 1, PNG_FORMAT_RGBA, {255, 0, 0, 255, 0, 0, 255, 255});
  DecodedPicture* picture = DecodePicture(png.data(), static_cast<std::int32_t>(png.size()));
  CHECK(picture != nullptr);
  if (picture == nullptr) return;
  struct Row {
    DWORD bits;
    int mode;
  } rows[] = {{32, HALFTONE}, {16, COLORONCOLOR}, {8, COLORONCOLOR}};
  for (const Row& row : rows) {
    INFO((std::to_string(row.bits) + " bits per pixel"));
    ScreenDepth depth(row.bits);
#ifndef _WIN64
    if (depth.refused()) {
      // The 64-bit suite switches the depth and checks the same code.
      MESSAGE("the system will not switch a 32-bit program's screen to this depth");
      continue;
    }
#endif
    CHECK(depth.ok());
    if (!depth.ok()) continue;
    Surface surface(8, 4, kWhite);
    // The DC is set to a mode that no row expects. The check after drawing then shows that
    // DrawPicture chose the mode itself.
    SetStretchBltMode(surface.dc(), BLACKONWHITE);
    DrawPicture(surface.dc(), picture, kWhite, 0, 0, 8, 4);
    CHECK_EQ(GetStretchBltMode(surface.dc()), row.mode);
  }
  FreeDecodedPicture(picture);
}

TEST_CASE("OneBitPcxGivesMonochromeBitmap") {
  // 16 x 2, two bytes a line: row 0 light then dark halves of byte 0 ...
  fixtures::PcxLayout layout;
  layout.version = 3;
  layout.bits = 1;
  layout.xmax = 15;
  layout.ymax = 1;
  layout.bytesPerLine = 2;
  // Set bits are white. Row 0's bytes F0 0F give white at x 0–3, black at 4–11 and white at 12–15.
  // Row 1's 00 FF give black at 0–7 and white at 8–15.
  ByteVector pcx = fixtures::MakePcx(layout, {0xF0, 0x0F, 0x00, 0xFF});
  HBITMAP bitmap = DecodeToBitmap(pcx.data(), static_cast<std::int32_t>(pcx.size()));
  CHECK(bitmap != nullptr);
  if (bitmap == nullptr) return;
  BITMAP info;
  GetObjectA(bitmap, sizeof info, &info);
  // A 1-bit source gives a monochrome bitmap of one plane, not one at the screen's depth.
  CHECK_EQ(info.bmBitsPixel, 1);
  CHECK_EQ(info.bmPlanes, 1);
  CHECK_EQ(info.bmWidth, 16);
  CHECK_EQ(info.bmHeight, 2);
  std::vector<COLORREF> pixels = ReadBitmap(bitmap, 16, 2);
  const COLORREF black = RGB(0, 0, 0);
  struct Row {
    int x, y;
    COLORREF colour;
  } rows[] = {{0, 0, kWhite},  {3, 0, kWhite}, {4, 0, black},  {11, 0, black},
              {12, 0, kWhite}, {7, 1, black},  {8, 1, kWhite}, {15, 1, kWhite}};
  for (const Row& row : rows) {
    INFO((std::to_string(row.x) + "," + std::to_string(row.y)));
    CHECK_EQ(Show(pixels[static_cast<std::size_t>(row.y * 16 + row.x)]), Show(row.colour));
  }
  DeleteObject(bitmap);
}

TEST_CASE("ColourBitmapsAreCompatibleWithTheScreen") {
  fixtures::JpegOptions options;
  options.width = 40;
  options.height = 30;
  // Channel 0 is 250 and the others 5. The check at the middle pixel allows for JPEG loss with
  // bounds of 240 and 16.
  ByteVector jpeg = fixtures::EncodeJpeg(
      options, [](int, int, int c) { return static_cast<std::uint8_t>(c == 0 ? 250 : 5); });
  HBITMAP bitmap = DecodeToBitmap(jpeg.data(), static_cast<std::int32_t>(jpeg.size()));
  CHECK(bitmap != nullptr);
  if (bitmap == nullptr) return;
  BITMAP info;
  GetObjectA(bitmap, sizeof info, &info);
  HDC screen = GetDC(nullptr);
  // Colour bitmaps take the screen's bits per pixel, unlike the monochrome PCX bitmap.
  CHECK_EQ(static_cast<int>(info.bmBitsPixel), GetDeviceCaps(screen, BITSPIXEL));
  ReleaseDC(nullptr, screen);
  CHECK_EQ(info.bmWidth, 40);
  CHECK_EQ(info.bmHeight, 30);
  COLORREF middle = ReadBitmap(bitmap, 40, 30)[15 * 40 + 20];
  CHECK((GetRValue(middle) > 240 && GetGValue(middle) < 16 && GetBValue(middle) < 16));
  DeleteObject(bitmap);
}

TEST_CASE("DecodedSizesPerFormat") {
  fixtures::PcxLayout pcxLayout;
  pcxLayout.version = 3;
  pcxLayout.bits = 1;
  pcxLayout.xmin = 10;
  // A PCX's size is max − min + 1 on each axis, so x 10..29 gives 20 and y 5..7 gives 3. Four
  // bytes a line over 3 lines is the 12 data bytes.
  pcxLayout.xmax = 29;  // 20 wide
  pcxLayout.ymin = 5;
  pcxLayout.ymax = 7;  // 3 high
  pcxLayout.bytesPerLine = 4;
  ByteVector pcx = fixtures::MakePcx(pcxLayout, ByteVector(12, 0x55));
  fixtures::ByteVector gif = fixtures::GifHeader(200, 100, {{0, 0, 255}, {0, 255, 0}});
  fixtures::GifImage first;
  first.width = first.height = 50;
  first.minCodeSize = 2;
  first.indexes.assign(2500, 1);
  fixtures::PutImage(gif, first);
  // The 50 x 50 image is smaller than the 200 x 100 logical screen, and 0x3B ends the file.
  gif.push_back(0x3B);
  struct Row {
    const char* name;
    ByteVector bytes;
    PictureFormat format;
    std::int32_t width, height;
  } rows[] = {
      {"GIF: the logical screen", gif, PictureFormat::Gif, 200, 100},
      {"JPEG", corpus::ReadFile(corpus::kRoot + "jpeg/pillow/hopper.jpg"), PictureFormat::Jpeg, 128,
       128},
      {"PNG", corpus::ReadFile(corpus::kRoot + "png/pngsuite/basn6a16.png"), PictureFormat::Png, 32,
       32},
      {"BMP", corpus::ReadFile(corpus::kRoot + "bmp/bmpsuite/g/rgb24.bmp"), PictureFormat::Bmp, 127,
       64},
      {"1-bit PCX", pcx, PictureFormat::Pcx1, 20, 3},
      {"8-bit PCX", corpus::ReadFile(corpus::kRoot + "pcx/pillow/odd_stride.pcx"),
       PictureFormat::Pcx8, 371, 150},
      {"cursor", corpus::ReadFile(corpus::kRoot + "ico/pillow/deerstalker.cur"),
       PictureFormat::Cursor, 32, 32},
      {"icon with a PNG image", corpus::ReadFile(corpus::kRoot + "ico/pillow/hopper_draw.ico"),
       PictureFormat::Icon, 16, 16},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    DecodedPicture* picture =
        DecodePicture(row.bytes.data(), static_cast<std::int32_t>(row.bytes.size()));
    CHECK(picture != nullptr);
    if (picture == nullptr) continue;
    CHECK(picture->format == row.format);
    CHECK_EQ(picture->width, row.width);
    CHECK_EQ(picture->height, row.height);
    FreeDecodedPicture(picture);
    // A measurement's blank bitmap is the same kind of bitmap as the full one.
    const auto size = static_cast<std::int32_t>(row.bytes.size());
    HBITMAP full = DecodeToBitmap(row.bytes.data(), size);
    // The blank bitmap has to match the full decode's stride, depth and planes, not only its size.
    HBITMAP blank = DecodeToBlankBitmap(row.bytes.data(), size);
    CHECK((full != nullptr && blank != nullptr));
    BITMAP fullInfo, blankInfo;
    std::memset(&fullInfo, 0, sizeof fullInfo);
    std::memset(&blankInfo, 0, sizeof blankInfo);
    CHECK(GetObjectA(full, sizeof fullInfo, &fullInfo) == sizeof fullInfo);
    CHECK(GetObjectA(blank, sizeof blankInfo, &blankInfo) == sizeof blankInfo);
    CHECK_EQ(blankInfo.bmWidth, row.width);
    CHECK_EQ(blankInfo.bmHeight, row.height);
    CHECK_EQ(blankInfo.bmWidthBytes, fullInfo.bmWidthBytes);
    CHECK_EQ(static_cast<int>(blankInfo.bmBitsPixel), static_cast<int>(fullInfo.bmBitsPixel));
    CHECK_EQ(static_cast<int>(blankInfo.bmPlanes), static_cast<int>(fullInfo.bmPlanes));
    CHECK((blankInfo.bmBits == nullptr && fullInfo.bmBits == nullptr));  // device bitmaps both
    DeleteObject(full);
    DeleteObject(blank);
  }
  // The GIF's first image sits in the top-left corner of its screen.
  HBITMAP bitmap = DecodeToBitmap(gif.data(), static_cast<std::int32_t>(gif.size()));
  CHECK(bitmap != nullptr);
  if (bitmap == nullptr) return;
  std::vector<COLORREF> pixels = ReadBitmap(bitmap, 200, 100);
  // Index 49 * 200 + 49 is the last pixel of the 50 x 50 image placed at the origin. Its index 1
  // is the green entry.
  CHECK_EQ(Show(pixels[49 * 200 + 49]), Show(kGreen));
  DeleteObject(bitmap);
}

TEST_CASE("InputsWithoutPicture") {
  ByteVector noImage = fixtures::GifHeader(10, 10, {{0, 0, 0}, {255, 255, 255}});
  // The file has only a 0xFE extension before the 0x3B trailer, and no image at all.
  fixtures::PutExtension(noImage, 0xFE, 5);
  noImage.push_back(0x3B);
  ByteVector badIcon = fixtures::MakeIconDirectory({{32, 32, 16, ColourIconDib(32, kRed)}});
  // Dropping the last 100 bytes leaves the directory pointing past the end of its image.
  badIcon.resize(badIcon.size() - 100);  // the image runs past the end
  ByteVector text(64, 'a');
  struct Row {
    const char* name;
    ByteVector bytes;
    std::int32_t size;  // -1: the bytes' own size
  } rows[] = {
      {"seven bytes of JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J'}, -1},
      {"size 0", text, 0},
      {"negative size", text, -5},
      {"text", text, -1},
      {"GIF without image", noImage, -1},
      {"icon cut short", badIcon, -1},
      {"icon without images", corpus::ReadFile(corpus::kRoot + "ico/pillow/no_cursors.cur"), -1},
      {"RLE BMP", corpus::ReadFile(corpus::kRoot + "bmp/bmpsuite/g/pal8rle.bmp"), -1},
      {"16-bit BMP", corpus::ReadFile(corpus::kRoot + "bmp/bmpsuite/g/rgb16.bmp"), -1},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    // A row size of -1 means the bytes' own length. The 0 and -5 rows pass their value as is, to
    // check that empty and negative sizes give nothing.
    std::int32_t size = row.size >= 0 ? row.size : static_cast<std::int32_t>(row.bytes.size());
    // All three decode paths must give null for every row, including the RLE and 16-bit BMPs,
    // which the program's own decoder refuses.
    CHECK(DecodePicture(row.bytes.data(), size) == nullptr);
    CHECK(DecodeToBitmap(row.bytes.data(), size) == nullptr);
    CHECK(DecodeToBlankBitmap(row.bytes.data(), size) == nullptr);
  }
  // Null input, a null picture and a null DC must each return or do nothing without faulting.
  CHECK(DecodePicture(nullptr, 100) == nullptr);
  FreeDecodedPicture(nullptr);
  DrawPicture(nullptr, nullptr, 0, 0, 0, 1, 1);
}

}  // namespace
