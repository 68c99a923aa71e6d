// Filling the catalogue from the lock-screen asset folder.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"

namespace {

// In code page 936 a byte from 0x81 to 0xFE opens a two-byte character whose
// second byte may be 0x5C, the backslash; such a byte is no separator.
bool IsLeadByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x81 && byte <= 0xFE;
}

// The length of text once every closing backslash is dropped.
std::size_t LengthWithoutClosingSeparators(const Text& text) {
  std::size_t kept = 0;  // end of the last character that is not a backslash
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t width = IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
    if (width == 2 || text[i] != '\\') kept = i + width;
    i += width;
  }
  return kept;
}

bool EndsWithSeparator(const Text& text) {
  return !text.empty() && LengthWithoutClosingSeparators(text) < text.size();
}

// Every file name a directory search over pattern lists, in its order;
// folders are passed over. The search is ended before this returns.
std::vector<Text> ListFiles(const ScanPlatform& platform, const Text& pattern) {
  std::vector<Text> names;
  ListedItem item;
  std::unique_ptr<DirectorySearch> search = platform.FindFirst(pattern, &item);
  if (!search) return names;
  do {
    if (!item.isDirectory) names.push_back(item.name);
  } while (search->Next(&item));
  return names;
}

// What the scan learns of one listed file.
struct Measured {
  PictureSize size;
  DateValue date = 0.0;  // landscape pictures only
};

// Measures each file, and dates each landscape picture once it is measured,
// on up to platform.MeasuringThreads() threads, the caller's among them.
// Results land at their file's place in the listing, whichever thread took
// it; a thread that cannot be started leaves its share to the others.
std::vector<Measured> MeasureFiles(const ScanPlatform& platform, const Text& folder,
                                   const std::vector<Text>& names) {
  std::vector<Measured> results(names.size());
  std::atomic<std::size_t> nextFile{0};
  const auto work = [&] {
    for (std::size_t i = nextFile.fetch_add(1); i < names.size(); i = nextFile.fetch_add(1)) {
      const Text path = folder + names[i];
      Measured& result = results[i];
      result.size = platform.MeasurePicture(path);
      if (result.size.width > result.size.height) result.date = platform.GetFileDate(path);
    }
  };

  const std::size_t wanted = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(platform.MeasuringThreads(), 1)), names.size());
  std::vector<std::thread> helpers;
  for (std::size_t n = 1; n < wanted; ++n) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return results;
}

class NoPlatform final : public ScanPlatform {
 public:
  Text GetEnvironmentText(const Text&) const override { return Text(); }
  bool FolderExists(const Text&) const override { return false; }
  std::unique_ptr<DirectorySearch> FindFirst(const Text&, ListedItem*) const override {
    return nullptr;
  }
  PictureSize MeasurePicture(const Text&) const override { return {}; }
  DateValue GetFileDate(const Text&) const override { return kMinDate; }
  int MeasuringThreads() const override { return 1; }
};

}  // namespace

const ScanPlatform& NoScanPlatform() {
  static const NoPlatform platform;
  return platform;
}

// The local application-data folder is TMP without its last folder ("Temp").
// A TMP written with a closing backslash would otherwise lose the wrong four
// bytes; and where the folder derived from TMP is missing (TMP set elsewhere,
// or absent), LOCALAPPDATA names the same place directly.
Text PushCatalog::GetAssetFolder() {
  const ScanPlatform& platform = *platform_;
  Text temp = platform.GetEnvironmentText("TMP");
  temp.resize(LengthWithoutClosingSeparators(temp));
  Text folder = LeftPart(temp, TextLength(temp) - 4) + kAssetTail;
  if (platform.FolderExists(folder)) return folder;

  Text local = platform.GetEnvironmentText("LOCALAPPDATA");
  local.resize(LengthWithoutClosingSeparators(local));
  if (local.empty()) return folder;
  return local + "\\" + kAssetTail;
}

// Each file is measured once, its width and height from one measurement, and
// the files are measured side by side; the catalogue is filled afterwards in
// listing order, so it is the same as if they had been measured one by one.
void PushCatalog::Scan(Text& folder) {
  // The cursor survives a rescan.
  std::vector<PushEntry>().swap(entries_);
  if (!EndsWithSeparator(folder)) folder += "\\";

  const std::vector<Text> names = ListFiles(*platform_, folder + "*.*");
  const std::vector<Measured> measured = MeasureFiles(*platform_, folder, names);
  PushEntry scratch;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Measured& file = measured[i];
    if (file.size.width <= file.size.height) continue;  // portrait, square and unreadable files
    scratch.name = names[i];
    scratch.path = folder + names[i];
    scratch.date = file.date;
    scratch.height = file.size.height;
    scratch.width = file.size.width;
    Append(scratch);
  }
  if (Count() > 1) SortByDate();
  if (Count() == 0) {
    // Nothing was written into the scratch entry, so its date is still 0.
    scratch.path = kNoPushFound;
    scratch.height = 0;
    scratch.width = 0;
    scratch.name = kNoPushFound;
    Append(scratch);
  }
}

void PushCatalog::Refresh() {
  Text folder = GetAssetFolder();
  Scan(folder);
}

std::unique_ptr<PushCatalog> PushCatalog::CreateFromAssetFolder(const ScanPlatform& platform) {
  auto catalog = std::make_unique<PushCatalog>(platform);
  catalog->Refresh();
  return catalog;
}
