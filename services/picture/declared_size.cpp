// The size a file's header declares, read without decoding. It is given only
// where the reader's picture, when there is one, is certain to have exactly
// that size: the first frame header of a JPEG that libjpeg would reach the
// same way, a PNG's IHDR (which libpng requires first), a GIF's logical
// screen. Wherever the walk over the header meets something libjpeg would
// pass over differently (bytes between markers, a marker it does not know),
// the answer is "not known" and the caller measures in full.
//
// Also the memory a measurement holds, by the sides a header declares.
#include <algorithm>
#include <cstdlib>

#include "services/picture/byte_reader.h"
#include "services/picture/format.h"
#include "services/picture/readers.h"

namespace {

std::optional<PictureSize> Positive(std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t kLargest = 0x7FFFFFFF;
  if (width == 0 || height == 0 || width > kLargest || height > kLargest) return std::nullopt;
  return PictureSize{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

// libjpeg reads the markers before the first frame header one after another:
// standalone markers (RSTn, TEM) have no length; the table, application,
// comment and DNL segments are passed over by their length (a length below 2
// counts as 2); a frame header of a kind it decodes gives the size.
std::optional<PictureSize> JpegFrameSize(Bytes bytes) {
  ByteReader in(bytes);
  if (in.U8() != 0xFF || in.U8() != 0xD8) return std::nullopt;
  for (;;) {
    if (in.U8() != 0xFF || in.Failed()) return std::nullopt;
    std::uint8_t marker = in.U8();
    while (marker == 0xFF && !in.Failed()) marker = in.U8();  // fill bytes
    if (in.Failed()) return std::nullopt;
    switch (marker) {
      case 0xC0:  // baseline, extended, progressive; Huffman or arithmetic
      case 0xC1:
      case 0xC2:
      case 0xC9:
      case 0xCA: {
        in.U16BE();  // length
        in.U8();     // precision
        const std::uint16_t height = in.U16BE();
        const std::uint16_t width = in.U16BE();
        if (in.Failed()) return std::nullopt;
        return Positive(width, height);
      }
      case 0x01:  // TEM
      case 0xD0:
      case 0xD1:
      case 0xD2:
      case 0xD3:
      case 0xD4:
      case 0xD5:
      case 0xD6:
      case 0xD7:
        break;
      case 0xC4:  // DHT
      case 0xCC:  // DAC
      case 0xDB:  // DQT
      case 0xDC:  // DNL
      case 0xDD:  // DRI
      case 0xFE:  // COM
      case 0xE0:
      case 0xE1:
      case 0xE2:
      case 0xE3:
      case 0xE4:
      case 0xE5:
      case 0xE6:
      case 0xE7:
      case 0xE8:
      case 0xE9:
      case 0xEA:
      case 0xEB:
      case 0xEC:
      case 0xED:
      case 0xEE:
      case 0xEF: {
        const std::uint16_t length = in.U16BE();
        if (in.Failed() || (length > 2 && !in.Skip(length - 2u))) return std::nullopt;
        break;
      }
      default:  // SOI, EOI, SOS before a frame, frames it does not decode, unknown markers
        return std::nullopt;
    }
  }
}

}  // namespace

std::optional<PictureSize> DeclaredPictureSize(Bytes bytes) {
  switch (DetectPictureFormat(bytes)) {
    case PictureFormat::Jpeg:
      return JpegFrameSize(bytes);
    case PictureFormat::Png: {
      static constexpr std::uint8_t kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
      ByteReader in(bytes);
      const Bytes start = in.Take(sizeof kStart);
      const std::uint32_t width = in.U32BE();
      const std::uint32_t height = in.U32BE();
      if (in.Failed() || !std::equal(start.begin(), start.end(), kStart)) return std::nullopt;
      return Positive(width, height);
    }
    case PictureFormat::Gif: {
      ByteReader in(bytes);
      in.Skip(6);
      const std::uint16_t width = in.U16LE();
      const std::uint16_t height = in.U16LE();
      if (in.Failed()) return std::nullopt;
      return Positive(width, height);
    }
    case PictureFormat::Bmp:
    case PictureFormat::Pcx8:
    case PictureFormat::Pcx1:
    case PictureFormat::Icon:
    case PictureFormat::Cursor:
    case PictureFormat::None:
      break;
  }
  return std::nullopt;
}

namespace {

// Reading a picture holds at most 8 bytes a pixel: libjpeg keeps a
// progressive file's coefficients, 64 of 2 bytes for each 8 x 8 block of each
// of up to four full-size components; a PNG or GIF is decoded into 4 bytes a
// pixel. That is all freed before the device bitmap (4 bytes a pixel at most)
// is made, and the platform loader's bitmap takes no more. The readers' own
// state and rows are small beside the budget the scan counts this against.
constexpr std::uint64_t kBytesPerPixel = 8;
// An icon: the platform decodes its image, keeps colour, alpha and mask
// bitmaps in the icon, and the icon is drawn into a bitmap of its own.
constexpr std::uint64_t kIconBytesPerPixel = 16;

// The sides a BMP or PCX header declares; nothing where the header is cut.
// No reader makes a picture of a side 0 or less.
std::optional<PictureSize> HeaderSides(Bytes bytes, PictureFormat format) {
  ByteReader in(bytes);
  std::int64_t width = 0, height = 0;
  if (format == PictureFormat::Bmp) {
    in.Skip(14);
    const std::uint32_t headerSize = in.U32LE();
    if (headerSize == 12) {
      width = in.U16LE();
      height = in.U16LE();
    } else {
      // A negative height gives rows from the top; the BMP reader takes a
      // negative width for its size as well.
      width = std::abs(std::int64_t{in.I32LE()});
      height = std::abs(std::int64_t{in.I32LE()});
    }
  } else {
    in.Skip(4);
    const std::int64_t xmin = in.U16LE(), ymin = in.U16LE();
    width = in.U16LE() - xmin + 1;
    height = in.U16LE() - ymin + 1;
  }
  if (in.Failed()) return std::nullopt;
  if (width <= 0 || height <= 0) return PictureSize{};
  return PictureSize{
      static_cast<std::int32_t>(std::min<std::int64_t>(width, kMaxPictureSide + 1)),
      static_cast<std::int32_t>(std::min<std::int64_t>(height, kMaxPictureSide + 1))};
}

// Pixels past the readers' limits are never allocated, but the sides are
// unchecked here: such a picture counts as the largest there can be.
std::uint64_t Pixels(const PictureSize& size) {
  if (size.width <= 0 || size.height <= 0) return 0;
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
  return std::min<std::uint64_t>(pixels, static_cast<std::uint64_t>(kMaxPicturePixels));
}

}  // namespace

std::uint64_t MeasuringMemory(Bytes bytes) {
  constexpr auto kLargest = static_cast<std::uint64_t>(kMaxPicturePixels) * kBytesPerPixel;
  const PictureFormat format = DetectPictureFormat(bytes);
  switch (format) {
    case PictureFormat::None:
      return 0;  // nothing is decoded, nor handed to the loader
    case PictureFormat::Icon:
    case PictureFormat::Cursor: {
      const std::optional<IconChoice> choice = ChooseIconEntry(bytes);
      if (!choice) return 0;  // no icon is made
      return Pixels({choice->width, choice->height}) * kIconBytesPerPixel;
    }
    case PictureFormat::Jpeg:
    case PictureFormat::Png:
    case PictureFormat::Gif: {
      const std::optional<PictureSize> declared = DeclaredPictureSize(bytes);
      if (declared) return Pixels(*declared) * kBytesPerPixel;
      // libjpeg may still find a frame where the walk above gave up; libpng
      // and the GIF reader make nothing of a header without sides.
      return format == PictureFormat::Jpeg ? kLargest : 0;
    }
    case PictureFormat::Bmp:
    case PictureFormat::Pcx8:
    case PictureFormat::Pcx1: {
      const std::optional<PictureSize> sides = HeaderSides(bytes, format);
      return sides ? Pixels(*sides) * kBytesPerPixel : 0;
    }
  }
  return kLargest;
}
