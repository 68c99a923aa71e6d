// The push catalogue: the landscape lock-screen pictures in date order, and a
// cursor over them.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "catalog/catalog_index.h"
#include "services/date.h"
#include "services/story.h"
#include "services/text.h"

class ScanPlatform;
class KeptWork;
struct ScanState;

// One picture found in the asset folder. Copies are deep (std::string values).
struct PushEntry {
  Text name;  // the file's own name as the listing returned it
  Text path;  // folder text ending in "\" followed by name
  std::int32_t height = 0;
  std::int32_t width = 0;
  DateValue date = 0.0;  // last-write time, local
  // What Windows tells of the picture, once it is known; nullptr for none.
  std::shared_ptr<const PictureStory> story;
  std::uint64_t size = 0;  // the file's size in bytes, as the listing gave it
};

class PushCatalog {
 public:
  // An empty catalogue, cursor 0: filled by Append (tests) or by Refresh,
  // which scans through platform. Without a platform a scan finds nothing.
  PushCatalog();
  explicit PushCatalog(const ScanPlatform& platform);
  virtual ~PushCatalog();

  // The operations in their slot order.
  virtual void Destroy();
  virtual std::unique_ptr<PushCatalog> Clone() const;
  virtual Text GetAssetFolder();
  virtual void Scan(Text& folder);
  virtual void SortByDate();
  virtual std::int32_t Count() const;
  virtual PushEntry Latest();
  virtual PushEntry First();
  virtual PushEntry Previous();
  virtual PushEntry Next();
  virtual void Refresh();

  // A new catalogue already filled from the lock-screen asset folder (and,
  // with withDesktopPictures, the desktop's Spotlight folders): the steps of
  // Refresh run once on the empty catalogue; with keptFolder, the pictures
  // kept there join. platform must outlive the catalogue and its clones.
  static std::unique_ptr<PushCatalog> CreateFromAssetFolder(const ScanPlatform& platform,
                                                            bool withDesktopPictures = false,
                                                            FileIndex* index = nullptr,
                                                            const Text& keptFolder = Text());

  // The index a scan consults: a listed file whose path, size and last-write
  // time it holds is not read again. nullptr (the default) for none. The
  // index must outlive the catalogue and its clones.
  FileIndex* index() const { return index_; }
  void set_index(FileIndex* index) { index_ = index; }
  // What the scans learned that the index does not hold yet: the files
  // measured anew, and the paths of files gone from the folders listed. The
  // catalogue gives them up; writing them is the caller's business.
  struct IndexChanges {
    std::vector<IndexedFile> files;
    std::vector<Text> gone;
  };
  IndexChanges TakeIndexChanges();

  // Whether a scan also takes the desktop's Spotlight pictures: those Windows
  // downloads and those it ships, measured, dated and ordered with the
  // lock-screen ones, each picture once. Off in a new catalogue; off, a scan
  // lists the lock-screen folder alone.
  bool with_desktop_pictures() const { return withDesktopPictures_; }
  void set_with_desktop_pictures(bool with) { withDesktopPictures_ = with; }

  // The fingerprints of the pictures the catalogue leaves out: those on the
  // index's unwanted list as the last scan read it, and those hidden since.
  // A scan leaves out every picture, of every source, whose fingerprint is
  // here or on the index's list.
  const std::set<std::uint64_t>& unwanted() const { return unwanted_; }
  // Leaves the picture of this fingerprint out from the next scan on, even
  // where the index could not record it.
  void Hide(std::uint64_t fingerprint) { unwanted_.insert(fingerprint); }
  // Forgets every fingerprint left out: the next scan takes the index's list
  // alone.
  void ForgetUnwanted() { unwanted_.clear(); }

  // Takes out the entry at the cursor and every entry whose path is in
  // paths, and puts the cursor on the entry that came before the one it was
  // on (the next older picture), from the oldest round to the newest as
  // Previous goes. A catalogue left empty holds the placeholder. The entry
  // at the cursor, after the position check.
  PushEntry DropCurrent(const std::vector<Text>& paths);
  // Takes out the entry of path and every entry whose path is in paths: as
  // DropCurrent where the entry of path is at the cursor, else the cursor
  // stays on the entry it is on. The entry at the cursor.
  PushEntry Drop(const Text& path, const std::vector<Text>& paths);

