// Every file of the shared corpora, of the fuzzers' kept corpora and of the
// fuzz regression inputs through the Windows paths the program takes with a
// file: DecodePicture and DrawPicture (icons through the platform's icon
// functions), DecodeToBitmap, DecodeToBlankBitmap, and the measurements
// (with the platform's bitmap loader behind them), the scan's too. Nothing
// may crash or hang, the two bitmaps and the measurement must agree with the
// decoded picture, and the process must hold as many GDI objects, USER
// objects and handles after the replay as before it.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "services/picture.h"
#include "tests/support/doctest.h"
#include "tests/support/gdi_slots.h"
#include "tests/win/temp_folder.h"

namespace {

// Every file under folder, sorted, at any depth.
void ListFiles(const std::string& folder, std::vector<std::string>& files) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> here;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      ListFiles(folder + "\\" + name, files);
    } else {
      here.push_back(folder + "\\" + name);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(here.begin(), here.end());
  files.insert(files.end(), here.begin(), here.end());
}

struct Counts {
  std::size_t freeGdi = 0;
  DWORD gdiObjects = 0, userObjects = 0, handles = 0;
};

Counts Now() {
  Counts counts;
  counts.freeGdi = FreeGdiSlots();
  counts.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  counts.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  GetProcessHandleCount(GetCurrentProcess(), &counts.handles);
  return counts;
}

struct Size {
  LONG width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

Size BitmapSize(HBITMAP bitmap) {
  BITMAP info;
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0) return {};
  return {info.bmWidth, info.bmHeight};
}

std::string Show(Size size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// One file through every path; returns whether it made a picture.
bool Replay(const std::string& path, HDC target) {
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  const auto size = static_cast<std::int32_t>(bytes.size());

  Size decoded;
  DecodedPicture* picture = DecodePicture(bytes.data(), size);
  const bool made = picture != nullptr;
  if (made) {
    decoded = {picture->width, picture->height};
    DrawPicture(target, picture, RGB(255, 255, 255), 0, 0, 48, 48);
    DrawPicture(target, picture, RGB(0, 0, 0), 3, 5, 1, 1);
    FreeDecodedPicture(picture);
  }
  HBITMAP full = DecodeToBitmap(bytes.data(), size);
  HBITMAP blank = DecodeToBlankBitmap(bytes.data(), size);
  CHECK_EQ(Show(BitmapSize(full)), Show(decoded));
  CHECK_EQ(Show(BitmapSize(blank)), Show(decoded));
  if (full != nullptr) DeleteObject(full);
  if (blank != nullptr) DeleteObject(blank);

  const PictureSize file = MeasurePictureFile(path);
  const Size measured = {file.width, file.height};
  CHECK_EQ(GetPictureWidth(path), measured.width);
  CHECK_EQ(GetPictureHeight(path), measured.height);
  // Without a picture of its own the platform's bitmap loader may still
  // measure a BMP.
  if (made || measured.width == 0) CHECK_EQ(Show(measured), Show(decoded));
  // The scan's measurement gives the same size wherever there is a picture,
  // and may give a declared size only for a file that is no landscape.
  const PictureSize scan = MeasurePictureFileForScan(path);
  if (made) CHECK_EQ(Show({scan.width, scan.height}), Show(decoded));
  if (scan.width > scan.height) CHECK_EQ(Show({scan.width, scan.height}), Show(measured));
  return made;
}

}  // namespace

TEST_CASE("EveryCorpusFileThroughTheWindowsPaths") {
  std::vector<std::string> files;
  for (const char* folder :
       {"..\\shared\\corpora", "tests\\fuzz\\corpus", "tests\\fuzz\\regressions"}) {
    ListFiles(folder, files);
  }
  CHECK(files.size() > 600);

  HDC screen = GetDC(nullptr);
  HDC target = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 64, 64);
  HGDIOBJ old = SelectObject(target, canvas);

  // One file of each kind first: the platform makes some objects once, on
  // first use, and keeps them.
  for (const char* path : {"..\\shared\\corpora\\png\\pngsuite\\basn6a08.png",
                           "..\\shared\\corpora\\ico\\pillow\\python.ico",
                           "..\\shared\\corpora\\bmp\\bmpsuite\\g\\pal8rle.bmp",
                           "..\\shared\\corpora\\pcx\\pillow\\pil184.pcx"}) {
    Replay(path, target);
  }

  const Counts before = Now();
  int pictures = 0;
  std::string slowest;
  DWORD slowestMs = 0;
  for (const std::string& path : files) {
    INFO(path);
    const DWORD start = GetTickCount();
    if (Replay(path, target)) ++pictures;
    const DWORD took = GetTickCount() - start;
    if (took > slowestMs) {
      slowestMs = took;
      slowest = path;
    }
  }
  const Counts after = Now();

  CHECK(before.freeGdi > std::size_t{1000});
  CHECK_EQ(after.freeGdi, before.freeGdi);
  CHECK_EQ(after.gdiObjects, before.gdiObjects);
  CHECK_EQ(after.userObjects, before.userObjects);
  CHECK_EQ(after.handles, before.handles);
  std::printf("  %zu files, %d pictures; slowest %s (%lu ms)\n", files.size(), pictures,
              slowest.c_str(), slowestMs);
  std::printf("  free GDI slots %zu -> %zu, handles %lu -> %lu\n", before.freeGdi, after.freeGdi,
              before.handles, after.handles);

  SelectObject(target, old);
  DeleteObject(canvas);
  DeleteDC(target);
  ReleaseDC(nullptr, screen);
}
