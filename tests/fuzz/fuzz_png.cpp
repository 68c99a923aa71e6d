// Any bytes through DecodePng, the full decode to BGRA: no crash, no overrun,
// no leak, no hang, and a picture only within the limits whose every pixel can
// be read, with the size its header declares.
//
// libpng drops a chunk whose CRC is wrong, so nearly every mutation would end
// at the first check. Each input is therefore decoded twice: as it is, and
// with the CRC of every whole chunk made right, so that mutated chunk data
// reaches the parsers and the inflate and row filters behind them.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "services/picture/readers.h"
#include "tests/fuzz/fuzz_limits.h"

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void CheckPng(Bytes bytes) {
  auto image = DecodePng(bytes, kFuzzLimits);
  CheckDecodedPicture(image);
  if (image) {
    Require(bytes.size() >= 24);
    Require(static_cast<std::uint32_t>(image->width) == BigEndian32(bytes.data() + 16));
    Require(static_cast<std::uint32_t>(image->height) == BigEndian32(bytes.data() + 20));
  }
}

// Writes the right CRC after every chunk that lies wholly inside the bytes;
// says whether anything changed.
bool FixChunkCrcs(std::vector<std::uint8_t>& png) {
  bool changed = false;
  std::size_t at = 8;
  while (png.size() - at >= 12) {
    const std::size_t length = BigEndian32(png.data() + at);
    if (length > png.size() - at - 12) break;
    const std::uint8_t* typeAndData = png.data() + at + 4;
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, typeAndData, static_cast<uInt>(length + 4)));
    std::uint8_t* stored = png.data() + at + 8 + length;
    const std::uint8_t want[4] = {
        static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
        static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
    if (std::memcmp(stored, want, 4) != 0) {
      std::memcpy(stored, want, 4);
      changed = true;
    }
    at += 12 + length;
  }
  return changed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckPng(Bytes(data, size));
  if (size < 8) return 0;
  std::vector<std::uint8_t> fixed(data, data + size);
  if (FixChunkCrcs(fixed)) CheckPng(Bytes(fixed.data(), fixed.size()));
  return 0;
}
