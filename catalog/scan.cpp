// Filling the catalogue from the lock-screen asset folder, and where the
// catalogue takes them, from the desktop's Spotlight folders.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "catalog/catalog_index.h"
#include "catalog/keep_pictures.h"
#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "services/picture/format.h"

namespace {

bool EndsWithSeparator(const Text& text) {
  return !text.empty() && LengthWithoutClosingSeparators(text) < text.size();
}

// Where a listed file was found.
enum class Source {
  LockScreen,  // the lock-screen asset folder
  Desktop,     // a desktop Spotlight folder
  Kept,        // the folder the pictures were kept in
};

// A file a directory search lists.
struct ListedFile {
  Text folder;  // ending in "\"
  Text name;
  std::uint64_t size = 0;
  std::uint64_t writeTime = 0;  // raw, as the listing gave it
  Source source = Source::LockScreen;
  // As the listing gave it; for a kept picture, the date its name begins
  // with where it has one.
  std::optional<DateValue> date = std::nullopt;
  Text path() const { return folder + name; }
  bool windows() const { return source != Source::Kept; }
};

// Appends the files of root (ending in "\") and of the folders below it down
// to maxDepth folders deep, each folder's files in its listing's order and
// before those of the folders in it. An item whose name code page 936 cannot
// spell is passed over, and a folder that cannot be listed adds nothing. The
// desktop's folders and the kept pictures' folder are searched for links,
// which are not followed (a junction may lead back up, or anywhere), and
// their files keep the dates the listing gives, a kept picture the date its
// name begins with before that; the lock-screen folder's files are dated once
// measured.
void ListFiles(const ScanPlatform& platform, const Text& root, int maxDepth, Source source,
               std::vector<ListedFile>* files) {
  const bool desktop = source != Source::LockScreen;
  std::deque<std::pair<Text, int>> folders{{root, 0}};
  while (!folders.empty()) {
    const auto [folder, depth] = std::move(folders.front());
    folders.pop_front();
    ListedItem item;
    const Text pattern = folder + "*.*";
    std::unique_ptr<DirectorySearch> search =
        desktop ? platform.FindFirstSpelled(pattern, &item) : platform.FindFirst(pattern, &item);
    if (!search) continue;
    do {
      if (!item.spelled || item.name.empty() || (desktop && item.isLink)) continue;
      if (!item.isDirectory) {
        std::optional<DateValue> date = desktop ? item.date : std::nullopt;
        if (source == Source::Kept) {
          if (const std::optional<DateValue> named = KeptNameDate(item.name)) date = named;
        }
        files->push_back({folder, item.name, item.size, item.writeTime, source, date});
      } else if (depth < maxDepth && item.name != "." && item.name != "..") {
        folders.emplace_back(folder + item.name + "\\", depth + 1);
      }
    } while (search->Next(&item));
  }
}

// The folder text with one closing backslash; the empty text stays empty.
Text ClosedFolder(const Text& folder) {
  if (folder.empty()) return folder;
  Text closed = folder;
  closed.resize(LengthWithoutClosingSeparators(closed));
  return closed + "\\";
}

// The files of the desktop's Spotlight folders the platform knows; the
// folders listed go to roots.
void ListAllDesktopFiles(const ScanPlatform& platform, std::vector<ListedFile>* files,
                         std::vector<Text>* roots) {
  const Text local = ClosedFolder(platform.LocalAppDataFolder());
  if (!local.empty()) {
    roots->push_back(local + kIrisServiceTail + "\\");
    ListFiles(platform, roots->back(), kIrisServiceDepth, Source::Desktop, files);
  }
  const Text windows = ClosedFolder(platform.WindowsFolder());
  if (!windows.empty()) {
    roots->push_back(windows + kShippedSpotlightTail + "\\");
    ListFiles(platform, roots->back(), 0, Source::Desktop, files);
  }
}

// What the scan learns of one listed file.
struct Measured {
  PictureSize size;
  DateValue date = 0.0;  // landscape pictures only
  PictureFormat format = PictureFormat::None;
  // Taken from the index rather than measured.
  bool fromIndex = false;
  // Made by this scan, or taken from the index.
  std::optional<std::uint64_t> fingerprint;
  bool fingerprintMade = false;
};

// What the index holds of listed files that are unchanged since, by path.
using KnownFiles = std::map<Text, IndexedFile>;

// The index's record of file, where it is the same file still: the same
// path, size and last-write time. A listing without the time is never
// matched.
const IndexedFile* Unchanged(const KnownFiles& known, const ListedFile& file) {
  if (file.writeTime == 0) return nullptr;
  const auto found = known.find(file.path());
  if (found == known.end()) return nullptr;
  const IndexedFile& record = found->second;
  return record.size == file.size && record.writeTime == file.writeTime ? &record : nullptr;
}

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
                          std::uint64_t listedSize, PictureFormat* format,
                          std::optional<std::uint64_t>* fingerprint) {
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
  *format = DetectPictureFormat(file->bytes());
  if (fingerprint != nullptr) *fingerprint = FingerprintOfBytes(file->bytes());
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
// A file still pending is left as it is, measured later.
std::vector<Measured> MeasureFiles(const ScanPlatform& platform,
                                   const std::vector<ListedFile>& files, const KnownFiles& known,
                                   const std::vector<bool>& pending, bool withFingerprints) {
  std::vector<Measured> results(files.size());
  MeasuringBudget budget(kMeasuringBudget);
  std::atomic<std::size_t> nextFile{0};
  const auto work = [&] {
    for (std::size_t i = nextFile.fetch_add(1); i < files.size(); i = nextFile.fetch_add(1)) {
      if (pending[i]) continue;
      const Text path = files[i].path();
      Measured& result = results[i];
      if (const IndexedFile* record = Unchanged(known, files[i])) {
        result.size = {record->width, record->height};
        result.format = static_cast<PictureFormat>(record->format);
        result.fingerprint = record->fingerprint;
        result.fromIndex = true;
      } else {
        result.size =
            MeasureWithin(budget, platform, path, files[i].size, &result.format,
                          withFingerprints || !files[i].windows() ? &result.fingerprint : nullptr);
        result.fingerprintMade = result.fingerprint.has_value();
      }
      if (result.size.width > result.size.height)
        result.date = files[i].date ? *files[i].date : platform.GetFileDate(path);
    }
  };

  const std::size_t wanted = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(platform.MeasuringThreads(), 1)), files.size());
  std::vector<std::thread> helpers;
  for (std::size_t n = 1; n < wanted; ++n) {
    try {
      // A helper gives back what it kept for reading before it ends: not
      // every runtime frees a thread's own memory before join returns.
      helpers.emplace_back([&work, &platform] {
        work();
        platform.ReadingDone();
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return results;
}

bool IsLandscape(const Measured& file) { return file.size.width > file.size.height; }

// Leaves out the desktop pictures that are another of Windows' pictures
// found again, byte for byte: a lock-screen picture stays as it is, and of
// desktop pictures alone the newest stays (the first listed among equal
// dates). Only files of the same listed size, one of them a desktop picture,
// are read again: first for their fingerprints, then those with equal ones
// compared byte for byte. Kept pictures are no part of it (LeaveOutKeptCopies).
void LeaveOutDesktopCopies(const ScanPlatform& platform, const std::vector<ListedFile>& files,
                           std::vector<Measured>& measured, std::vector<bool>* leftOut) {
  std::map<std::uint64_t, std::vector<std::size_t>> bySize;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].windows() && IsLandscape(measured[i])) bySize[files[i].size].push_back(i);
  }
  for (const auto& [size, sameSize] : bySize) {
    const bool anyDesktop = std::any_of(sameSize.begin(), sameSize.end(), [&](std::size_t i) {
      return files[i].source == Source::Desktop;
    });
    if (sameSize.size() < 2 || !anyDesktop) continue;
    std::map<std::uint64_t, std::vector<std::size_t>> byFingerprint;
    for (const std::size_t i : sameSize) {
      Measured& file = measured[i];
      if (!file.fingerprint) {
        file.fingerprint = platform.Fingerprint(files[i].path());
        file.fingerprintMade = file.fingerprint.has_value();
      }
      if (file.fingerprint) byFingerprint[*file.fingerprint].push_back(i);
    }
    for (const auto& [fingerprint, group] : byFingerprint) {
      if (group.size() < 2) continue;
      // Sorted into sets of equal bytes, each led by its first file.
      std::vector<std::vector<std::size_t>> copies;
      for (const std::size_t i : group) {
        auto same = std::find_if(copies.begin(), copies.end(), [&](const auto& set) {
          return platform.SameBytes(files[set.front()].path(), files[i].path());
        });
        if (same == copies.end()) {
          copies.push_back({i});
        } else {
          same->push_back(i);
        }
      }
      for (const std::vector<std::size_t>& same : copies) {
        std::size_t kept = same.front();
        bool lockScreen = false;
        for (const std::size_t i : same) {
          if (files[i].source == Source::LockScreen) {
            lockScreen = true;
          } else if (files[kept].source == Source::Desktop &&
                     DateSortKey(measured[i].date) > DateSortKey(measured[kept].date)) {
            kept = i;
          }
        }
        for (const std::size_t i : same) {
          if (files[i].source == Source::Desktop && (lockScreen || i != kept)) (*leftOut)[i] = true;
        }
      }
    }
  }
}

