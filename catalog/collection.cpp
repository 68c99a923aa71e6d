#include "catalog/collection.h"

#include <algorithm>
#include <utility>

#include "catalog/catalog_index.h"
#include "catalog/scan_platform.h"

void WriteIndexChanges(PushCatalog& catalog) {
  FileIndex* index = catalog.index();
  if (index == nullptr) return;
  PushCatalog::IndexChanges changes = catalog.TakeIndexChanges();
  if (changes.files.empty() && changes.gone.empty()) return;
  index->StoreLater(std::move(changes.files), std::move(changes.gone));
}

Collection::Collection(const CollectionPlatform& platform) : platform_(platform) {}

void Collection::set_notices(Notices notices) {
  {
    std::lock_guard<std::mutex> hold(board_->lock);
    board_->notice = notices.written;
  }
  notices_ = std::move(notices);
}

Collection::~Collection() {
  stop_ = true;
  {
    // The index's writer may tell of a write after the collection is gone:
    // nobody is left to be told.
    std::lock_guard<std::mutex> hold(board_->lock);
    board_->notice = nullptr;
  }
  if (joining_) StopKept(*joining_);
  // The workers go first (they are the last members): each ends once its
  // job under way has seen the flag.
}

bool Collection::Keep(PushCatalog& catalog, const Text& folder, KeepKind kind) {
  if (kind == KeepKind::AtStart && keeping()) return false;
  // Windows' own folders take no file of the program's.
  if (catalog.IsWindowsFolder(folder)) return false;
  // The pictures as they are now, copied: the catalogue may be scanned again
  // while they are kept. At start, the collection's own pictures are there
  // already.
  const Text collection = kind == KeepKind::AtStart ? catalog.kept_folder() : Text();
  auto pictures = std::make_shared<PushCatalog>();
  for (std::int32_t position = 1; position <= catalog.Count(); ++position) {
    PushEntry entry = catalog.EntryAt(position);
    if (IsWithinFolder(entry.path, collection)) continue;
    pictures->Append(entry);
  }
  unwanted_->AddAll(catalog.unwanted());
  const Text assets = catalog.GetAssetFolder();
  const bool desktop = catalog.with_desktop_pictures();
  keeper_.Add([this, pictures, folder, assets, desktop, kind] {
    // A keep queued behind one the end stopped does not begin.
    if (stop_) return;
    KeepWatch watch;
    watch.stop = &stop_;
    watch.unwanted = unwanted_.get();
    KeepDone done;
    done.kind = kind;
    done.folder = folder;
    done.report = platform_.Keep(*pictures, folder, assets, desktop, watch);
    {
      std::lock_guard<std::mutex> hold(lock_);
      kept_.push_back(std::move(done));
    }
    Notify(notices_.kept);
  });
  return true;
}

std::vector<Collection::KeepDone> Collection::TakeKept() {
  std::lock_guard<std::mutex> hold(lock_);
  return std::exchange(kept_, {});
}

void Collection::Join(PushCatalog& catalog) {
  StopJoining();
  std::shared_ptr<KeptWork> work = catalog.TakeKeptWork();
  if (!work) return;
  joining_ = work;
  joiner_.Add([this, work] {
    // Batches small enough that the count grows visibly, large enough that
    // the catalogue is not sorted again for every file.
    constexpr std::size_t kBatch = 64;
    while (MeasureSomeKept(*work, kBatch)) Notify(notices_.measured);
    Notify(notices_.measured);
  });
}

bool Collection::TakeMeasured(PushCatalog& catalog) {
  if (!joining_) return false;  // a batch of a work stopped since
  const bool joined = catalog.JoinKept(*joining_);
  if (KeptWorkFinished(*joining_)) {
    joiner_.WaitIdle();  // the measuring is over; only its notice is left
    joining_.reset();
    WriteIndexChanges(catalog);
  }
  return joined;
}

void Collection::StopJoining() {
  if (joining_) StopKept(*joining_);
  joiner_.WaitIdle();
  joining_.reset();
}

void Collection::FinishJoining(PushCatalog& catalog) {
  if (!joining_) return;
  StopKept(*joining_);
  joiner_.WaitIdle();
  catalog.JoinKept(*joining_);
  joining_.reset();
  WriteIndexChanges(catalog);
}

void Collection::Rescan(PushCatalog& catalog) {
  StopJoining();
  catalog.Refresh();
  unwanted_->AddAll(catalog.unwanted());
}

std::vector<Text> Collection::CopiesOf(PushCatalog& catalog, const Text& folder,
                                       Bytes bytes) const {
  if (folder.empty() || catalog.IsWindowsFolder(folder)) return {};
  std::vector<Text> copies = platform_.KeptCopies(folder, bytes);
  // Whatever the folder's listing says, a file of Windows' is never one.
  std::erase_if(copies, [&](const Text& copy) { return catalog.IsWindowsFolder(copy); });
  return copies;
}

Collection::Deleting Collection::BeginDelete(std::uint64_t fingerprint) {
  Deleting deleting;
  deleting.fingerprint = fingerprint;
  deleting.wasUnwanted = !unwanted_->Add(fingerprint);
  return deleting;
}

void Collection::CancelDelete(const Deleting& deleting) {
  if (!deleting.wasUnwanted) unwanted_->Remove(deleting.fingerprint);
}

PushEntry Collection::FinishDelete(PushCatalog& catalog, const Deleting& deleting, const Text& path,
                                   const std::vector<Text>& copies) {
  catalog.Hide(deleting.fingerprint);
  board_->Begin();
  FileIndex* index = catalog.index();
  if (index == nullptr) {
    board_->Recorded(Written::What::Deleted, false);
  } else {
    index->AddUnwantedLater(deleting.fingerprint, [board = board_](bool done) {
      board->Recorded(Written::What::Deleted, done);
    });
  }
  return catalog.Drop(path, copies);
}

void Collection::Restore(PushCatalog& catalog) {
  StopJoining();
  board_->Begin();
  FileIndex* index = catalog.index();
  if (index == nullptr) {
    board_->Recorded(Written::What::Restored, true);
  } else {
    index->ClearUnwantedLater(
        [board = board_](bool done) { board->Recorded(Written::What::Restored, done); });
  }
}

void Collection::ForgetRestored(PushCatalog& catalog) {
  catalog.ForgetUnwanted();
  unwanted_->Clear();
}

void Collection::Board::Begin() {
  std::lock_guard<std::mutex> hold(lock);
  ++pending;
}

void Collection::Board::Recorded(Written::What what, bool done) {
  std::function<void()> tell;
  {
    std::lock_guard<std::mutex> hold(lock);
    written.push_back({what, done});
    tell = notice;
  }
  if (tell) tell();
}

std::vector<Collection::Written> Collection::TakeWritten() {
  std::lock_guard<std::mutex> hold(board_->lock);
  board_->pending -= static_cast<int>(board_->written.size());
  return std::exchange(board_->written, {});
}

bool Collection::writing() const {
  std::lock_guard<std::mutex> hold(board_->lock);
  return board_->pending > 0;
}
