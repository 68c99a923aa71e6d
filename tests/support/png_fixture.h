// PNG files made with libpng's simplified writer, for tests that need a
// picture of a given size and pixel format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <png.h>

namespace fixtures {

// Bytes of width x height pixels in libpng's `format` (PNG_FORMAT_RGBA,
// PNG_FORMAT_LINEAR_RGB_ALPHA, ...), rows top down without padding.
inline std::size_t PngPixelBytes(std::uint32_t width, std::uint32_t height, std::uint32_t format) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.width = width;
  image.height = height;
  image.format = format;
  return PNG_IMAGE_SIZE(image);
}

// The pixels (PngPixelBytes of them) as a PNG file; nothing when libpng
// refuses them.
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
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) {
    return {};
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace fixtures