// Leaves out the pictures whose fingerprints are on the unwanted list, from
// every source. A file without a fingerprint yet is read for one where
// mayRead allows; files still pending count as none.
void LeaveOutUnwanted(const ScanPlatform& platform, const std::vector<ListedFile>& files,
                      const std::set<std::uint64_t>& unwanted, std::vector<Measured>& measured,
                      const std::vector<bool>& pending, bool mayRead, std::vector<bool>* leftOut) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    Measured& file = measured[i];
    if (pending[i] || !IsLandscape(file) || (*leftOut)[i]) continue;
    if (!file.fingerprint && mayRead) {
      file.fingerprint = platform.Fingerprint(files[i].path());
      file.fingerprintMade = file.fingerprint.has_value();
    }
    if (file.fingerprint && unwanted.count(*file.fingerprint) != 0) (*leftOut)[i] = true;
  }
}

// Leaves out the kept pictures that are another picture found again: where
// Windows still has it (whether that copy is shown or is itself another's
// copy), and of kept pictures alone all but the newest (the first listed
// among equal dates). A kept picture is taken to be the same as another by
// its size and its 64-bit fingerprint alone, which the index keeps: a start
// with a warm index reads none of the collection. Fingerprints missing are
// made where mayRead allows, else the file counts as a picture of its own;
// files still pending count as none.
void LeaveOutKeptCopies(const ScanPlatform& platform, const std::vector<ListedFile>& files,
                        std::vector<Measured>& measured, const std::vector<bool>& pending,
                        bool mayRead, std::vector<bool>* leftOut) {
  std::map<std::uint64_t, std::vector<std::size_t>> bySize;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!pending[i] && IsLandscape(measured[i])) bySize[files[i].size].push_back(i);
  }
  for (const auto& [size, sameSize] : bySize) {
    const bool anyKept = std::any_of(sameSize.begin(), sameSize.end(),
                                     [&](std::size_t i) { return !files[i].windows(); });
    if (sameSize.size() < 2 || !anyKept) continue;
    std::map<std::uint64_t, std::vector<std::size_t>> byFingerprint;
    for (const std::size_t i : sameSize) {
      Measured& file = measured[i];
      if (!file.fingerprint && mayRead) {
        file.fingerprint = platform.Fingerprint(files[i].path());
        file.fingerprintMade = file.fingerprint.has_value();
      }
      if (file.fingerprint) byFingerprint[*file.fingerprint].push_back(i);
    }
    for (const auto& [fingerprint, group] : byFingerprint) {
      std::vector<std::size_t> kept;
      bool windows = false;
      for (const std::size_t i : group) {
        if (files[i].windows()) {
          windows = true;
        } else {
          kept.push_back(i);
        }
      }
      if (kept.empty() || (kept.size() < 2 && !windows)) continue;
      std::size_t stays = files.size();
      if (!windows) {
        stays = kept.front();
        for (const std::size_t i : kept) {
          if (DateSortKey(measured[i].date) > DateSortKey(measured[stays].date)) stays = i;
        }
      }
      for (const std::size_t i : kept) {
        if (i != stays) (*leftOut)[i] = true;
      }
    }
  }
}

