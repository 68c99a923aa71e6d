// The portable picture readers. Each takes the whole file's bytes and gives
// the picture as an Image, or nothing; none of them crashes, hangs or
// allocates without limit on any input. Each takes the picture limits last
// (image.h); the defaults are the program's.
#pragma once

#include <optional>

#include "services/picture/image.h"

struct PictureSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// Each MeasureX gives the size DecodeX gives, and nothing exactly where DecodeX
// gives nothing, save for want of memory for the picture itself: it checks
// the file as the decoder does, without making the picture.
std::optional<Image> DecodeBmp(Bytes bytes, const PictureLimits& limits = {});
std::optional<PictureSize> MeasureBmp(Bytes bytes, const PictureLimits& limits = {});
// The logical screen with the first image at its top-left corner.
std::optional<Image> DecodeGif(Bytes bytes, const PictureLimits& limits = {});
std::optional<Image> DecodePcx(Bytes bytes,
                               const PictureLimits& limits = {});  // 8-bit and 1-bit, one plane
std::optional<PictureSize> MeasurePcx(Bytes bytes, const PictureLimits& limits = {});
std::optional<Image> DecodeJpeg(Bytes bytes, const PictureLimits& limits = {});
// Every marker is read as DecodeJpeg reads it, and all coded data of every
// scan, where the outcome could rest on it; only what makes pixels (the full
// inverse DCT, upsampling and colour conversion) is left out. `path`, when
// given, tells how the answer was found: by the markers after a file's one
// scan alone, or by decoding the coded data.
enum class JpegMeasurePath { Markers, Decode };
std::optional<PictureSize> MeasureJpeg(Bytes bytes, const PictureLimits& limits = {},
                                       JpegMeasurePath* path = nullptr);
// MeasureJpeg that always decodes the coded data (at an eighth of the size).
std::optional<PictureSize> MeasureJpegByDecoding(Bytes bytes, const PictureLimits& limits = {});
std::optional<Image> DecodePng(Bytes bytes, const PictureLimits& limits = {});
// libpng decides a PNG only once all its image data is inflated and checked,
// and the rows cost little next to that: the measurement decodes it.
std::optional<PictureSize> MeasurePng(Bytes bytes, const PictureLimits& limits = {});

// Whether the platform's own bitmap loader may be handed this file: a BMP
// whose headers agree with the file (a header size, bit count and compression
// the loader knows, sides within the limits of image.h, the colour table and
// the pixel data as long as the header says, inside the file). The loader
// trusts what the headers declare and reads past its buffer otherwise.
bool BmpFitsPlatformLoader(Bytes bytes);

// Icons and cursors are made by the platform; the portable part picks the
// directory entry (the first whose colour count is 16 or more and whose width
// is `width`, else the last) and hands it on only when its headers agree with
// its bytes: a DIB must have a 40-byte header, BI_RGB and a bit count the icon
// functions know, and hold its colour table, colour bitmap and mask; a PNG
// must open with a valid IHDR chunk.
struct IconChoice {
  std::size_t offset = 0;      // of the chosen image in the file
  std::size_t size = 0;        // dwBytesInRes
  std::int32_t width = 0;      // the image's biWidth, or the PNG's IHDR width
  std::int32_t height = 0;     // the image's biHeight / 2, or the PNG's IHDR height
  std::uint16_t bitCount = 0;  // 32 for a PNG image
  bool png = false;            // the image is PNG-compressed
};
std::optional<IconChoice> ChooseIconEntry(Bytes bytes, std::uint8_t width = 32,
                                          const PictureLimits& limits = {});

// The portable dispatch: recognises the format from the leading bytes and
// decodes BMP, JPEG, PNG, GIF and both kinds of PCX. Icons, cursors and
// unrecognised bytes give nothing (the platform makes icons).
std::optional<Image> DecodeImage(Bytes bytes, const PictureLimits& limits = {});
// The size DecodeImage gives, without making the picture where the reader
// allows it; nothing exactly where DecodeImage gives nothing, save for want
// of memory for the picture itself.
std::optional<PictureSize> MeasureImage(Bytes bytes, const PictureLimits& limits = {});
// The size the header of a JPEG, PNG or GIF declares, where it is certain that
// a picture made of the file has exactly that size (nothing where that is not
// known, and for the other formats). Reads the header only.
std::optional<PictureSize> DeclaredPictureSize(Bytes bytes);
// The most memory a measurement of these bytes (MeasurePictureFile) holds at
// once besides the bytes themselves: the reader's own (a progressive JPEG's
// coefficients, a PNG's or GIF's picture), then the device bitmap, or the
// platform loader's bitmap, or an icon's bitmaps. Taken from the sides the
// header declares, unchecked; a JPEG whose header tells no sides counts as
// the largest picture any reader makes. Reads the header only.
std::uint64_t MeasuringMemory(Bytes bytes);
