// The collection: the pictures kept in a folder of the user's, the keeps
// that add to it (at start and through 保存全部图片…), the kept pictures
// joining the catalogue, deleting a picture and restoring the deleted ones,
// and the set of deleted pictures all of them ask. It owns the threads they
// run on and the order between them:
//
// - a delete puts the picture in the unwanted set before its copies are
//   looked for, and a keep under way asks the set just before each write and
//   once more after it, so that no copy of a deleted picture is left behind;
// - a scan stops the kept pictures joining first, and what a delete took out
//   stays out while they join;
// - the index's writes (what a scan learned, the unwanted list) go to the
//   index's own writer, in the order they are given, and a scan reads what
//   was written before it.
//
// The window calls it, and learns through its notices (called on the
// collection's threads, or on the index's writer) that work is done; it
// never waits for a keep, and waits for the measuring only to stop it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "catalog/keep_pictures.h"
#include "catalog/push_catalog.h"
#include "catalog/serial_worker.h"
#include "catalog/unwanted_set.h"
#include "services/picture/readers.h"
#include "services/text.h"

// What the collection asks of the system. The program hands in the Windows
// one (collection_seam.h); a test hands in its own.
class CollectionPlatform {
 public:
  virtual ~CollectionPlatform() = default;
  // Keeps the pictures in folder as 保存全部图片… keeps them, named after the
  // stories the sources tell of assetFolder's pictures (and, with desktop,
  // of the desktop's Spotlight), read first. Called on the keeper's thread.
  virtual KeepReport Keep(const PushCatalog& pictures, const Text& folder, const Text& assetFolder,
                          bool desktop, const KeepWatch& watch) const = 0;
  // The files at the top level of folder that hold exactly these bytes.
  virtual std::vector<Text> KeptCopies(const Text& folder, Bytes bytes) const = 0;
};

// What the catalogue learned that its index does not hold yet, given to the
// index's writer. Nothing without an index.
void WriteIndexChanges(PushCatalog& catalog);

class Collection {
 public:
  // Called when work is done, on the thread that did it: the window posts
  // itself a message, and takes what is done when the message comes.
  struct Notices {
    std::function<void()> kept;      // a keep: TakeKept
    std::function<void()> measured;  // a batch of kept pictures: TakeMeasured
    std::function<void()> written;   // a write of the unwanted list: TakeWritten
  };

  // The platform must outlive the collection.
  explicit Collection(const CollectionPlatform& platform);
  // Stops a keep under way between two pictures and the measuring after the
  // file it is on, and waits for those only.
  ~Collection();
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;

  // Before any work is given.
  void set_notices(Notices notices);

  // --- Keeping. At start, Windows' own pictures (those of the catalogue's
  // kept folder left out) and nothing while another keep is under way; all
  // the catalogue's pictures for 保存全部图片…, after a keep under way. The
  // pictures are those of the catalogue now, and the stories are read on
  // the keeper's thread. False where nothing is kept: a folder of Windows'
  // own, or a keep at start while one is under way.
  enum class KeepKind { AtStart, AllPictures };
  bool Keep(PushCatalog& catalog, const Text& folder, KeepKind kind);
  // Whether a keep is queued or under way.
  bool keeping() const { return keeper_.busy(); }
  struct KeepDone {
    KeepKind kind = KeepKind::AtStart;
    Text folder;
    KeepReport report;
  };
  // The keeps done since the last call, in the order they were done.
  std::vector<KeepDone> TakeKept();

  // --- Joining. Measures the kept pictures the catalogue's last scan left
  // for later, one batch after another on a thread of the collection's; a
  // work under way for an earlier scan is stopped first.
  void Join(PushCatalog& catalog);
  bool joining() const { return joining_ != nullptr; }
  // Takes in what was measured: true where the catalogue changed. Once all
  // have joined, the index learns them.
  bool TakeMeasured(PushCatalog& catalog);
  // Stops the measuring after the file it is on, and drops what it measured.
  void StopJoining();
  // Stops the measuring after the file it is on and keeps what it measured:
  // the catalogue and the index take it in, so that the next start measures
  // only the rest.
  void FinishJoining(PushCatalog& catalog);

  // --- Scanning. The catalogue scanned again, once the measuring is
  // stopped; the unwanted set takes in the index's list as the scan read it.
  void Rescan(PushCatalog& catalog);

  // --- Deleting. The files at the top level of folder that hold these
  // bytes: none in a folder of Windows' own.
  std::vector<Text> CopiesOf(PushCatalog& catalog, const Text& folder, Bytes bytes) const;
  // A picture being deleted: in the unwanted set from BeginDelete on, so
  // that no keep writes it again while its copies go.
  struct Deleting {
    std::uint64_t fingerprint = 0;
    bool wasUnwanted = false;
  };
  Deleting BeginDelete(std::uint64_t fingerprint);
  // Its copies stayed: it is no longer unwanted (unless it was before).
  void CancelDelete(const Deleting& deleting);
  // Its copies are gone: the catalogue leaves it out from now on, its entry
  // (at path, wherever the cursor is now) and the copies' taken out, and the
  // index's list gets it, told through the written notice. The entry at the
  // catalogue's cursor.
  PushEntry FinishDelete(PushCatalog& catalog, const Deleting& deleting, const Text& path,
                         const std::vector<Text>& copies);

  // --- Restoring: the index's list emptied on its writer, told through the
  // written notice; once it is, the catalogue forgets the unwanted ones
  // (ForgetRestored) and is scanned again.
  void Restore(PushCatalog& catalog);
  void ForgetRestored(PushCatalog& catalog);

  // What became of the writes of the unwanted list, in the order they were
  // done.
  struct Written {
    enum class What { Deleted, Restored };
    What what = What::Deleted;
    bool done = false;
  };
  std::vector<Written> TakeWritten();
  // Whether a write of the unwanted list has not been told yet.
  bool writing() const;

 private:
  // The writes of the unwanted list and what became of them: shared with
  // the index's writer, which may tell of one after the collection is gone.
  struct Board {
    std::mutex lock;
    std::vector<Written> written;
    int pending = 0;
    std::function<void()> notice;
    void Begin();
    void Recorded(Written::What what, bool done);
  };
  void Notify(const std::function<void()>& notice) const {
    if (notice) notice();
  }

  const CollectionPlatform& platform_;
  Notices notices_;
  // Shared with the keeps under way.
  const std::shared_ptr<UnwantedSet> unwanted_ = std::make_shared<UnwantedSet>();
  // Set when the collection ends: a keep stops before its next picture.
  std::atomic<bool> stop_ = false;

  mutable std::mutex lock_;  // kept_
  std::vector<KeepDone> kept_;
  const std::shared_ptr<Board> board_ = std::make_shared<Board>();

  std::shared_ptr<KeptWork> joining_;

  // Last, so that they go first: each waits for its job under way.
  SerialWorker joiner_;
  SerialWorker keeper_;
};
