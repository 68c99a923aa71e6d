// The scan's platform on Windows: the process environment, the program's one
// folder listing, files read whole, picture measurement and file dates; the
// known folders of the desktop's Spotlight pictures.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <new>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalog/scan_platform.h"
#include "catalog/scan_win32_seam.h"
#include "services/file_time.h"
#include "services/files.h"
#include "services/files_seam.h"
#include "services/folder_search.h"
#include "services/picture.h"
#include "services/text_convert.h"
#include "services/win32_handles.h"

namespace {

// The most files measured at once: past this, workers only wait on the disk
// and each other, and every one holds a file and its decoder's memory.
constexpr int kMaxMeasuringThreads = 4;

// The reader each measuring thread reads its files with, keeping its block
// from one file to the next (WholeFileReader): so a thread keeps no more than
// WholeFileReader::kKeptBytes beside what the scan's budget counts, and it
// keeps that only while the scan goes on (ReadingDone) or the thread lives.
// It is made on the thread's first read and let go by a fiber-local slot's
// callback when the thread ends: the destructor of a thread_local object
// would run after the runtime has let go of the thread's own storage.
void WINAPI ForgetReader(void* reader) { delete static_cast<WholeFileReader*>(reader); }

DWORD ReaderSlot() {
  static const DWORD slot = FlsAlloc(ForgetReader);
  return slot;
}

// The calling thread's reader, made where `make` asks for it; nullptr where
// there is none.
WholeFileReader* ThreadReader(bool make) {
  const DWORD slot = ReaderSlot();
  if (slot == FLS_OUT_OF_INDEXES) return nullptr;
  auto* reader = static_cast<WholeFileReader*>(FlsGetValue(slot));
  if (reader != nullptr || !make) return reader;
  reader = new (std::nothrow) WholeFileReader;
  if (reader != nullptr && !FlsSetValue(slot, reader)) {
    delete reader;
    reader = nullptr;
  }
  return reader;
}

// Read as ReadWholeFile reads: shared with other readers only, the length
// taken before one read, nothing for an empty file or one of 2 GiB or more,
// and a file that shrank meanwhile keeps the bytes delivered. A thread
// without a reader of its own reads into a block that goes with the file.
class Win32PictureFile final : public PictureFile {
 public:
  Win32PictureFile(const FilePlatform& files, const Text& path) {
    WholeFileReader* reader = ThreadReader(true);
    file_ = (reader != nullptr ? *reader : own_).Read(files, path);
  }

  Bytes bytes() const override { return file_.bytes(); }
  PictureSize Measure() const override { return MeasurePictureBytesForScan(bytes()); }

 private:
  WholeFileReader own_;  // before file_, which gives its block back to it
  WholeFile file_;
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

class Win32Platform final : public ScanPlatform {
 public:
  explicit Win32Platform(const ScanSystemCalls& calls) : calls_(calls) {
    files_.Allocate = calls.Allocate;
    files_.Release = calls.Release;
  }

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
    UniqueHandle first(OpenForReading(files_, a, true));
    UniqueHandle second(OpenForReading(files_, b, true));
    if (!first || !second) return false;
    constexpr DWORD kBlock = 64 * 1024;
    std::vector<std::uint8_t> one(kBlock), other(kBlock);
    for (bool any = false;; any = true) {
      const DWORD got = ReadSome(files_, first.get(), one.data(), kBlock);
      DWORD gotOther = 0;
      while (gotOther < got) {
        const DWORD more = ReadSome(files_, second.get(), other.data() + gotOther, got - gotOther);
        if (more == 0) break;
        gotOther += more;
      }
      if (got != gotOther || !std::equal(one.data(), one.data() + got, other.data())) return false;
      if (got == 0) return any && ReadSome(files_, second.get(), other.data(), 1) == 0;
    }
  }

  Text LongPath(const Text& path) const override {
    const std::wstring wide = WideFromText(path);
    std::wstring full(32768, L'\0');
    DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return path;
    full.resize(length);
    std::wstring longer(32768, L'\0');
    length = GetLongPathNameW(full.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
    if (length != 0 && length < longer.size()) {
      longer.resize(length);
      full = std::move(longer);
    }
    return TextFromWide(full).value_or(path);
  }

  PictureSize MeasurePicture(const Text& path) const override {
    return MeasurePictureFileForScan(path);
  }

  DateValue GetFileDate(const Text& path) const override { return ::GetFileDate(path); }

  std::unique_ptr<PictureFile> ReadPictureFile(const Text& path) const override {
    return std::make_unique<Win32PictureFile>(files_, path);
  }

  void ReadingDone() const override {
    if (WholeFileReader* reader = ThreadReader(false)) reader->Done();
  }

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
  // The file calls, with the scan's memory for reading.
  FilePlatform files_;
};

}  // namespace

const ScanPlatform& Win32ScanPlatform() {
  static const Win32Platform platform{ScanSystemCalls()};
  return platform;
}

std::unique_ptr<ScanPlatform> MakeWin32ScanPlatform(const ScanSystemCalls& calls) {
  return std::make_unique<Win32Platform>(calls);
}
