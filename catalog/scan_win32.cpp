// The scan's platform on Windows: the process environment, FindFirstFileA and
// FindNextFileA, files read whole, picture measurement and file dates.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <utility>

#include "catalog/scan_platform.h"
#include "services/files.h"
#include "services/picture.h"

namespace {

// The most files measured at once: past this, workers only wait on the disk
// and each other, and every one holds a file and its decoder's memory.
constexpr int kMaxMeasuringThreads = 4;

void Take(const WIN32_FIND_DATAA& found, ListedItem* item) {
  item->name = found.cFileName;
  item->isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  item->size = std::uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
}

class Win32PictureFile final : public PictureFile {
 public:
  explicit Win32PictureFile(ByteBuffer bytes) : bytes_(std::move(bytes)) {}
  Bytes bytes() const override { return bytes_.bytes(); }
  PictureSize Measure() const override { return MeasurePictureBytesForScan(bytes_.bytes()); }

 private:
  const ByteBuffer bytes_;
};

class Win32Search final : public DirectorySearch {
 public:
  explicit Win32Search(HANDLE search) : search_(search) {}
  ~Win32Search() override { FindClose(search_); }
  Win32Search(const Win32Search&) = delete;
  Win32Search& operator=(const Win32Search&) = delete;

  bool Next(ListedItem* item) override {
    WIN32_FIND_DATAA found;
    if (!FindNextFileA(search_, &found)) return false;
    Take(found, item);
    return true;
  }

 private:
  HANDLE search_;
};

class Win32Platform final : public ScanPlatform {
 public:
  Text GetEnvironmentText(const Text& name) const override { return ::GetEnvironmentText(name); }

  bool FolderExists(const Text& folder) const override {
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  std::unique_ptr<DirectorySearch> FindFirst(const Text& pattern, ListedItem* item) const override {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return nullptr;
    Take(found, item);
    return std::make_unique<Win32Search>(search);
  }

  PictureSize MeasurePicture(const Text& path) const override {
    return MeasurePictureFileForScan(path);
  }

  DateValue GetFileDate(const Text& path) const override { return ::GetFileDate(path); }

  std::unique_ptr<PictureFile> ReadPictureFile(const Text& path) const override {
    return std::make_unique<Win32PictureFile>(ReadWholeFile(path));
  }

  int MeasuringThreads() const override {
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMaxMeasuringThreads);
  }
};

}  // namespace

const ScanPlatform& Win32ScanPlatform() {
  static const Win32Platform platform;
  return platform;
}
