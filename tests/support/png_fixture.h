// PNG files made with libpng's simplified writer, for tests that need a
// picture of a given size and pixel format.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <png.h>

#include "tests/support/doctest.h"

namespace fixtures {

// width x height pixels in libpng's `format` (PNG_FORMAT_RGBA, ...), rows top
// down without padding, as a PNG file.
inline std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t format,
                                           const std::vector<std::uint8_t>& pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> bytes(size);
  CHECK(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
  bytes.resize(size);
  return bytes;
}

}  // namespace fixtures
