#include "catalog/thumbnail.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "services/picture/readers.h"
#include "services/picture/scale.h"

namespace {

// A thumbnail's sides are small: a larger one is no thumbnail of ours.
constexpr std::int32_t kMaxThumbnailSide = 1024;

struct EncodeError {
  jpeg_error_mgr pub;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
};

[[noreturn]] void OnEncodeError(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<EncodeError*>(cinfo->err);
  std::longjmp(error->jump, 1);
}

void OnEncodeMessage(j_common_ptr) {}

// The JPEG at quality, or empty; rows is the picture as 24-bit RGB. No C++
// object lives across the setjmp: the output goes to a malloc'ed block
// libjpeg owns until jpeg_destroy_compress.
bool EncodeAt(const std::uint8_t* rgb, std::int32_t width, std::int32_t height, int quality,
              std::vector<std::uint8_t>* out) {
  jpeg_compress_struct cinfo;
  EncodeError error;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  cinfo.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = OnEncodeError;
  error.pub.output_message = OnEncodeMessage;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  out->assign(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return true;
}

}  // namespace

std::optional<Image> MakeThumbnail(Bytes file, std::int32_t width, std::int32_t height,
                                   const CancelFlag* cancel) {
  if (width <= 0 || height <= 0) return std::nullopt;
  std::optional<ScaledImage> decoded =
      DecodeImageToShow(file, ShowArea{width, height, true}, cancel);
  if (!decoded) return std::nullopt;
  Image& image = decoded->image;
  // Whatever the decode gave (a format decoded whole), it goes to its place
  // in the box.
  const PictureSize placed = PlacedSize(decoded->full, ShowArea{width, height, true});
  if (placed.width <= 0 || placed.height <= 0) return std::nullopt;
  if (image.width == placed.width && image.height == placed.height) return std::move(image);
  return ResizeImage(image, placed.width, placed.height);
}

std::vector<std::uint8_t> EncodeThumbnail(const Image& thumbnail) {
  const std::int32_t width = thumbnail.width;
  const std::int32_t height = thumbnail.height;
  if (width <= 0 || height <= 0 || width > kMaxThumbnailSide || height > kMaxThumbnailSide)
    return {};
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                3);
  std::size_t at = 0;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = thumbnail.Row(y);
    for (std::int32_t x = 0; x < width; ++x, row += 4) {
      // Straight alpha over white.
      const unsigned alpha = row[3];
      for (int c = 2; c >= 0; --c)
        rgb[at++] = static_cast<std::uint8_t>((row[c] * alpha + 255u * (255u - alpha)) / 255u);
    }
  }
  std::vector<std::uint8_t> jpeg;
  for (int quality : {85, 70, 50, 30, 15}) {
    if (!EncodeAt(rgb.data(), width, height, quality, &jpeg)) return {};
    if (jpeg.size() <= kThumbnailMaxBytes) return jpeg;
  }
  return {};
}

std::optional<Image> DecodeThumbnail(Bytes stored) {
  if (stored.empty() || stored.size() > kThumbnailMaxBytes) return std::nullopt;
  PictureLimits limits;
  limits.maxSide = kMaxThumbnailSide;
  return DecodeJpeg(stored, limits);
}
