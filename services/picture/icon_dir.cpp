// ICO/CUR directory: picks the image the platform makes the icon from, and hands it on only when
// its headers agree with its bytes. A DIB image: a 40-byte info header, BI_RGB, 1/4/8/16/24/32
// bits, its colour table, colour bitmap and mask inside dwBytesInRes. A PNG image: a valid IHDR.
// Sides: image.h.
//
// A PNG image's size is its IHDR width and height (not halved: it has no mask).
#include <cstring>

#include "services/picture/byte_reader.h"
#include "services/picture/readers.h"

namespace {

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The bit depths the PNG standard allows for each colour type.
bool IsPngDepth(std::uint8_t colourType, std::uint8_t depth) {
  switch (colourType) {
    case 0:  // grey
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:  // palette
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:  // RGB
    case 4:  // grey and alpha
    case 6:  // RGBA
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// A PNG image: the IHDR chunk right after the signature, with a size within
// the limits and a depth, compression, filter and interlace the standard
// knows. The platform's decoder reads no more than dwBytesInRes.
bool ReadPngImage(Bytes image, const PictureLimits& limits, IconChoice& choice) {
  ByteReader in(image);
  in.Skip(sizeof kPngSignature);
  const std::uint32_t length = in.U32BE();
  Bytes type = in.Take(4);
  const std::uint32_t width = in.U32BE();
  const std::uint32_t height = in.U32BE();
  const std::uint8_t depth = in.U8();
  const std::uint8_t colourType = in.U8();
  const std::uint8_t compression = in.U8();
  const std::uint8_t filter = in.U8();
  const std::uint8_t interlace = in.U8();
  in.Skip(4);  // CRC
  if (in.Failed() || length != 13 || std::memcmp(type.data(), "IHDR", 4) != 0) return false;
  if (!WithinPictureLimits(width, height, limits) || !IsPngDepth(colourType, depth) ||
      compression != 0 || filter != 0 || interlace > 1) {
    return false;
  }
  choice.png = true;
  choice.width = static_cast<std::int32_t>(width);
  choice.height = static_cast<std::int32_t>(height);
  choice.bitCount = 32;
  return true;
}

// A DIB image: the info header, then the colour table, the colour bitmap and
// the 1-bit mask, the two bitmaps each biHeight / 2 rows. The table is
// counted as the platform counts it: biClrUsed entries when it is not 0, at
// any depth (no more than the depth can index, and no more than 256), else
// 2^bits for 1, 4 and 8 bits.
bool ReadDibImage(Bytes image, const PictureLimits& limits, IconChoice& choice) {
  ByteReader in(image);
  const std::uint32_t headerSize = in.U32LE();
  const std::int32_t width = in.I32LE();
  const std::int32_t height = in.I32LE() / 2;
  in.U16LE();  // planes
  const std::uint16_t bits = in.U16LE();
  const std::uint32_t compression = in.U32LE();
  in.Skip(12);  // image size, resolution
  const std::uint32_t colourCount = in.U32LE();
  if (in.Failed() || headerSize != kInfoHeaderSize || compression != kBiRgb) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (!WithinPictureLimits(width, height, limits)) return false;
  const std::size_t indexable = bits <= 8 ? std::size_t{1} << bits : 256;
  if (colourCount > indexable) return false;
  const std::size_t colours = colourCount != 0 ? colourCount : bits <= 8 ? indexable : 0;
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  auto colourRow = RowBytes(w, bits, 4), maskRow = RowBytes(w, 1, 4);
  if (!colourRow || !maskRow) return false;
  auto table = CheckedMultiply(colours, 4);
  auto colourBitmap = CheckedMultiply(*colourRow, h);
  auto mask = CheckedMultiply(*maskRow, h);
  if (!table || !colourBitmap || !mask) return false;
  auto total = CheckedAdd(headerSize, *table);
  if (total) total = CheckedAdd(*total, *colourBitmap);
  if (total) total = CheckedAdd(*total, *mask);
  if (!total || *total > image.size()) return false;
  choice.width = width;
  choice.height = height;
  choice.bitCount = bits;
  return true;
}

}  // namespace

std::optional<IconChoice> ChooseIconEntry(Bytes bytes, std::uint8_t width,
                                          const PictureLimits& limits) {
  ByteReader in(bytes);
  const std::uint16_t reserved = in.U16LE();
  const std::uint16_t type = in.U16LE();
  const std::uint16_t count = in.U16LE();
  if (in.Failed() || reserved != 0 || (type != 1 && type != 2) || count == 0) return std::nullopt;
  if (bytes.size() < kDirectoryHeaderSize + kEntrySize * count) return std::nullopt;

  std::size_t chosen = count - 1u;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = bytes.data() + kDirectoryHeaderSize + kEntrySize * i;
    if (entry[2] >= 16 && entry[0] == width) {
      chosen = i;
      break;
    }
  }
  in.Seek(kDirectoryHeaderSize + kEntrySize * chosen + 8);
  const std::uint32_t size = in.U32LE();
  const std::uint32_t offset = in.U32LE();
  if (in.Failed() || offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;

  IconChoice choice;
  choice.offset = offset;
  choice.size = size;
  Bytes image = bytes.subspan(offset, size);
  const bool png = image.size() >= sizeof kPngSignature &&
                   std::memcmp(image.data(), kPngSignature, sizeof kPngSignature) == 0;
  if (!(png ? ReadPngImage(image, limits, choice) : ReadDibImage(image, limits, choice)))
    return std::nullopt;
  return choice;
}
