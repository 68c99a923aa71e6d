// A scan's platform and index in memory, for the catalogue's scan tests:
// folders of files at fixed paths below a local application-data folder of
// its own, counting what is read, measured and fingerprinted; and an index
// that can also be made to fail.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/catalog_index.h"
#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"

namespace scan_fakes {

inline const std::string kLocal = "C:\\Users\\a\\AppData\\Local";
inline const std::string kLock = kLocal + "\\Assets\\";
inline const std::string kIris = kLocal + "\\" + kIrisServiceTail + "\\";

struct FakeFile {
  std::int32_t width;
  std::int32_t height;
  std::string content;  // the picture's bytes stand for themselves
  DateValue date;       // the file's own date
  std::uint64_t writeTime = 1;
};

// Bytes that begin as a JPEG does, told apart by name.
inline std::string Jpeg(const std::string& name) { return "\xFF\xD8\xFF\xE0 picture " + name; }

// Folders of files at fixed paths; a name with "?" is one code page 936
// cannot spell. Counts the files read below `counted` (all of them while it
// is empty), the pictures measured and the fingerprints made.
struct FakeSystem : ScanPlatform {
  explicit FakeSystem(std::string countedBelow = std::string())
      : counted(std::move(countedBelow)) {}

  std::map<std::string, FakeFile> files;  // by path
  std::string counted;
  mutable std::atomic<int> reads{0};
  mutable std::atomic<int> measured{0};
  mutable std::atomic<int> fingerprints{0};

  struct Search final : DirectorySearch {
    std::vector<ListedItem> items;
    std::size_t next = 1;
    bool Next(ListedItem* item) override {
      if (next >= items.size()) return false;
      *item = items[next++];
      return true;
    }
  };
  std::unique_ptr<DirectorySearch> FindFirst(const Text& pattern, ListedItem* item) const override {
    const std::string folder = pattern.substr(0, pattern.size() - 3);
    auto search = std::make_unique<Search>();
    std::string lastFolder;
    for (const auto& [path, file] : files) {
      if (path.compare(0, folder.size(), folder) != 0) continue;
      const std::size_t cut = path.find('\\', folder.size());
      if (cut != std::string::npos) {
        ListedItem sub;
        sub.name = path.substr(folder.size(), cut - folder.size());
        sub.isDirectory = true;
        if (sub.name != lastFolder) search->items.push_back(sub);
        lastFolder = sub.name;
        continue;
      }
      ListedItem listed;
      listed.name = path.substr(folder.size());
      listed.spelled = listed.name.find('?') == std::string::npos;
      listed.size = file.content.size();
      listed.writeTime = file.writeTime;
      search->items.push_back(listed);
    }
    if (search->items.empty()) return nullptr;
    *item = search->items.front();
    return search;
  }
  Text GetEnvironmentText(const Text&) const override { return Text(); }
  bool FolderExists(const Text&) const override { return true; }
  Text LocalAppDataFolder() const override { return kLocal; }
  PictureSize MeasurePicture(const Text&) const override { return {}; }
  DateValue GetFileDate(const Text& path) const override { return files.at(path).date; }
  int MeasuringThreads() const override { return 2; }

  struct File final : PictureFile {
    const FakeSystem& system;
    const FakeFile* file;
    File(const FakeSystem& owner, const FakeFile* at) : system(owner), file(at) {}
    Bytes bytes() const override {
      if (file == nullptr) return {};
      return Bytes(reinterpret_cast<const std::uint8_t*>(file->content.data()),
                   file->content.size());
    }
    PictureSize Measure() const override {
      ++system.measured;
      return file ? PictureSize{file->width, file->height} : PictureSize{};
    }
  };
  std::unique_ptr<PictureFile> ReadPictureFile(const Text& path) const override {
    if (path.compare(0, counted.size(), counted) == 0) ++reads;
    const auto found = files.find(path);
    return std::make_unique<File>(*this, found == files.end() ? nullptr : &found->second);
  }
  std::optional<std::uint64_t> Fingerprint(const Text& path) const override {
    ++fingerprints;
    return ScanPlatform::Fingerprint(path);
  }
};

// An index in memory, or one that can be neither read nor written.
struct MemoryIndex final : FileIndex {
  bool failing = false;
  std::map<Text, IndexedFile> files;
  std::vector<std::uint64_t> unwanted;
  std::optional<std::vector<std::uint64_t>> Unwanted() override {
    if (failing) return std::nullopt;
    return unwanted;
  }
  std::optional<std::vector<IndexedFile>> Load() override {
    if (failing) return std::nullopt;
    std::vector<IndexedFile> all;
    for (const auto& [path, file] : files) all.push_back(file);
    return all;
  }
  bool Store(const std::vector<IndexedFile>& changed, const std::vector<Text>& gone) override {
    if (failing) return false;
    for (const IndexedFile& file : changed) files[file.path] = file;
    for (const Text& path : gone) files.erase(path);
    return true;
  }
};

// The lock-screen folder scanned into `catalog` with `index`, or without one;
// the changes the scan notes go into the index.
inline void ScanLockScreen(PushCatalog& catalog, FileIndex* index) {
  catalog.set_index(index);
  Text folder = kLock;
  catalog.Scan(folder);
  if (index != nullptr) {
    const PushCatalog::IndexChanges changes = catalog.TakeIndexChanges();
    index->Store(changes.files, changes.gone);
  }
}

}  // namespace scan_fakes
