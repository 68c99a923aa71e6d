// Filling the catalogue from the lock-screen asset folder.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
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

// A file a directory search lists.
struct ListedFile {
  Text name;
  std::uint64_t size = 0;
};

// Every file a directory search over pattern lists, in its order; folders
// are passed over. The search is ended before this returns.
std::vector<ListedFile> ListFiles(const ScanPlatform& platform, const Text& pattern) {
  std::vector<ListedFile> files;
  ListedItem item;
  std::unique_ptr<DirectorySearch> search = platform.FindFirst(pattern, &item);
  if (!search) return files;
  do {
    if (!item.isDirectory) files.push_back({item.name, item.size});
  } while (search->Next(&item));
  return files;
}

// What the scan learns of one listed file.
struct Measured {
  PictureSize size;
  DateValue date = 0.0;  // landscape pictures only
};

// The bytes the workers hold, counted against kMeasuringBudget. A request is
// granted in the order asked, as soon as it fits beside what is held, or
// when nothing is held at all: a request larger than the budget then has it
// to itself until it is given back.
class MeasuringBudget {
 public:
  explicit MeasuringBudget(std::uint64_t limit) : limit_(limit) {}

  // Waits for its turn and for room, then holds bytes.
  void Take(std::uint64_t bytes) {
    std::unique_lock<std::mutex> hold(lock_);
    const std::uint64_t ticket = nextTicket_++;
    room_.wait(hold, [&] { return ticket == serving_ && Fits(bytes, 0, 0); });
    ++serving_;
    held_ += bytes;
    ++holders_;
    room_.notify_all();  // the next in line may fit as well
  }

  // A holder of `from` bytes holds `to` instead, where that needs no wait:
  // less always, more where it fits beside the others or it is alone.
  bool Resize(std::uint64_t from, std::uint64_t to) {
    std::lock_guard<std::mutex> hold(lock_);
    if (to > from && !Fits(to, from, 1)) return false;
    held_ = held_ - from + to;
    if (to < from) room_.notify_all();
    return true;
  }

  void Give(std::uint64_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    held_ -= bytes;
    --holders_;
    room_.notify_all();
  }

 private:
  // Whether bytes fit beside what the others hold, the asker holding `own`
  // of it in `ownHolders` holdings.
  bool Fits(std::uint64_t bytes, std::uint64_t own, int ownHolders) const {
    return holders_ == ownHolders || held_ - own + bytes <= limit_;
  }

  const std::uint64_t limit_;
  std::mutex lock_;
  std::condition_variable room_;
  std::uint64_t held_ = 0;
  int holders_ = 0;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
};

// Measures one file within the budget: room for the file as listed while it
// is read, then for the file as read and what measuring it takes by its
// header. Where that does not fit beside the others, the file is let go and
// read again once there is room for all of it, so that no worker ever waits
// while it holds anything.
PictureSize MeasureWithin(MeasuringBudget& budget, const ScanPlatform& platform, const Text& path,
                          std::uint64_t listedSize) {
  std::uint64_t held = listedSize;
  budget.Take(held);
  std::unique_ptr<PictureFile> file = platform.ReadPictureFile(path);
  for (;;) {
    const Bytes bytes = file->bytes();
    const std::uint64_t needed = bytes.size() + MeasuringMemory(bytes);
    if (budget.Resize(held, needed)) {
      held = needed;
      break;
    }
    file.reset();
    budget.Give(held);
    held = needed;
    budget.Take(held);
    file = platform.ReadPictureFile(path);
  }
  const PictureSize size = file->Measure();
  file.reset();
  budget.Give(held);
  return size;
}

// Measures each file, and dates each landscape picture once it is measured,
// on up to platform.MeasuringThreads() threads, the caller's among them,
// within kMeasuringBudget. Results land at their file's place in the
// listing, whichever thread took it; a thread that cannot be started leaves
// its share to the others.
std::vector<Measured> MeasureFiles(const ScanPlatform& platform, const Text& folder,
                                   const std::vector<ListedFile>& files) {
  std::vector<Measured> results(files.size());
  MeasuringBudget budget(kMeasuringBudget);
  std::atomic<std::size_t> nextFile{0};
  const auto work = [&] {
    for (std::size_t i = nextFile.fetch_add(1); i < files.size(); i = nextFile.fetch_add(1)) {
      const Text path = folder + files[i].name;
      Measured& result = results[i];
      result.size = MeasureWithin(budget, platform, path, files[i].size);
      if (result.size.width > result.size.height) result.date = platform.GetFileDate(path);
    }
  };

  const std::size_t wanted = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(platform.MeasuringThreads(), 1)), files.size());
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

// A file that is not read ahead: measured by path.
class UnreadFile final : public PictureFile {
 public:
  UnreadFile(const ScanPlatform& platform, Text path)
      : platform_(platform), path_(std::move(path)) {}
  Bytes bytes() const override { return {}; }
  PictureSize Measure() const override { return platform_.MeasurePicture(path_); }

 private:
  const ScanPlatform& platform_;
  const Text path_;
};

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

std::unique_ptr<PictureFile> ScanPlatform::ReadPictureFile(const Text& path) const {
  return std::make_unique<UnreadFile>(*this, path);
}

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

  const std::vector<ListedFile> files = ListFiles(*platform_, folder + "*.*");
  const std::vector<Measured> measured = MeasureFiles(*platform_, folder, files);
  PushEntry scratch;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Measured& file = measured[i];
    if (file.size.width <= file.size.height) continue;  // portrait, square and unreadable files
    scratch.name = files[i].name;
    scratch.path = folder + files[i].name;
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
