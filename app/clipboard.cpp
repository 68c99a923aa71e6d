/*
 * Builds the two clipboard forms of pictures and puts them on the clipboard. MakeFileList packs
 * whole paths as narrow text after a DROPFILES header. MakeDib decodes one picture file into a
 * 32-bit bottom-up bitmap. CopyPicturesToClipboard makes a file list for every call and a bitmap
 * only for a single path, then offers both. Each builder returns moveable global memory, unlocked,
 * which the caller owns until the clipboard accepts it; file_drag.cpp's data object calls
 * MakeFileList too.
 */
#include "app/clipboard.h"

#include <shlobj.h>

#include <cstring>

#include "services/files.h"
#include "services/picture/readers.h"

namespace {

// A path as the programs that take the list want it: whole.
Text FullPath(const Text& path) {
  char full[MAX_PATH * 2] = {};
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  // GetFullPathNameA returns 0 on failure, or the size it needs when the buffer is too small. In
  // either case the path is kept as given.
  return length > 0 && length < sizeof full ? Text(full, length) : path;
}

}  // namespace

// The paths one after the other, each ended by a NUL, and one more NUL.
HGLOBAL MakeFileList(const std::vector<Text>& relative) {
  std::vector<Text> paths;
  for (const Text& path : relative) paths.push_back(FullPath(path));
  // The extra byte is the list's closing NUL. For example, paths of 10 and 12 characters need
  // sizeof(DROPFILES) + 11 + 13 + 1 bytes.
  std::size_t size = sizeof(DROPFILES) + 1;
  for (const Text& path : paths) size += path.size() + 1;
  // GMEM_ZEROINIT leaves the closing NUL and the header fields set nowhere below (pt, fNC) at
  // zero.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (memory == nullptr) return nullptr;
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  if (files == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  // pFiles is the byte offset from the header's start to the first name, which follows it
  // directly.
  files->pFiles = sizeof(DROPFILES);
  // The names are narrow chars copied as Text holds them, so the list is marked as not wide.
  files->fWide = FALSE;
  char* at = reinterpret_cast<char*>(files) + sizeof(DROPFILES);
  for (const Text& path : paths) {
    // Each path is copied with its own NUL, and the cursor moves past it.
    std::memcpy(at, path.c_str(), path.size() + 1);
    at += path.size() + 1;
  }
  GlobalUnlock(memory);
  return memory;
}

namespace {

// The picture as a bottom-up 32-bit DIB, transparent parts on white; nullptr
// where it holds no picture.
HGLOBAL MakeDib(const Text& path) {
  const ByteBuffer bytes = ReadWholeFile(path);
  if (bytes.empty()) return nullptr;
  std::optional<Image> image = DecodeImage(bytes.bytes());
  if (!image) return nullptr;
  // 4 bytes per pixel keeps every row DWORD-aligned, so no padding is added; a width of 3 gives 12
  // bytes.
  const std::size_t row = static_cast<std::size_t>(image->width) * 4;
  const std::size_t size = sizeof(BITMAPINFOHEADER) + row * static_cast<std::size_t>(image->height);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (memory == nullptr) return nullptr;
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(memory));
  if (header == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  *header = {};
  header->biSize = sizeof *header;
  header->biWidth = image->width;
  header->biHeight = image->height;
  header->biPlanes = 1;
  header->biBitCount = 32;
  header->biCompression = BI_RGB;
  auto* bits = reinterpret_cast<std::uint8_t*>(header + 1);
  for (std::int32_t y = 0; y < image->height; ++y) {
    const std::uint8_t* from = image->Row(y);
    // Rows are stored bottom-up to match the positive biHeight. With a height of 100, source row 0
    // lands at row 99.
    std::uint8_t* to = bits + row * static_cast<std::size_t>(image->height - 1 - y);
    for (std::int32_t x = 0; x < image->width; ++x, from += 4, to += 4) {
      const unsigned alpha = from[3];
      for (int c = 0; c < 3; ++c)
        to[c] = static_cast<std::uint8_t>((from[c] * alpha + 255u * (255u - alpha)) / 255u);
      // The alpha byte is cleared because the colours already carry the blend.
      to[3] = 0;
    }
  }
  GlobalUnlock(memory);
  return memory;
}

}  // namespace

bool CopyPicturesToClipboard(HWND owner, const std::vector<Text>& paths) {
  if (paths.empty()) return false;
  HGLOBAL files = MakeFileList(paths);
  // Several paths give a file list alone.
  HGLOBAL dib = paths.size() == 1 ? MakeDib(paths.front()) : nullptr;
  bool put = false;
  if (OpenClipboard(owner)) {
    EmptyClipboard();
    // The clipboard owns what it was given; what it refused is freed here.
    if (files != nullptr && SetClipboardData(CF_HDROP, files) != nullptr) {
      put = true;
      files = nullptr;
    }
    if (dib != nullptr && SetClipboardData(CF_DIB, dib) != nullptr) {
      put = true;
      dib = nullptr;
    }
    CloseClipboard();
  }
  // This frees whatever was not accepted, including both forms when the clipboard could not be
  // opened.
  if (files != nullptr) GlobalFree(files);
  if (dib != nullptr) GlobalFree(dib);
  // True when at least one of the two forms was taken.
  return put;
}
