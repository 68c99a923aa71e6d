// Picture files of every reader that does real work per pixel, large enough
// that their decoded pixels take a block of their own (over 512 KiB), and a
// colour per pixel that a misplaced row or byte would change.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/jpeg_fixture.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/png_fixture.h"

namespace samples {

using fixtures::ByteVector;

// At four bytes a pixel, 512 x 384 decodes to 786,432 bytes.
constexpr int kWidth = 512;
constexpr int kHeight = 384;

// Each channel weighs x and y differently (channel 0: x + 3y, channel 2: 3x + y), masked to
// 0..255. So at x = 10, y = 1 the channels are 13, 22 and 31, and a swapped channel or shifted row
// changes the value.
inline std::uint8_t Sample(int x, int y, int channel) {
  return static_cast<std::uint8_t>((x * (channel + 1) + y * (3 - channel)) & 0xFF);
}

inline ByteVector Png() {
  // Rows run top-down with four bytes a pixel, and alpha is 255 throughout.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 4; ++c) {
        rgba[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4 +
             static_cast<std::size_t>(c)] = c == 3 ? 255 : Sample(x, y, c);
      }
    }
  }
  return fixtures::EncodePng(kWidth, kHeight, PNG_FORMAT_RGBA, rgba);
}

inline ByteVector Jpeg(bool progressive) {
  fixtures::JpegOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.progressive = progressive;
  return fixtures::EncodeJpeg(options, [](int x, int y, int c) { return Sample(x, y, c); });
}

inline ByteVector Bmp() {
  fixtures::BmpLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.bits = 24;
  std::vector<ByteVector> rows;
  for (int y = 0; y < kHeight; ++y) {
    ByteVector row;
    for (int x = 0; x < kWidth; ++x) {
      // A row is 512 x 3 = 1536 bytes, a multiple of 4.
      for (int c = 0; c < 3; ++c) row.push_back(Sample(x, y, c));
    }
    rows.push_back(row);
  }
  return fixtures::MakeBmp(layout, rows);
}

inline ByteVector Gif() {
  std::vector<fixtures::Bgr> palette;
  // All 256 entries exist, so any byte Sample returns is a valid index; i * 7 wraps when cast.
  for (int i = 0; i < 256; ++i) {
    palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 7)});
  }
  ByteVector out = fixtures::GifHeader(kWidth, kHeight, palette);
  fixtures::GifImage image;
  image.width = kWidth;
  image.height = kHeight;
  for (int y = 0; y < kHeight; ++y) {
    // Channel 1 is (2x + 2y) & 0xFF, so only even indexes appear.
    for (int x = 0; x < kWidth; ++x) image.indexes.push_back(Sample(x, y, 1));
  }
  fixtures::PutImage(out, image);
  // 0x3B is the GIF trailer that ends the stream.
  out.push_back(0x3B);
  return out;
}

struct File {
  std::string name;
  ByteVector bytes;
};

// Each call encodes every file anew.
inline std::vector<File> All() {
  return {{"JPEG", Jpeg(false)},
          {"progressive JPEG", Jpeg(true)},
          {"PNG", Png()},
          {"BMP", Bmp()},
          {"GIF", Gif()}};
}

}  // namespace samples