// What the index is to hold of a file.
IndexedFile IndexRecord(const ListedFile& listed, const Measured& file) {
  IndexedFile record;
  record.path = listed.path();
  record.size = listed.size;
  record.writeTime = listed.writeTime;
  record.width = file.size.width;
  record.height = file.size.height;
  record.format = static_cast<int>(file.format);
  record.showable = file.size.width > 0 && file.size.height > 0;
  record.fingerprint = file.fingerprint;
  return record;
}

// Files measured anew, or whose fingerprint was made, go to the index; so do
// the paths it holds that the listing no longer has, from the folders listed
// (roots): the lock-screen folder always, the desktop's folders and the kept
// pictures' folder where they were listed. What the index holds of a folder
// not listed this time stays for the scan that lists it again.
void NoteIndexChanges(const std::vector<Text>& roots, const std::vector<ListedFile>& files,
                      const std::vector<Measured>& measured, const std::vector<bool>& pending,
                      KnownFiles& known, std::vector<IndexedFile>* changed,
                      std::vector<Text>* gone) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Measured& file = measured[i];
    if (pending[i] || files[i].writeTime == 0 || (file.fromIndex && !file.fingerprintMade))
      continue;
    changed->push_back(IndexRecord(files[i], file));
  }
  for (const ListedFile& file : files) known.erase(file.path());
  for (const auto& entry : known) {
    const Text& path = entry.first;
    const bool listed = std::any_of(roots.begin(), roots.end(), [&](const Text& root) {
      return path.compare(0, root.size(), root) == 0;
    });
    if (listed) gone->push_back(path);
  }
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