  // The folder whose pictures (at its top level, not in its folders) a scan
  // takes too, as the pictures kept before: measured, dated and ordered with
  // the others, dated by the date their names begin with where they have
  // one, and each left out where Windows still has the same bytes. The empty
  // text (the default) for none. A folder that cannot be listed adds
  // nothing.
  const Text& kept_folder() const { return keptFolder_; }
  void set_kept_folder(const Text& folder) { keptFolder_ = folder; }

  // Whether path is one of Windows' own picture folders or lies within one:
  // the lock-screen asset folder (as TMP and as the local application-data
  // folder find it) and the desktop's Spotlight folders, compared in the
  // long form of each. The program never writes a file into them nor
  // removes one: the folder picker refuses them, a delete recycles nothing
  // there, and a scan takes no kept pictures from them.
  bool IsWindowsFolder(const Text& path);

  // Whether a scan leaves the kept pictures the index does not hold yet to
  // be measured afterwards on a thread of their own (TakeKeptWork,
  // MeasureSomeKept), so that Windows' own pictures show first. Off in a new
  // catalogue: a scan then measures them with the others.
  bool kept_later() const { return keptLater_; }
  void set_kept_later(bool later) { keptLater_ = later; }
  // What the last scan left to measure; nullptr where nothing waits. Given
  // out once.
  std::shared_ptr<KeptWork> TakeKeptWork();
  // Takes in what the work has measured so far: the catalogue becomes what a
  // scan of everything measured so far makes, the cursor on the picture it
  // was on where that is still there, and the index learns them. Reads no
  // file. False where the catalogue was scanned again since the work was
  // given out (nothing changes then).
  bool JoinKept(KeptWork& work);

  // Appends a deep copy; the caller keeps its record.
  void Append(const PushEntry& entry);

  std::int32_t cursor() const { return cursor_; }
  void set_cursor(std::int32_t cursor) { cursor_ = cursor; }

  // A copy of the entry at 1-based position p, after the position check:
  // p < 1 is fatal with code 4, p > Count() with code 1.
  PushEntry EntryAt(std::int32_t position) const;

 protected:
  const PushEntry& CheckedEntry(std::int32_t position) const;
  // The entries from a scan's findings, oldest first; the placeholder where
  // there are none.
  void Fill(const ScanState& state, const std::vector<bool>& leftOut);
  // The files of these paths stay out while kept pictures join.
  void NoteDropped(const std::vector<Text>& paths);
  // The placeholder where no entry is left, as a scan that finds nothing
  // leaves it.
  void KeepPlaceholderIfEmpty();

  const ScanPlatform* platform_;
  std::vector<PushEntry> entries_;
  std::int32_t cursor_ = 0;
  bool withDesktopPictures_ = false;
  Text keptFolder_;
  bool keptLater_ = false;
  // The last scan's findings while kept pictures are pending, and their work.
  std::shared_ptr<ScanState> scan_;
  std::shared_ptr<KeptWork> keptWork_;
  FileIndex* index_ = nullptr;
  std::vector<IndexedFile> indexFiles_;
  std::vector<Text> indexGone_;
  std::set<std::uint64_t> unwanted_;
};

// On the thread that measures a scan's pending kept pictures: measures up to
// count more of them (and makes the fingerprints they need of the others);
// false once all are measured or the work is stopped, and then the work is
// finished.
bool MeasureSomeKept(KeptWork& work, std::size_t count);
// Asks the thread that measures to stop after the file it is on.
void StopKept(KeptWork& work);
// Whether the work is done: every file measured, or stopped.
bool KeptWorkFinished(KeptWork& work);

// The position check of the catalogue: fatal code 4 below 1, code 1 above count.
void CheckPosition(std::int32_t position, std::int32_t count);
