// The measurement that skips nothing, for tests to hold the program's own
// against: the whole picture decoded into a device bitmap with its pixels, or
// the platform's loader, and the bitmap's size.
#pragma once

#include <windows.h>

#include <string>

#include "services/files.h"
#include "services/picture.h"
#include "services/picture/readers.h"
#include "services/win32_handles.h"

inline PictureSize FullMeasurement(const std::string& path) {
  const ByteBuffer bytes = ReadWholeFile(path);
  UniqueBitmap bitmap;
  if (!bytes.empty()) bitmap.reset(DecodeToBitmap(bytes.data(), bytes.size()));
  if (!bitmap && BmpFitsPlatformLoader(bytes.bytes())) {
    bitmap.reset(
        static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), path.c_str(), IMAGE_BITMAP, 0, 0,
                                        LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
  }
  BITMAP size{};
  if (!bitmap || GetObjectA(bitmap.get(), sizeof size, &size) == 0) return {};
  return {size.bmWidth, size.bmHeight};
}
