// BMP: BI_RGB 1/4/8/24/32 bits; 12-byte OS/2 core header or info header of 16 bytes or more
// (V4, V5). Limits: sides as in image.h; colour table and rows inside the file.
//
// The size is |biWidth| x |biHeight|. Palette indexes beyond the table are black; the fourth
// byte of a 32-bit pixel is ignored (opaque). bfSize and biPlanes are not read: a file whose
// rows are all there decodes whatever they say.
#include <array>

#include "services/picture/byte_reader.h"
#include "services/picture/readers.h"

namespace {

struct Colour {
  std::uint8_t blue = 0, green = 0, red = 0;
};

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3;

struct BmpHeader {
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: rows top-down
  std::uint32_t headerSize = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t imageSize = 0;    // biSizeImage
  std::uint32_t colourCount = 0;  // biClrUsed
  std::uint32_t pixelOffset = 0;  // bfOffBits
};

// Leaves `in` just past the header.
std::optional<BmpHeader> ReadHeader(ByteReader& in) {
  BmpHeader h;
  if (in.U8() != 'B' || in.U8() != 'M') return std::nullopt;
  in.Skip(8);  // bfSize and the reserved words
  h.pixelOffset = in.U32LE();
  h.headerSize = in.U32LE();
  if (in.Failed()) return std::nullopt;
  if (h.headerSize == kCoreHeaderSize) {
    h.width = in.U16LE();
    h.height = in.U16LE();
    in.U16LE();  // planes
    h.bitCount = in.U16LE();
  } else if (h.headerSize >= 16) {
    // Fields the header is too short to hold keep their defaults.
    auto headerEnd = CheckedAdd(kFileHeaderSize, h.headerSize);
    if (!headerEnd) return std::nullopt;
    const std::size_t end = *headerEnd;
    h.width = in.I32LE();
    h.height = in.I32LE();
    in.U16LE();  // planes
    h.bitCount = in.U16LE();
    if (end >= kFileHeaderSize + 20) h.compression = in.U32LE();
    if (end >= kFileHeaderSize + 24) h.imageSize = in.U32LE();
    if (end >= kFileHeaderSize + 36) {
      in.Skip(8);  // the resolution says nothing the rows need
      h.colourCount = in.U32LE();
    }
    if (in.Failed() || !in.Seek(end)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (in.Failed()) return std::nullopt;
  return h;
}

// A file the reader takes: where its colour table and rows are, all checked
// to lie inside the file.
struct BmpLayout {
  BmpHeader header;
  std::size_t width = 0, rows = 0;
  bool topDown = false;
  std::size_t tableOffset = 0, tableEntries = 0, entrySize = 4;
  std::size_t stride = 0, used = 0;  // bytes per row in the file, and of them with pixels
};

std::optional<BmpLayout> CheckLayout(Bytes bytes, const PictureLimits& limits) {
  ByteReader in(bytes);
  auto header = ReadHeader(in);
  if (!header) return std::nullopt;
  BmpLayout layout;
  const BmpHeader& h = layout.header = *header;
  if (h.compression != kBiRgb) return std::nullopt;
  const unsigned bits = h.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  layout.topDown = h.height < 0;
  const std::int64_t height = layout.topDown ? -h.height : h.height;
  const std::int64_t width = h.width < 0 ? -h.width : h.width;
  if (!WithinPictureLimits(width, height, limits)) return std::nullopt;
  layout.width = static_cast<std::size_t>(width);
  layout.rows = static_cast<std::size_t>(height);

  // Colour table: biClrUsed entries, 2^bits when 0; entries past 2^bits are never used.
  if (bits <= 8) {
    layout.entrySize = h.headerSize == kCoreHeaderSize ? 3 : 4;
    const std::size_t declared = h.colourCount == 0 ? std::size_t{1} << bits : h.colourCount;
    auto tableBytes = CheckedMultiply(declared, layout.entrySize);
    if (!tableBytes || in.Remaining() < *tableBytes) return std::nullopt;
    layout.tableOffset = in.Position();
    layout.tableEntries = declared < (std::size_t{1} << bits) ? declared : std::size_t{1} << bits;
  }

  // WithinPictureLimits keeps these far from overflow; checked all the same.
  auto stride = RowBytes(layout.width, bits, 4);
  auto used = RowBytes(layout.width, bits, 1);
  if (!stride || !used) return std::nullopt;
  layout.stride = *stride;
  layout.used = *used;
  auto before = CheckedMultiply(layout.stride, layout.rows - 1);
  if (!before) return std::nullopt;
  auto pixelEnd = CheckedAdd(h.pixelOffset, *before);
  if (!pixelEnd) return std::nullopt;
  pixelEnd = CheckedAdd(*pixelEnd, layout.used);  // the last row needs no padding
  if (!pixelEnd || *pixelEnd > bytes.size()) return std::nullopt;
  return layout;
}

}  // namespace

std::optional<Image> DecodeBmp(Bytes bytes, const PictureLimits& limits) {
  const std::optional<BmpLayout> checked = CheckLayout(bytes, limits);
  if (!checked) return std::nullopt;
  const BmpLayout& layout = *checked;
  const unsigned bits = layout.header.bitCount;

  std::array<Colour, 256> palette{};
  ByteReader in(bytes);
  in.Seek(layout.tableOffset);
  for (std::size_t i = 0; i < layout.tableEntries; ++i) {
    palette[i].blue = in.U8();
    palette[i].green = in.U8();
    palette[i].red = in.U8();
    if (layout.entrySize == 4) in.U8();
  }

  auto image = AllocateImage(static_cast<std::int32_t>(layout.width),
                             static_cast<std::int32_t>(layout.rows), PixelFill::Zero, limits);
  if (!image) return std::nullopt;
  for (std::size_t row = 0; row < layout.rows; ++row) {
    in.Seek(layout.header.pixelOffset + row * layout.stride);
    Bytes src = in.Peek(layout.used);
    if (in.Failed()) return std::nullopt;
    const auto y = static_cast<std::int32_t>(layout.topDown ? row : layout.rows - 1 - row);
    std::uint8_t* out = image->Row(y);
    for (std::size_t x = 0; x < layout.width; ++x, out += 4) {
      Colour c;
      if (bits == 24 || bits == 32) {
        const std::size_t at = x * (bits / 8);
        c = {src[at], src[at + 1], src[at + 2]};
      } else {
        const std::size_t bit = x * bits;
        const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
        const std::size_t index = (src[bit / 8] >> shift) & ((1u << bits) - 1);
        c = palette[index];
      }
      out[0] = c.blue;
      out[1] = c.green;
      out[2] = c.red;
      out[3] = 255;
    }
  }
  return image;
}

std::optional<PictureSize> MeasureBmp(Bytes bytes, const PictureLimits& limits) {
  const std::optional<BmpLayout> layout = CheckLayout(bytes, limits);
  if (!layout) return std::nullopt;
  return PictureSize{static_cast<std::int32_t>(layout->width),
                     static_cast<std::int32_t>(layout->rows)};
}

bool BmpFitsPlatformLoader(Bytes bytes) {
  ByteReader in(bytes);
  auto header = ReadHeader(in);
  if (!header) return false;
  const BmpHeader& h = *header;
  const bool core = h.headerSize == kCoreHeaderSize;
  if (!core && h.headerSize != 40 && h.headerSize != 52 && h.headerSize != 56 &&
      h.headerSize != 108 && h.headerSize != 124) {
    return false;
  }
  const unsigned bits = h.bitCount;
  const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
  switch (h.compression) {
    case kBiRgb:
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return false;
      }
      if (core && bits == 16) return false;
      break;
    case kBiRle8:
      if (bits != 8) return false;
      break;
    case kBiRle4:
      if (bits != 4) return false;
      break;
    case kBiBitFields:
      if (bits != 16 && bits != 32) return false;
      break;
    default:
      return false;
  }
  // Run-length coded rows only run bottom-up.
  if (h.width <= 0 || h.height == 0 || (rle && h.height < 0)) return false;
  const std::int64_t height = h.height < 0 ? -h.height : h.height;
  if (!WithinPictureLimits(h.width, height)) return false;

  // The masks that follow a 40-byte header, then the colour table.
  std::size_t tableEnd = in.Position();
  if (h.compression == kBiBitFields && h.headerSize == 40) tableEnd += 12;
  const std::size_t entries = h.colourCount != 0 ? h.colourCount
                              : bits <= 8        ? std::size_t{1} << bits
                                                 : 0;
  if (bits <= 8 && entries > (std::size_t{1} << bits)) return false;
  auto tableBytes = CheckedMultiply(entries, core ? 3 : 4);
  if (!tableBytes) return false;
  auto end = CheckedAdd(tableEnd, *tableBytes);
  if (!end || *end > bytes.size() || h.pixelOffset < kFileHeaderSize + h.headerSize ||
      h.pixelOffset > bytes.size()) {
    return false;
  }

  // The pixel data, as long as the header says, inside the file.
  const std::size_t left = bytes.size() - h.pixelOffset;
  if (h.imageSize > left) return false;
  if (rle) return h.imageSize > 0;
  auto stride = RowBytes(static_cast<std::size_t>(h.width), bits, 4);
  if (!stride) return false;
  auto pixels = CheckedMultiply(*stride, static_cast<std::size_t>(height));
  return pixels && *pixels <= left;
}
