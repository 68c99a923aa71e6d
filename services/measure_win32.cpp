// Picture measurement: the size of the device bitmap a file's picture makes.
// The platform's own bitmap loader is the second chance for BMP files the
// program's reader refuses (RLE, 16 bits per pixel, bit fields), but only for
// a file whose headers agree with its bytes: the loader believes the sizes it
// is told and reads past the file's end otherwise.
#include <algorithm>
#include <cstring>

#include "services/files.h"
#include "services/picture.h"
#include "services/picture/readers.h"
#include "services/win32_handles.h"

namespace {

// The platform's loader (LoadImageA with LR_LOADFROMFILE |
// LR_CREATEDIBSECTION) makes a DIB section of the size and bit count the
// file's header gives, uncompressed, with the header's colour table, then
// draws the pixels into it. The bitmap is made here the same way from the
// bytes that were read and checked, never from the file again: the file may
// have been replaced meanwhile (the system's downloader replaces files in the
// asset folder), and the loader would read the new one unchecked. Only the
// size is read, so the pixels are never drawn.
UniqueBitmap LoadCheckedBmp(Bytes bytes) {
  constexpr std::size_t kFileHeaderSize = 14;
  constexpr std::size_t kCompressionField = 4;  // in DWORDs, in any header but a core one
  // The largest header, its masks and a full colour table.
  DWORD info[(124 + 3 * 4 + 256 * 4) / 4] = {};
  if (bytes.size() <= kFileHeaderSize) return {};
  const Bytes header = bytes.subspan(kFileHeaderSize);
  std::memcpy(info, header.data(), std::min(header.size(), sizeof info));
  // The loader knows no other header sizes.
  const DWORD headerSize = info[0];
  if (headerSize != sizeof(BITMAPCOREHEADER) && headerSize != sizeof(BITMAPINFOHEADER) &&
      headerSize != sizeof(BITMAPV4HEADER) && headerSize != sizeof(BITMAPV5HEADER)) {
    return {};
  }
  if (headerSize != sizeof(BITMAPCOREHEADER)) info[kCompressionField] = BI_RGB;
  void* pixels = nullptr;
  return UniqueBitmap(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info),
                                       DIB_RGB_COLORS, &pixels, nullptr, 0));
}

}  // namespace

PictureSize MeasurePictureBytes(Bytes bytes) {
  // Only the bitmap's size is read, so its pixels are never filled in.
  if (const std::optional<PictureSize> size = BlankBitmapSize(bytes)) return *size;
  UniqueBitmap bitmap;
  if (BmpFitsPlatformLoader(bytes)) bitmap = LoadCheckedBmp(bytes);
  BITMAP size;
  std::memset(&size, 0, sizeof size);
  if (!bitmap || GetObjectA(bitmap.get(), sizeof size, &size) == 0) return {};
  return PictureSize{static_cast<std::int32_t>(size.bmWidth),
                     static_cast<std::int32_t>(size.bmHeight)};
}

PictureSize MeasurePictureBytesForScan(Bytes bytes) {
  const std::optional<PictureSize> declared = DeclaredPictureSize(bytes);
  if (declared && declared->width <= declared->height) return *declared;
  return MeasurePictureBytes(bytes);
}

PictureSize MeasurePictureFile(const Text& path) {
  return MeasurePictureBytes(ReadWholeFile(path).bytes());
}

PictureSize MeasurePictureFileForScan(const Text& path) {
  return MeasurePictureBytesForScan(ReadWholeFile(path).bytes());
}

std::int32_t GetPictureWidth(const Text& path) { return MeasurePictureFile(path).width; }

std::int32_t GetPictureHeight(const Text& path) { return MeasurePictureFile(path).height; }
