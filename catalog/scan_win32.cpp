// The scan's platform on Windows: the process environment, the program's one
// folder listing, files read whole, picture measurement and file dates; the
// known folders of the desktop's Spotlight pictures.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalog/scan_platform.h"
#include "catalog/scan_win32_seam.h"
#include "services/file_time.h"
#include "services/files.h"
#include "services/folder_search.h"
#include "services/picture.h"
#include "services/text_convert.h"
#include "services/win32_handles.h"

namespace {

// The most files measured at once: past this, workers only wait on the disk
// and each other, and every one holds a file and its decoder's memory.
constexpr int kMaxMeasuringThreads = 4;

// The block a measuring thread reads its files into, kept from one file to
// the next: under Wine, reading into memory just allocated costs more than
// the read itself (a fault a page). A file larger than the block is read
// into a block of its own, as ReadWholeFile reads it, so a thread keeps no
// more than kKeptBlockBytes beside what the scan's budget counts; and it
// keeps that only while the scan goes on (ReadingDone).
constexpr std::int32_t kKeptBlockBytes = 4 << 20;

struct KeptBlock {
  std::uint8_t* data = nullptr;
  void (*release)(void*) = nullptr;

  KeptBlock() = default;
  KeptBlock(std::uint8_t* block, void (*releaser)(void*)) : data(block), release(releaser) {}
  KeptBlock(KeptBlock&& other) noexcept
      : data(std::exchange(other.data, nullptr)), release(other.release) {}
  KeptBlock& operator=(KeptBlock&& other) noexcept {
    if (this != &other) {
      reset();
      data = std::exchange(other.data, nullptr);
      release = other.release;
    }
    return *this;
  }
  KeptBlock(const KeptBlock&) = delete;
  KeptBlock& operator=(const KeptBlock&) = delete;
  ~KeptBlock() { reset(); }

  void reset() {
    if (data != nullptr) release(data);
    data = nullptr;
  }
};
thread_local KeptBlock t_keptBlock;

// Read as ReadWholeFile reads: shared with other readers only, the length
// taken before one read, nothing for an empty file or one of 2 GiB or more,
// and a file that shrank meanwhile keeps the bytes delivered.
class Win32PictureFile final : public PictureFile {
 public:
  Win32PictureFile(const ScanSystemCalls& calls, const Text& path) {
    if (path.empty()) return;
    UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER length{};
    if (!file || !GetFileSizeEx(file.get(), &length) || length.QuadPart <= 0) return;
    if (length.QuadPart > kKeptBlockBytes) {
      file.reset();
      whole_ = ReadWholeFile(path);
      return;
    }
    block_ = std::move(t_keptBlock);
    if (block_.data == nullptr) {
      block_ =
          KeptBlock(static_cast<std::uint8_t*>(calls.Allocate(kKeptBlockBytes)), calls.Release);
    }
    if (block_.data == nullptr) return;
    DWORD delivered = 0;
    if (ReadFile(file.get(), block_.data, static_cast<DWORD>(length.QuadPart), &delivered, nullptr))
      size_ = delivered;
  }
  ~Win32PictureFile() override {
    if (block_.data != nullptr && t_keptBlock.data == nullptr) t_keptBlock = std::move(block_);
  }
  Win32PictureFile(const Win32PictureFile&) = delete;
  Win32PictureFile& operator=(const Win32PictureFile&) = delete;

  Bytes bytes() const override {
    return whole_.empty() ? Bytes(block_.data, size_) : whole_.bytes();
  }
  PictureSize Measure() const override { return MeasurePictureBytesForScan(bytes()); }

 private:
  KeptBlock block_;
  std::size_t size_ = 0;  // of the bytes read into block_
  ByteBuffer whole_;
};

// The scan's searches are the program's one listing.
class Win32Search final : public DirectorySearch {
 public:
  Win32Search(const ScanSystemCalls& calls, const Text& pattern, ListedItem* item)
      : search_({calls.FindFirstFileW, calls.FindNextFileW}, pattern, item) {}
  bool found() const { return static_cast<bool>(search_); }