std::optional<std::uint64_t> ScanPlatform::Fingerprint(const Text& path) const {
  const std::unique_ptr<PictureFile> file = ReadPictureFile(path);
  return FingerprintOfBytes(file->bytes());
}

// Eight bytes at a time, each word mixed in by a multiplication: fast, and
// only ever a first sieve before Windows' own files are compared.
std::optional<std::uint64_t> FingerprintOfBytes(Bytes bytes) {
  if (bytes.empty()) return std::nullopt;
  std::uint64_t hash = 0x9E3779B97F4A7C15u ^ bytes.size();
  std::size_t i = 0;
  const auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 32;
  };
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    for (int b = 7; b >= 0; --b) word = word << 8 | bytes[i + static_cast<std::size_t>(b)];
    mix(word);
  }
  std::uint64_t last = 0;
  for (std::size_t b = bytes.size(); b > i; --b) last = last << 8 | bytes[b - 1];
  mix(last);
  return hash;
}

bool ScanPlatform::SameBytes(const Text& a, const Text& b) const {
  const std::unique_ptr<PictureFile> first = ReadPictureFile(a);
  const Bytes bytes = first->bytes();
  if (bytes.empty()) return false;
  const std::unique_ptr<PictureFile> second = ReadPictureFile(b);
  const Bytes others = second->bytes();
  return std::equal(bytes.begin(), bytes.end(), others.begin(), others.end());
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

bool IsWithinFolder(const Text& path, const Text& folder) {
  const Text within = path.substr(0, LengthWithoutClosingSeparators(path));
  const Text root = folder.substr(0, LengthWithoutClosingSeparators(folder));
  if (root.empty() || within.size() < root.size()) return false;
  // The root ends with a whole character, so a path that begins with it
  // begins a character of its own where the root ends: a backslash there is
  // one, never a trail byte.
  if (!SameFileName(within.substr(0, root.size()), root)) return false;
  return within.size() == root.size() || within[root.size()] == '\\';
}

bool PushCatalog::IsWindowsFolder(const Text& path) {
  const ScanPlatform& platform = *platform_;
  std::vector<Text> folders{GetAssetFolder()};
  Text local = platform.GetEnvironmentText("LOCALAPPDATA");
  local.resize(LengthWithoutClosingSeparators(local));
  if (!local.empty()) folders.push_back(local + "\\" + kAssetTail);
  const Text known = ClosedFolder(platform.LocalAppDataFolder());
  if (!known.empty()) {
    folders.push_back(known + kAssetTail);
    folders.push_back(known + kIrisServiceTail);
  }
  const Text windows = ClosedFolder(platform.WindowsFolder());
  if (!windows.empty()) folders.push_back(windows + kShippedSpotlightTail);
  const Text longPath = platform.LongPath(path);
  return std::any_of(folders.begin(), folders.end(), [&](const Text& folder) {
    return IsWithinFolder(path, folder) || IsWithinFolder(longPath, platform.LongPath(folder));
  });
}

// What a scan found, kept while kept pictures wait to be measured: the
// listing, what is known of each file, which files are still pending, and
// which desktop pictures are copies of Windows' other pictures (that never
// changes while kept pictures join).
struct ScanState {
  std::uint64_t generation = 0;
  std::vector<ListedFile> files;
  std::vector<Measured> measured;
  std::vector<bool> pending;
  std::vector<bool> desktopCopies;
  // The files whose entries were taken out since (a picture deleted, and
  // its kept copies): they stay out while the kept pictures join.
  std::vector<bool> dropped;
  bool beyondLockScreen = false;
  bool anyKept = false;
};

// The kept pictures a scan left pending, measured one after another on a
// thread of their own (MeasureSomeKept); what is measured waits in `ready`
// for the catalogue to take it in (JoinKept).
class KeptWork {
 public:
  struct Ready {
    std::size_t at = 0;  // the file's place in the scan's listing
    Measured measured;
    bool fingerprintOnly = false;  // only the fingerprint of a file measured before
  };

  const ScanPlatform* platform = nullptr;
  std::uint64_t generation = 0;
  std::vector<std::pair<std::size_t, ListedFile>> files;
  // Pictures measured before whose fingerprint a kept picture of the same
  // size needs, by size.
  std::multimap<std::uint64_t, std::pair<std::size_t, Text>> unfingerprinted;
  std::size_t next = 0;  // the measuring thread's own
  std::atomic<bool> stopped{false};
  std::atomic<bool> finished{false};
  std::mutex lock;
  std::vector<Ready> ready;
};

namespace {

std::atomic<std::uint64_t> g_scans{0};

// Which files are left out: desktop pictures that are copies (as the scan
// found them), kept pictures that are, and the pictures the user deleted.
std::vector<bool> LeftOut(const ScanPlatform& platform, ScanState& state,
                          const std::set<std::uint64_t>& unwanted, bool mayRead) {
  std::vector<bool> leftOut = state.desktopCopies;
  for (std::size_t i = 0; i < state.dropped.size(); ++i) {
    if (state.dropped[i]) leftOut[i] = true;
  }
  if (state.anyKept) {
    LeaveOutKeptCopies(platform, state.files, state.measured, state.pending, mayRead, &leftOut);
  }
  // A file the scan measured without its fingerprint (no picture was unwanted
  // then) is read for it once one is, by a scan: rarely, and each file once.
  // Joining reads none: a picture deleted since the scan is dropped by its
  // path, and the kept pictures joining come with their fingerprints.
  if (!unwanted.empty()) {
    LeaveOutUnwanted(platform, state.files, unwanted, state.measured, state.pending, mayRead,
                     &leftOut);
  }
  return leftOut;
}

}  // namespace

void PushCatalog::Fill(const ScanState& state, const std::vector<bool>& leftOut) {
  std::vector<PushEntry>().swap(entries_);
  PushEntry scratch;
  for (std::size_t i = 0; i < state.files.size(); ++i) {
    const Measured& file = state.measured[i];
    // Portrait, square and unreadable files, and those still pending.
    if (state.pending[i] || !IsLandscape(file) || leftOut[i]) continue;
    scratch.name = state.files[i].name;
    scratch.path = state.files[i].path();
    scratch.date = file.date;
    scratch.height = file.size.height;
    scratch.width = file.size.width;
    scratch.size = state.files[i].size;
    Append(scratch);
  }
  // Thousands of desktop or kept pictures would keep the bubble sort busy
  // for long: a stable sort by the same key puts them in the order it gives,
  // and it then ends after one pass.
  if (state.beyondLockScreen) {
    std::stable_sort(entries_.begin(), entries_.end(), [](const PushEntry& a, const PushEntry& b) {
      return DateSortKey(a.date) < DateSortKey(b.date);
    });
  }
  if (Count() > 1) SortByDate();
  if (Count() == 0) {
    // Nothing was written into the scratch entry, so its date is still 0.
    scratch.path = kNoPushFound;
    scratch.height = 0;
    scratch.width = 0;
    scratch.size = 0;
    scratch.name = kNoPushFound;
    Append(scratch);
  }
}

// Each file is measured once, its width and height from one measurement, and
// the files are measured side by side; the catalogue is filled afterwards in
// listing order, so it is the same as if they had been measured one by one.
// The desktop's Spotlight pictures and the kept pictures, where the catalogue
// takes them, are listed after the lock-screen folder and go through the
// same measurement and the same order.
void PushCatalog::Scan(Text& folder) {
  // The cursor survives a rescan.
  std::vector<PushEntry>().swap(entries_);
  scan_.reset();
  keptWork_.reset();
  if (!EndsWithSeparator(folder)) folder += "\\";

  auto state = std::make_shared<ScanState>();
  state->generation = ++g_scans;
  std::vector<ListedFile>& files = state->files;
  std::vector<Text> roots{folder};
  ListFiles(*platform_, folder, 0, Source::LockScreen, &files);
  if (withDesktopPictures_) ListAllDesktopFiles(*platform_, &files, &roots);
  // A kept folder that is Windows' own (chosen before the picker refused
  // them) holds Windows' pictures, not the collection.
  const Text kept =
      keptFolder_.empty() || IsWindowsFolder(keptFolder_) ? Text() : ClosedFolder(keptFolder_);
  if (!kept.empty()) {
    roots.push_back(kept);
    ListFiles(*platform_, kept, 0, Source::Kept, &files);
  }
  state->beyondLockScreen = withDesktopPictures_ || !kept.empty();
  state->anyKept = !kept.empty();
  KnownFiles known;
  if (index_ != nullptr) {
    if (std::optional<std::vector<IndexedFile>> records = index_->Load()) {
      for (IndexedFile& record : *records) {
        Text path = record.path;
        known.emplace(std::move(path), std::move(record));
      }
    }
    if (const std::optional<std::vector<std::uint64_t>> listed = index_->Unwanted())
      unwanted_.insert(listed->begin(), listed->end());
  }
  // Kept pictures the index does not hold wait, where the catalogue lets
  // them, for a thread of their own.
  state->pending.assign(files.size(), false);
  bool anyPending = false;
  if (keptLater_) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      state->pending[i] = !files[i].windows() && Unchanged(known, files[i]) == nullptr;
      anyPending = anyPending || state->pending[i];
    }
  }
  // Where pictures are to be left out by their fingerprints, each file read
  // to be measured gets its fingerprint from the same bytes.
  state->measured = MeasureFiles(*platform_, files, known, state->pending, !unwanted_.empty());
  state->desktopCopies.assign(files.size(), false);
  state->dropped.assign(files.size(), false);
  if (withDesktopPictures_)
    LeaveOutDesktopCopies(*platform_, files, state->measured, &state->desktopCopies);
  const std::vector<bool> leftOut = LeftOut(*platform_, *state, unwanted_, true);
  if (index_ != nullptr) {
    NoteIndexChanges(roots, files, state->measured, state->pending, known, &indexFiles_,
                     &indexGone_);
  }
  platform_->ReadingDone();
  Fill(*state, leftOut);
  if (!anyPending) return;

  auto work = std::make_shared<KeptWork>();
  work->platform = platform_;
  work->generation = state->generation;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (state->pending[i]) {
      work->files.emplace_back(i, files[i]);
    } else if (IsLandscape(state->measured[i]) && !state->measured[i].fingerprint) {
      work->unfingerprinted.emplace(files[i].size, std::make_pair(i, files[i].path()));
    }
  }
  scan_ = std::move(state);
  keptWork_ = std::move(work);
}

