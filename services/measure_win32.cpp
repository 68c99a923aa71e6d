// Picture measurement: the size of the device bitmap a file's picture makes.
// The platform's own bitmap loader is the second chance for BMP files the
// program's reader refuses (RLE, 16 bits per pixel, bit fields), but only for
// a file whose headers agree with its bytes: the loader believes the sizes it
// is told and reads past the file's end otherwise.
#include <cstring>

#include "services/files.h"
#include "services/picture.h"
#include "services/picture/readers.h"
#include "services/win32_handles.h"

namespace {

PictureSize MeasureBytes(const Text& path, const ByteBuffer& bytes) {
  UniqueBitmap bitmap;
  // Only the bitmap's size is read, so its pixels are never filled in.
  if (!bytes.empty()) bitmap.reset(DecodeToBlankBitmap(bytes.data(), bytes.size()));
  if (!bitmap && BmpFitsPlatformLoader(bytes.bytes())) {
    bitmap.reset(
        static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), path.c_str(), IMAGE_BITMAP, 0, 0,
                                        LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
  }
  BITMAP size;
  std::memset(&size, 0, sizeof size);
  if (!bitmap || GetObjectA(bitmap.get(), sizeof size, &size) == 0) return {};
  return PictureSize{static_cast<std::int32_t>(size.bmWidth),
                     static_cast<std::int32_t>(size.bmHeight)};
}

}  // namespace

PictureSize MeasurePictureFile(const Text& path) { return MeasureBytes(path, ReadWholeFile(path)); }

PictureSize MeasurePictureFileForScan(const Text& path) {
  const ByteBuffer bytes = ReadWholeFile(path);
  const std::optional<PictureSize> declared = DeclaredPictureSize(bytes.bytes());
  if (declared && declared->width <= declared->height) return *declared;
  return MeasureBytes(path, bytes);
}

std::int32_t GetPictureWidth(const Text& path) { return MeasurePictureFile(path).width; }

std::int32_t GetPictureHeight(const Text& path) { return MeasurePictureFile(path).height; }