  bool Next(ListedItem* item) override { return search_.Next(item); }

 private:
  FolderSearch search_;
};

// A file opened for reading, shared as ReadWholeFile shares it.
HANDLE OpenForReading(const Text& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Reads up to size bytes; the count read, 0 at the end or on failure.
DWORD ReadSome(HANDLE file, std::uint8_t* into, DWORD size) {
  DWORD done = 0;
  return ReadFile(file, into, size, &done, nullptr) ? done : 0;
}

class Win32Platform final : public ScanPlatform {
 public:
  explicit Win32Platform(const ScanSystemCalls& calls) : calls_(calls) {}

  Text GetEnvironmentText(const Text& name) const override { return ::GetEnvironmentText(name); }

  bool FolderExists(const Text& folder) const override {
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  std::unique_ptr<DirectorySearch> FindFirst(const Text& pattern, ListedItem* item) const override {
    auto search = std::make_unique<Win32Search>(calls_, pattern, item);
    if (!search->found()) return nullptr;
    return search;
  }

  Text LocalAppDataFolder() const override { return KnownFolder(FOLDERID_LocalAppData); }

  // As the system knows it: a program on a terminal server that is not
  // marked as aware of one gets its own copy of the Windows folder from
  // GetWindowsDirectory, without the pictures Windows ships.
  Text WindowsFolder() const override { return KnownFolder(FOLDERID_Windows); }

  std::unique_ptr<DirectorySearch> FindFirstSpelled(const Text& pattern,
                                                    ListedItem* item) const override {
    return FindFirst(pattern, item);
  }

  // Read side by side in blocks, so that two large files never need the
  // memory of both.
  bool SameBytes(const Text& a, const Text& b) const override {
    UniqueHandle first(OpenForReading(a));
    UniqueHandle second(OpenForReading(b));
    if (!first || !second) return false;
    constexpr DWORD kBlock = 64 * 1024;
    std::vector<std::uint8_t> one(kBlock), other(kBlock);
    for (bool any = false;; any = true) {
      const DWORD got = ReadSome(first.get(), one.data(), kBlock);
      DWORD gotOther = 0;
      while (gotOther < got) {
        const DWORD more = ReadSome(second.get(), other.data() + gotOther, got - gotOther);
        if (more == 0) break;
        gotOther += more;
      }
      if (got != gotOther || !std::equal(one.data(), one.data() + got, other.data())) return false;
      if (got == 0) return any && ReadSome(second.get(), other.data(), 1) == 0;
    }
  }

  PictureSize MeasurePicture(const Text& path) const override {
    return MeasurePictureFileForScan(path);
  }

  DateValue GetFileDate(const Text& path) const override { return ::GetFileDate(path); }

  std::unique_ptr<PictureFile> ReadPictureFile(const Text& path) const override {
    return std::make_unique<Win32PictureFile>(calls_, path);
  }

  void ReadingDone() const override { t_keptBlock.reset(); }

  int MeasuringThreads() const override {
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMaxMeasuringThreads);
  }

 private:
  Text KnownFolder(REFKNOWNFOLDERID id) const {
    PWSTR path = nullptr;
    std::optional<Text> folder;
    if (SUCCEEDED(calls_.SHGetKnownFolderPath(id, 0, nullptr, &path))) folder = TextFromWide(path);
    CoTaskMemFree(path);
    return folder.value_or(Text());
  }

  const ScanSystemCalls calls_;
};

}  // namespace

const ScanPlatform& Win32ScanPlatform() {
  static const Win32Platform platform{ScanSystemCalls()};
  return platform;
}

std::unique_ptr<ScanPlatform> MakeWin32ScanPlatform(const ScanSystemCalls& calls) {
  return std::make_unique<Win32Platform>(calls);
}