std::shared_ptr<KeptWork> PushCatalog::TakeKeptWork() { return std::move(keptWork_); }

void PushCatalog::NoteDropped(const std::vector<Text>& paths) {
  if (!scan_) return;
  ScanState& state = *scan_;
  for (std::size_t i = 0; i < state.files.size(); ++i) {
    if (std::find(paths.begin(), paths.end(), state.files[i].path()) != paths.end())
      state.dropped[i] = true;
  }
}

bool PushCatalog::JoinKept(KeptWork& work) {
  if (!scan_ || work.generation != scan_->generation) return false;
  std::vector<KeptWork::Ready> ready;
  bool finished = false;
  {
    std::lock_guard<std::mutex> hold(work.lock);
    ready.swap(work.ready);
    finished = work.finished;
  }
  ScanState& state = *scan_;
  for (KeptWork::Ready& item : ready) {
    Measured& file = state.measured[item.at];
    if (item.fingerprintOnly) {
      if (file.fingerprint) continue;
      file.fingerprint = item.measured.fingerprint;
      file.fingerprintMade = true;
    } else {
      file = std::move(item.measured);
      state.pending[item.at] = false;
    }
    const ListedFile& listed = state.files[item.at];
    if (index_ != nullptr && listed.writeTime != 0)
      indexFiles_.push_back(IndexRecord(listed, file));
  }
  // The picture on show stays the one the cursor is on.
  const Text shown = cursor_ >= 1 && cursor_ <= Count() ? EntryAt(cursor_).path : Text();
  Fill(state, LeftOut(*platform_, state, unwanted_, false));
  for (std::int32_t position = 1; position <= Count(); ++position) {
    if (!shown.empty() && CheckedEntry(position).path == shown) cursor_ = position;
  }
  if (finished) scan_.reset();
  return true;
}

