// Builds small GIF files for tests: a global table of up to four colours,
// frames with their graphic control, and image data in the standard's LZW
// with minimum code size 2 (EncodeLzw of picture_fixtures.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/picture_fixtures.h"

class GifBuilder {
 public:
  using Colour = std::array<std::uint8_t, 3>;  // red, green, blue

  GifBuilder(int width, int height, std::vector<Colour> palette) {
    Bytes("GIF89a");
    U16(width);
    U16(height);
    palette.resize(4);
    b.push_back(0x80 | 0x01);  // global table of 4 entries
    b.push_back(0);
    b.push_back(0);
    for (const Colour& c : palette) b.insert(b.end(), c.begin(), c.end());
  }

  GifBuilder& Loop(int count) {
    b.insert(b.end(), {0x21, 0xFF, 0x0B});
    Bytes("NETSCAPE2.0");
    b.insert(b.end(), {0x03, 0x01});
    U16(count);
    b.push_back(0);
    return *this;
  }

  GifBuilder& Control(int delayCentiseconds, int disposal, int transparent = -1) {
    b.insert(b.end(), {0x21, 0xF9, 0x04});
    b.push_back(static_cast<std::uint8_t>((disposal << 2) | (transparent >= 0 ? 1 : 0)));
    U16(delayCentiseconds);
    b.push_back(static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0));
    b.push_back(0);
    return *this;
  }

  GifBuilder& Image(int left, int top, int width, int height,
                    const std::vector<std::uint8_t>& indices, bool interlaced = false) {
    b.push_back(0x2C);
    U16(left);
    U16(top);
    U16(width);
    U16(height);
    b.push_back(interlaced ? 0x40 : 0x00);
    b.push_back(2);  // minimum code size
    const fixtures::ByteVector data = fixtures::EncodeLzw(indices, 2);
    b.insert(b.end(), data.begin(), data.end());
    return *this;
  }

  std::vector<std::uint8_t> Finish() {
    b.push_back(0x3B);
    return b;
  }

 private:
  void U16(int value) { fixtures::Put16(b, static_cast<unsigned>(value)); }
  void Bytes(const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

  std::vector<std::uint8_t> b;
};
