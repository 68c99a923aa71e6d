// The catalogue's index: what measuring found of every file the scan lists,
// kept from one start to the next in an SQLite file, so that a file whose
// path, size and last-write time are unchanged is not read again. It is a
// cache: whatever is wrong with the file, the scan goes on without it. Only a
// missing index, a damaged one or one of an older layout is made anew; one
// that cannot be used this time for any other reason (a full disk, no
// memory, a read-only file, another process's lock, a later version's
// layout) is left as it is for the next start.
//
// Except for the unwanted list: the fingerprints of the pictures the user
// deleted, which nothing else remembers. A damaged index is made anew with
// whatever of the list can still be read, and a small file beside the index
// (its name with ".unwanted" added) holds how many fingerprints the list
// held, so that a loss is known and can be told.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalog/serial_worker.h"
#include "services/text.h"

// What the index holds of one file.
struct IndexedFile {
  Text path;                    // as the scan names the file
  std::uint64_t size = 0;       // as the listing gives it
  std::uint64_t writeTime = 0;  // the raw last-write time (a FILETIME's 64 bits)
  std::int32_t width = 0;       // what measuring found: 0 x 0 for no picture
  std::int32_t height = 0;
  int format = 0;                            // a PictureFormat, from the file's leading bytes
  bool showable = false;                     // whether the file holds a picture at all
  std::optional<std::uint64_t> fingerprint;  // once the scan has made it
  friend bool operator==(const IndexedFile&, const IndexedFile&) = default;
};

// What the scan asks of an index. The real one is CatalogIndex; a test hands
// in its own.
class FileIndex {
 public:
  virtual ~FileIndex() = default;
  // Every file the index holds; nothing when it cannot be read, and the scan
  // then measures every file.
  virtual std::optional<std::vector<IndexedFile>> Load() = 0;
  // Records files (anew where their path is known) and forgets the paths in
  // gone, all in one transaction; false where that could not be done, and
  // the index then holds what it held before.
  virtual bool Store(const std::vector<IndexedFile>& files, const std::vector<Text>& gone) = 0;
  // The fingerprints of the pictures the user deleted, which the catalogue
  // leaves out; nothing when they cannot be read. None by default.
  virtual std::optional<std::vector<std::uint64_t>> Unwanted() {
    return std::vector<std::uint64_t>{};
  }
  // Puts a fingerprint on that list, or empties it; false where that could
  // not be done (an index without a list never can).
  virtual bool AddUnwanted(std::uint64_t) { return false; }
  virtual bool ClearUnwanted() { return false; }

  // The same writes for a caller that does not wait for them: done in the
  // order given, after those given before, and `done` (where there is one)
  // is told whether each was done, on the thread that did it. An index
  // without a writer of its own does them on the spot.
  using Written = std::function<void(bool)>;
  virtual void StoreLater(std::vector<IndexedFile> files, std::vector<Text> gone) {
    Store(files, gone);
  }
  virtual void AddUnwantedLater(std::uint64_t fingerprint, Written done) {
    const bool added = AddUnwanted(fingerprint);
    if (done) done(added);
  }
  virtual void ClearUnwantedLater(Written done) {
    const bool cleared = ClearUnwanted();
    if (done) done(cleared);
  }
};

// The layout of the index file; a file of another one is made anew.
inline constexpr int kCatalogIndexVersion = 1;

// The index in an SQLite file (WAL journal), its connection and statements,
// and its one writer: the writes given "later" are done on a thread of the
// index's own, one after another, so that no caller waits for a write or
// joins a thread to make one. A call that waits for its answer (a read, or a
// write given now) waits for the writes given before it, then has the
// connection to itself: it reads what they wrote.
class CatalogIndex final : public FileIndex {
 public:
  // How an index came to be ready, or not.
  enum class Opening {
    Ready,  // as it was
    Made,   // made anew: there was none, or it was damaged or of an older layout
    // No index this time, and the file left as it is: it could not be made,
    // opened or written (a full disk, no memory, a read-only file), another
    // process holds it, or a later version wrote it.
    Missing,
  };

  // The index at utf8Path, made where it is missing, damaged or of an older
  // layout; a writer waits up to busyMilliseconds for another one. vfs names
  // the SQLite file system to go through (a test's, which fails where it is
  // told); nullptr for the system's.
  CatalogIndex(const std::string& utf8Path, int busyMilliseconds, const char* vfs = nullptr);
  ~CatalogIndex() override;
  CatalogIndex(const CatalogIndex&) = delete;
  CatalogIndex& operator=(const CatalogIndex&) = delete;

  Opening opening() const { return opening_; }

  std::optional<std::vector<IndexedFile>> Load() override;
  bool Store(const std::vector<IndexedFile>& files, const std::vector<Text>& gone) override;

  // The fingerprints on the unwanted list, in increasing order.
  std::optional<std::vector<std::uint64_t>> Unwanted() override;
  // Puts a fingerprint on the list (once, however often it is put there);
  // false where that could not be done.
  bool AddUnwanted(std::uint64_t fingerprint) override;
  // Empties the list; false where that could not be done.
  bool ClearUnwanted() override;
  // On the index's writer.
  void StoreLater(std::vector<IndexedFile> files, std::vector<Text> gone) override;
  void AddUnwantedLater(std::uint64_t fingerprint, Written done) override;
  void ClearUnwantedLater(Written done) override;
  // Waits until the writes given so far are done.
  void WaitForWrites() { writer_.WaitIdle(); }
  // Whether the list holds fewer fingerprints than it did: the index was
  // damaged or of another layout and made anew, and what could be read of
  // the list is all it holds now. Known once the index is open.
  bool unwanted_lost() const { return unwantedLost_; }
  // The loss has been told: the index holds what it holds, and the loss is
  // not told again.
  void AcceptUnwantedLoss();

 private:
  struct Connection;
  enum class State { Ready, Broken, Unavailable };
  State Prepare();
  bool MakeAnew();
  void Close();
  void LeaveUntouched();
  // What can be read of the unwanted list of a damaged file.
  std::vector<std::uint64_t> SalvageUnwanted();
  // The number the file beside the index holds: 0 where there is none.
  std::size_t CountedUnwanted() const;
  void CountUnwanted(std::size_t count) const;
  std::string CountPath() const { return path_ + ".unwanted"; }
  // The connection held for one call: from outside the writer, once the
  // writes given before are done (a call within a call waits no more).
  class Held {
   public:
    explicit Held(std::recursive_mutex& connection);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    std::lock_guard<std::recursive_mutex> lock_;
  };
  Held Use();
  // Gives the writer a job that has the connection to itself.
  void Write(std::function<void()> job);

  std::string path_;
  int busyMilliseconds_;
  std::string vfs_;  // empty: the system's
  std::unique_ptr<Connection> db_;
  Opening opening_ = Opening::Missing;
  bool made_ = false;  // the schema was written by this connection
  std::atomic<bool> unwantedLost_ = false;
  std::recursive_mutex connection_;
  // Last, so that it goes first: its end does the writes given before, with
  // the connection still open.
  SerialWorker writer_;
};

// How long the program's index waits for another process's write, in
// milliseconds.
inline constexpr int kCatalogIndexWait = 2000;

#ifdef _WIN32
// The index's file: Verandel\catalog.sqlite3 in the local application-data
// folder; the empty text where the system names no such folder.
std::wstring CatalogIndexPath();
// The program's index, or nullptr where there can be none this time.
std::unique_ptr<CatalogIndex> OpenCatalogIndex();
#endif