bool MeasureSomeKept(KeptWork& work, std::size_t count) {
  const ScanPlatform& platform = *work.platform;
  std::vector<KeptWork::Ready> measured;
  for (std::size_t n = 0; n < count && work.next < work.files.size() && !work.stopped; ++n) {
    const auto& [at, listed] = work.files[work.next++];
    const Text path = listed.path();
    KeptWork::Ready item;
    item.at = at;
    Measured& file = item.measured;
    {
      const std::unique_ptr<PictureFile> read = platform.ReadPictureFile(path);
      const Bytes bytes = read->bytes();
      file.format = DetectPictureFormat(bytes);
      file.size = read->Measure();
      if (IsLandscape(file)) {
        file.date = listed.date ? *listed.date : platform.GetFileDate(path);
        file.fingerprint = bytes.empty() ? platform.Fingerprint(path) : FingerprintOfBytes(bytes);
        file.fingerprintMade = file.fingerprint.has_value();
      }
    }
    const bool landscape = IsLandscape(file);
    measured.push_back(std::move(item));
    if (!landscape) continue;
    // The pictures of the same size measured before need their fingerprints
    // now, to tell whether this one is theirs again.
    const auto [from, to] = work.unfingerprinted.equal_range(listed.size);
    for (auto other = from; other != to; ++other) {
      KeptWork::Ready fingerprint;
      fingerprint.at = other->second.first;
      fingerprint.fingerprintOnly = true;
      fingerprint.measured.fingerprint = platform.Fingerprint(other->second.second);
      if (fingerprint.measured.fingerprint) measured.push_back(std::move(fingerprint));
    }
    work.unfingerprinted.erase(from, to);
  }
  const bool more = work.next < work.files.size() && !work.stopped;
  {
    std::lock_guard<std::mutex> hold(work.lock);
    for (KeptWork::Ready& item : measured) work.ready.push_back(std::move(item));
    if (!more) work.finished = true;
  }
  if (!more) platform.ReadingDone();
  return more;
}

void StopKept(KeptWork& work) { work.stopped = true; }

bool KeptWorkFinished(KeptWork& work) { return work.finished; }

PushCatalog::IndexChanges PushCatalog::TakeIndexChanges() {
  IndexChanges changes{std::move(indexFiles_), std::move(indexGone_)};
  indexFiles_.clear();
  indexGone_.clear();
  return changes;
}

void PushCatalog::Refresh() {
  Text folder = GetAssetFolder();
  Scan(folder);
}

std::unique_ptr<PushCatalog> PushCatalog::CreateFromAssetFolder(const ScanPlatform& platform,
                                                                bool withDesktopPictures,
                                                                FileIndex* index,
                                                                const Text& keptFolder) {
  auto catalog = std::make_unique<PushCatalog>(platform);
  catalog->set_with_desktop_pictures(withDesktopPictures);
  catalog->set_index(index);
  catalog->set_kept_folder(keptFolder);
  catalog->Refresh();
  return catalog;
}
