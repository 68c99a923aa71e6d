// The catalogue's index on real files: what it keeps, how it comes back from
// every kind of damage, and (where processes can be forked) writers killed
// in the middle of a transaction and two writers at once.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "catalog/catalog_index.h"
#include "tests/support/doctest.h"
#include "tests/support/scratch_folder.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

using fixtures::Utf8;

// A folder of its own for each case, removed afterwards.
struct Scratch final : fixtures::ScratchFolder {
  Scratch() : ScratchFolder("index") {}
};

// Builds a record whose every field follows from n and width, so two calls with the same arguments
// compare equal and tests can rebuild the rows they expect instead of keeping them. Only even n
// get a fingerprint; odd ones leave it at its default. For example, Record(3) has the path
// C:\Assets\3, size 1003, and the base write time plus 3.
IndexedFile Record(int n, std::int32_t width = 1920) {
  IndexedFile file;
  file.path = "C:\\Assets\\" + std::to_string(n);
  file.size = 1000u + static_cast<std::uint64_t>(n);
  file.writeTime = 133000000000000000u + static_cast<std::uint64_t>(n);
  file.width = width;
  file.height = 1080;
  file.format = 2;
  file.showable = true;
  if (n % 2 == 0) file.fingerprint = 0xFEDCBA9876543210u ^ static_cast<std::uint64_t>(n);
  return file;
}

// Records n = 0 to count-1, all with one width. The kill test uses the width to mark which
// generation wrote a row.
std::vector<IndexedFile> Records(int count, std::int32_t width = 1920) {
  std::vector<IndexedFile> files;
  for (int n = 0; n < count; ++n) files.push_back(Record(n, width));
  return files;
}

// Load's order is never relied on. Both sides are sorted by path before comparing, and each path
// is unique because it comes from n. The sort is by string, so "...\10" comes before "...\2", the
// same way on both sides.
std::vector<IndexedFile> Sorted(std::vector<IndexedFile> files) {
  std::sort(files.begin(), files.end(),
            [](const IndexedFile& a, const IndexedFile& b) { return a.path < b.path; });
  return files;
}

// Uses plain sqlite3_open with the default file system, so damage is made outside CatalogIndex. A
// failed open stops the case. A failed statement is only recorded, and the connection is still
// closed.
void Run(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  REQUIRE_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  CHECK_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Truncation matters: writing "" leaves a file of zero bytes rather than the old contents.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Gives nullopt when the file is missing or a read comes up short. A file absent both before and
// after then compares equal as nullopt == nullopt. An empty file gives an empty string.
std::optional<std::string> ReadBytes(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::ifstream in(file, std::ios::binary);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  return bytes;
}

// The system's SQLite file system with the failures a test asks for: a file
// that cannot be opened, one the system lets us only read, reads and writes
// that fail, and shared memory that cannot grow (a full disk).
struct Faults {
  // Each field at SQLITE_OK or false lets that call through to the system. Any other code is
  // returned in place of the real call.
  int open = SQLITE_OK;
  // Affects only the main database file. Its journal and shared memory open as asked.
  bool readOnly = false;
  int read = SQLITE_OK;
  int write = SQLITE_OK;
  int sharedMemory = SQLITE_OK;
};
// Global because the file system's callbacks are captureless lambdas turned into function
// pointers, which cannot carry state. Tests set it just before an opening and reset it right
// after.
Faults g_faults;

// base must come first so that a sqlite3_file* handed back by SQLite can be cast to FaultyFile*.
// real points into the same allocation, just past this struct.
struct FaultyFile {
  sqlite3_file base;
  sqlite3_file* real;  // the system's file, just after this one
};

// Valid only for files opened through the faulty xOpen below.
sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<FaultyFile*>(file)->real; }

// Version 2 includes the shared-memory calls that WAL mode needs. The two trailing nulls are the
// version-3 fetch calls, which SQLite will not use at this version. Every entry forwards to the
// system's file except read, write and shared-memory mapping, which can fail on request.
const sqlite3_io_methods kFaultyMethods = {
    2,
    [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
    [](sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
      // The fault is returned without touching the real file, so the buffer is left unfilled.
      if (g_faults.read != SQLITE_OK) return g_faults.read;
      return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
    },
    [](sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
      if (g_faults.write != SQLITE_OK) return g_faults.write;
      return Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
    },
    [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); },
    [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) {
      return Real(f)->pMethods->xFileSize(Real(f), size);
    },
    [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
    [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
    [](sqlite3_file* f, int* held) { return Real(f)->pMethods->xCheckReservedLock(Real(f), held); },
    [](sqlite3_file* f, int op, void* arg) {
      return Real(f)->pMethods->xFileControl(Real(f), op, arg);
    },
    [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
    [](sqlite3_file* f, int region, int size, int extend, void volatile** at) {
      // Failing the map of a shared-memory region stops WAL reads and writes, as a full disk or
      // lack of memory would.
      if (g_faults.sharedMemory != SQLITE_OK) return g_faults.sharedMemory;
      return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, at);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
      return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    },
    [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
    [](sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); },
    nullptr,
    nullptr,
};

// Registered once, under the name kFaultyVfs.
constexpr const char* kFaultyVfs = "verandel-faulty";
void RegisterFaultyVfs() {
  // Looked up once, at the first call, as the default file system. Being static, the captureless
  // lambdas below can use it without capturing.
  static sqlite3_vfs* const real = sqlite3_vfs_find(nullptr);
  // Static, so its address stays valid after registration, since SQLite keeps the pointer.
  static sqlite3_vfs faulty = [] {
    sqlite3_vfs vfs = {};
    // Only version-1 calls are filled in. SQLite will not ask this file system for the later ones.
    vfs.iVersion = 1;
    // SQLite allocates this many bytes for each opened file: room for the wrapper and, right after
    // it, the system's own file. If the system needs N bytes, each file gets sizeof(FaultyFile) +
    // N.
    vfs.szOsFile = static_cast<int>(sizeof(FaultyFile)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = kFaultyVfs;
    vfs.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                   int* outFlags) {
      auto* opened = reinterpret_cast<FaultyFile*>(file);
      // Cleared first because SQLite calls xClose only when pMethods is non-null after xOpen. A
      // failed open, faulted or real, then leaves nothing to close.
      opened->base.pMethods = nullptr;
      opened->real = reinterpret_cast<sqlite3_file*>(opened + 1);
      // Returned before the real open, so nothing on disk is opened or created.
      if (g_faults.open != SQLITE_OK) return g_faults.open;
      // CREATE is only valid together with READWRITE, so both are removed before READONLY is set.
      if (g_faults.readOnly && (flags & SQLITE_OPEN_MAIN_DB) != 0)
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
      const int code = real->xOpen(real, name, opened->real, flags, outFlags);
      // The wrapper's methods are set only when the real open set its own. Every wrapped call then
      // reaches an opened file.
      if (opened->real->pMethods != nullptr) opened->base.pMethods = &kFaultyMethods;
      return code;
    };
    // This and every call below pass straight to the default file system, handing it its own
    // pointer, since its calls expect that as their first argument.
    vfs.xDelete = [](sqlite3_vfs*, const char* name, int sync) {
      return real->xDelete(real, name, sync);
    };
    vfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
      return real->xAccess(real, name, flags, out);
    };
    vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
      return real->xFullPathname(real, name, size, out);
    };
    vfs.xDlOpen = [](sqlite3_vfs*, const char* name) { return real->xDlOpen(real, name); };
    vfs.xDlError = [](sqlite3_vfs*, int size, char* out) { real->xDlError(real, size, out); };
    vfs.xDlSym = [](sqlite3_vfs*, void* library, const char* symbol) {
      return real->xDlSym(real, library, symbol);
    };
    vfs.xDlClose = [](sqlite3_vfs*, void* library) { real->xDlClose(real, library); };
    vfs.xRandomness = [](sqlite3_vfs*, int size, char* out) {
      return real->xRandomness(real, size, out);
    };
    vfs.xSleep = [](sqlite3_vfs*, int micro) { return real->xSleep(real, micro); };
    vfs.xCurrentTime = [](sqlite3_vfs*, double* now) { return real->xCurrentTime(real, now); };
    vfs.xGetLastError = [](sqlite3_vfs*, int size, char* out) {
      return real->xGetLastError(real, size, out);
    };
    return vfs;
  }();
  // Static, so registration happens once per process however many cases call this. The 0 keeps it
  // from becoming the default, so only openings that name kFaultyVfs use it.
  static const bool registered = sqlite3_vfs_register(&faulty, 0) == SQLITE_OK;
  REQUIRE(registered);
}

}  // namespace

TEST_CASE("IndexKeepsWhatItIsGivenAcrossOpenings") {
  Scratch scratch;
  std::vector<IndexedFile> files = Records(5);
  // A path of code page 936 bytes, and values that need all 64 bits.
  files[1].path = "C:\\\xD7\xC0\\\xB1\\x5C";
  // SQLite's integers are signed 64-bit, so values above INT64_MAX come back only if the index
  // keeps all their bits.
  files[2].size = UINT64_MAX;
  files[2].writeTime = UINT64_MAX - 1;
  files[3].showable = false;
  // A record that cannot be shown, with zero dimensions, must still round-trip.
  files[3].width = 0;
  files[3].height = 0;
  {
    // The first opening of a fresh folder makes the file.
    CatalogIndex index(scratch.index(), 1000);
    CHECK(index.opening() == CatalogIndex::Opening::Made);
    REQUIRE(index.Load());
    // A new index loads as an empty list, not as a failure.
    CHECK(index.Load()->empty());
    CHECK(index.Store(files, {}));
  }
  CatalogIndex index(scratch.index(), 1000);
  // Ready on the second opening: the file from the block above is accepted as it is.
  CHECK(index.opening() == CatalogIndex::Opening::Ready);
  REQUIRE(index.Load());
  CHECK_EQ(Sorted(*index.Load()), Sorted(files));
  // No fingerprint was added, so the list is empty rather than missing.
  CHECK(index.Unwanted() == std::vector<std::uint64_t>{});

  // A file measured again replaces its record; a gone one is forgotten.
  IndexedFile changed = files[0];
  changed.size = 7;
  changed.width = 640;
  // The first argument replaces records by path and the second removes paths. The records not
  // named stay, so the expectation keeps files[1] to files[3] as stored.
  CHECK(index.Store({changed}, {files[4].path}));
  std::vector<IndexedFile> expected = {changed, files[1], files[2], files[3]};
  CHECK_EQ(Sorted(*index.Load()), Sorted(expected));
}

// Whatever is wrong with the file, the index is made anew, empty, and then
// keeps what it is given.
TEST_CASE("DamagedIndexIsMadeAnew") {
  // A plain function pointer works because each damage is a captureless lambda.
  struct Damage {
    const char* name;
    void (*apply)(const fs::path& file);
  };
  const Damage damages[] = {
      {"random bytes",
       [](const fs::path& file) {
         // A fixed seed gives the same bytes on every run.
         std::mt19937 bytes(7);
         std::string text(20000, '\0');
         for (char& c : text) c = static_cast<char>(bytes());
         WriteBytes(file, text);
       }},
      {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
      {"cut within its header", [](const fs::path& file) { fs::resize_file(file, 50); }},
      {"an older layout", [](const fs::path& file) { Run(Utf8(file), "PRAGMA user_version = 0"); }},
      {"tables of another layout",
       [](const fs::path& file) {
         Run(Utf8(file), "DROP TABLE files; CREATE TABLE files (name TEXT)");
       }},
      {"an empty file", [](const fs::path& file) { WriteBytes(file, ""); }},
      {"a page of its table overwritten",
       [](const fs::path& file) {
         // At SQLite's default page size of 4096, offset 4096 is the start of the second page.
         std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
         out.seekp(4096);
         out << std::string(64, '\xFF');
       }},
  };
  // Each damage gets a fresh folder, so damages never build on one another.
  for (const Damage& damage : damages) {
    CAPTURE(damage.name);
    Scratch scratch;
    {
      CatalogIndex index(scratch.index(), 1000);
      // 400 records fill more than one page, so halving the file cuts into the rows.
      REQUIRE(index.Store(Records(400), {}));
    }
    // Applied after the block has closed the index, so no connection is open on the file.
    damage.apply(fs::u8path(scratch.index()));
    {
      CatalogIndex index(scratch.index(), 1000);
      // An empty file is a database with no layout yet: it is given one.
      if (std::string(damage.name) != "an empty file")
        CHECK(index.opening() == CatalogIndex::Opening::Made);
      // Whatever the damage, an index must exist afterwards.
      REQUIRE(index.opening() != CatalogIndex::Opening::Missing);
      const auto loaded = index.Load();
      REQUIRE(loaded);
      CHECK(loaded->empty());
      CHECK(index.Store(Records(3), {}));
    }
    // A third opening shows that the remade file is an ordinary index, not one kept only for that
    // session.
    CatalogIndex again(scratch.index(), 1000);
    CHECK(again.opening() == CatalogIndex::Opening::Ready);
    REQUIRE(again.Load());
    CHECK_EQ(Sorted(*again.Load()), Sorted(Records(3)));
  }
}

// The unwanted list is kept across openings, each fingerprint once, all 64
// bits of it, and emptied whole.
TEST_CASE("UnwantedListIsKeptAcrossOpeningsAndEmptied") {
  Scratch scratch;
  // 0, the top bit alone and UINT64_MAX are the edge cases of a 64-bit value stored as a signed
  // SQLite integer.
  const std::vector<std::uint64_t> fingerprints = {0, 1, 0x8000000000000000u, UINT64_MAX};
  {
    CatalogIndex index(scratch.index(), 1000);
    REQUIRE(index.Store(Records(3), {}));
    for (const std::uint64_t fingerprint : fingerprints) CHECK(index.AddUnwanted(fingerprint));
    // Adding a fingerprint already held still succeeds, yet the list keeps one copy, as the check
    // on the next opening shows.
    CHECK(index.AddUnwanted(1));
    CHECK_FALSE(index.unwanted_lost());
  }
  {
    CatalogIndex index(scratch.index(), 1000);
    CHECK(index.opening() == CatalogIndex::Opening::Ready);
    CHECK_FALSE(index.unwanted_lost());
    REQUIRE(index.Unwanted());
    std::vector<std::uint64_t> held = *index.Unwanted();
    std::sort(held.begin(), held.end());
    CHECK(held == std::vector<std::uint64_t>{0, 1, 0x8000000000000000u, UINT64_MAX});
    CHECK(index.ClearUnwanted());
    CHECK(index.Unwanted() == std::vector<std::uint64_t>{});
    // The files' records are no part of the list.
    CHECK_EQ(index.Load()->size(), 3u);
  }
  CatalogIndex index(scratch.index(), 1000);
  CHECK(index.Unwanted() == std::vector<std::uint64_t>{});
  CHECK_FALSE(index.unwanted_lost());
  // With the list emptied, no file with the .unwanted suffix is left beside the index.
  CHECK_FALSE(fs::exists(fs::u8path(scratch.index() + ".unwanted")));
}

// The list is no cache: a damaged index made anew keeps what can still be
// read of it, and where fingerprints were lost it says so, until the loss
// is accepted; an index never given a fingerprint has nothing to lose.
TEST_CASE("DamagedIndexKeepsWhatItCanOfTheUnwantedListAndTellsTheLossOnce") {
  // All: the list's rows are still readable after the damage. None: nothing of the file can be
  // read. AllOrPart: some rows may survive the cut.
  enum class Kept { All, None, AllOrPart };
  struct Damage {
    const char* name;
    void (*apply)(const fs::path& file);
    Kept kept;
  };
  const Damage damages[] = {
      {"random bytes",
       [](const fs::path& file) {
         std::mt19937 bytes(11);
         std::string text(20000, '\0');
         for (char& c : text) c = static_cast<char>(bytes());
         WriteBytes(file, text);
       },
       Kept::None},
      {"cut within its header", [](const fs::path& file) { fs::resize_file(file, 50); },
       Kept::None},
      {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); },
       Kept::AllOrPart},
      {"an empty file", [](const fs::path& file) { WriteBytes(file, ""); }, Kept::None},
      {"removed", [](const fs::path& file) { fs::remove(file); }, Kept::None},
      {"an older layout", [](const fs::path& file) { Run(Utf8(file), "PRAGMA user_version = 0"); },
       Kept::All},
      {"files of another layout",
       [](const fs::path& file) {
         Run(Utf8(file), "DROP TABLE files; CREATE TABLE files (name TEXT)");
       },
       Kept::All},
  };
  const std::vector<std::uint64_t> fingerprints = {3, 5, 0xFFFFFFFF00000000u};
  for (const Damage& damage : damages) {
    // An index never given a fingerprint must report no loss, whatever the damage.
    for (const bool given : {true, false}) {
      CAPTURE(damage.name);
      CAPTURE(given);
      Scratch scratch;
      {
        CatalogIndex index(scratch.index(), 1000);
        REQUIRE(index.Store(Records(400), {}));
        if (given) {
          for (const std::uint64_t fingerprint : fingerprints)
            REQUIRE(index.AddUnwanted(fingerprint));
        }
      }
      const fs::path file = fs::u8path(scratch.index());
      // The journal and shared memory are removed so that the damaged file is all there is to
      // read.
      for (const char* tail : {"-wal", "-shm"}) fs::remove(fs::u8path(scratch.index() + tail));
      damage.apply(file);
      {
        CatalogIndex index(scratch.index(), 1000);
        REQUIRE(index.opening() != CatalogIndex::Opening::Missing);
        const auto held = index.Unwanted();
        REQUIRE(held);
        if (!given) {
          CHECK(held->empty());
          CHECK_FALSE(index.unwanted_lost());
          // Skips accepting the loss and the reopening below for this pass.
          continue;
        }
        switch (damage.kept) {
          case Kept::All:
            CHECK(*held == fingerprints);
            CHECK_FALSE(index.unwanted_lost());
            break;
          case Kept::None:
            CHECK(held->empty());
            CHECK(index.unwanted_lost());
            break;
          case Kept::AllOrPart:
            // Loss is reported exactly when fewer fingerprints come back. Each one that comes back
            // must be one of the three given.
            CHECK_EQ(index.unwanted_lost(), held->size() < fingerprints.size());
            for (const std::uint64_t fingerprint : *held)
              CHECK(std::count(fingerprints.begin(), fingerprints.end(), fingerprint) == 1);
            break;
        }
        // Accepting clears the flag now, and the reopening below shows it stays cleared.
        index.AcceptUnwantedLoss();
        CHECK_FALSE(index.unwanted_lost());
      }
      // Told once: the next opening has nothing more to tell, and what the
      // list holds now is kept as before.
      CatalogIndex again(scratch.index(), 1000);
      CHECK(again.opening() == CatalogIndex::Opening::Ready);
      CHECK_FALSE(again.unwanted_lost());
      // The list must still take new fingerprints after being remade.
      CHECK(again.AddUnwanted(9));
      const auto after = again.Unwanted();
      REQUIRE(after);
      CHECK(std::count(after->begin(), after->end(), 9u) == 1);
    }
  }
}

// A file another connection holds locked is left as it is: there is no index
// this time, and what the other one keeps there survives.
TEST_CASE("LockedIndexIsLeftAlone") {
  Scratch scratch;
  {
    CatalogIndex index(scratch.index(), 1000);
    REQUIRE(index.Store(Records(4), {}));
  }
  sqlite3* holder = nullptr;
  REQUIRE_EQ(sqlite3_open(scratch.index().c_str(), &holder), SQLITE_OK);
  // EXCLUSIVE locking mode with an exclusive transaction keeps every other connection from reading
  // or writing the file until COMMIT.
  REQUIRE_EQ(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
  {
    // A wait of 50 rather than 1000 keeps the opening that must fail short.
    CatalogIndex index(scratch.index(), 50);
    // Missing, not Made: a locked file is not damage, so it is not remade.
    CHECK(index.opening() == CatalogIndex::Opening::Missing);
    CHECK_FALSE(index.Load());
    CHECK_FALSE(index.Store(Records(1, 1), {}));
  }
  // COMMIT ends the transaction and closing gives the lock back. The four earlier records must
  // then be found unchanged.
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  CatalogIndex index(scratch.index(), 1000);
  CHECK(index.opening() == CatalogIndex::Opening::Ready);
  REQUIRE(index.Load());
  CHECK_EQ(Sorted(*index.Load()), Sorted(Records(4)));
}

// Only damage remakes the index: any other failure at an opening leaves no
// index this time and every file as it was (the journal's rows not yet in
// the file, the unwanted list and its count), tells of no loss, and the next
// opening finds it all again.
TEST_CASE("OnlyDamageRemakesTheIndex") {
  // Registration is needed before any opening names kFaultyVfs.
  RegisterFaultyVfs();
  enum class Outcome { Remade, Untouched };
  struct Failure {
    const char* name;
    Faults faults;
    void (*apply)(const fs::path& file);
    Outcome outcome;
  };
  // Captureless, so it converts to the function pointer each Failure holds.
  const auto none = [](const fs::path&) {};
  // Fields not named in an initializer keep their pass-through defaults.
  const Failure failures[] = {
      {"a file that cannot be opened", {.open = SQLITE_CANTOPEN}, none, Outcome::Untouched},
      {"no memory to open it", {.open = SQLITE_NOMEM}, none, Outcome::Untouched},
      {"a file the system lets us only read", {.readOnly = true}, none, Outcome::Untouched},
      {"a read that fails", {.read = SQLITE_IOERR_READ}, none, Outcome::Untouched},
      {"a full disk for the shared memory",
       {.sharedMemory = SQLITE_IOERR_SHMSIZE},
       none,
       Outcome::Untouched},
      {"no memory for the shared memory", {.sharedMemory = SQLITE_NOMEM}, none, Outcome::Untouched},
      {"a later version's layout",
       {},
       [](const fs::path& file) { Run(Utf8(file), "PRAGMA user_version = 2"); },
       Outcome::Untouched},
      {"not a database",
       {},
       [](const fs::path& file) { WriteBytes(file, std::string(8192, 'x')); },
       Outcome::Remade},
      {"an older layout",
       {},
       [](const fs::path& file) { Run(Utf8(file), "PRAGMA user_version = 0"); },
       Outcome::Remade},
  };
  // 3 and 5 are added through the index. 77 is added directly below, only for the cases that must
  // stay untouched.
  const std::vector<std::uint64_t> fingerprints = {3, 5, 77};
  for (const Failure& failure : failures) {
    CAPTURE(failure.name);
    Scratch scratch;
    const fs::path file = fs::u8path(scratch.index());
    const fs::path journal = fs::u8path(scratch.index() + "-wal");
    const fs::path count = fs::u8path(scratch.index() + ".unwanted");
    {
      CatalogIndex index(scratch.index(), 1000);
      REQUIRE(index.Store(Records(400), {}));
      REQUIRE(index.AddUnwanted(3));
      REQUIRE(index.AddUnwanted(5));
    }
    // Damage is applied before the journal step, so that step runs against the changed file.
    failure.apply(file);
    // Rows committed to the journal and not yet to the file.
    sqlite3* db = nullptr;
    REQUIRE_EQ(sqlite3_open(scratch.index().c_str(), &db), SQLITE_OK);
    // This connection's close skips the checkpoint, so the row for 77 stays in the -wal file. The
    // failing opening must not move it into the main file either.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
    const bool untouched = failure.outcome == Outcome::Untouched;
    // Only untouched cases insert 77. In the others the file is not a database, or has a layout
    // whose table may differ.
    if (untouched)
      CHECK_EQ(sqlite3_exec(db, "INSERT INTO unwanted VALUES (77)", nullptr, nullptr, nullptr),
               SQLITE_OK);
    sqlite3_close(db);
    // Snapshots compared after the failing opening. A missing file is recorded as nullopt.
    const auto before = ReadBytes(file);
    const auto journalBefore = ReadBytes(journal);
    const auto countBefore = ReadBytes(count);
    // The journal must exist, or the check that it is left alone would prove nothing.
    if (untouched) REQUIRE(journalBefore);

    // Faults are active only during the constructor. They are reset right after it, so Load, Store
    // and later openings use the real file system.
    g_faults = failure.faults;
    {
      CatalogIndex index(scratch.index(), 1000, kFaultyVfs);
      g_faults = Faults();
      if (failure.outcome == Outcome::Remade) {
        CHECK(index.opening() == CatalogIndex::Opening::Made);
        REQUIRE(index.Load());
        CHECK(index.Load()->empty());
        // Remade cases skip the byte checks, since the file has rightly changed.
        continue;
      }
      CHECK(index.opening() == CatalogIndex::Opening::Missing);
      CHECK_FALSE(index.unwanted_lost());
      CHECK_FALSE(index.Load());
      CHECK_FALSE(index.Store(Records(1), {}));
    }
    // Every byte of the main file, journal and count file is as it was before the failing opening.
    CHECK(ReadBytes(file) == before);
    CHECK(ReadBytes(journal) == journalBefore);
    CHECK(ReadBytes(count) == countBefore);
    CatalogIndex again(scratch.index(), 1000);
    // A later layout's file still says version 2, so a normal opening leaves it alone as well.
    if (std::string(failure.name) == "a later version's layout") {
      CHECK(again.opening() == CatalogIndex::Opening::Missing);
      continue;
    }
    CHECK(again.opening() == CatalogIndex::Opening::Ready);
    CHECK_FALSE(again.unwanted_lost());
    REQUIRE(again.Load());
    CHECK_EQ(Sorted(*again.Load()), Sorted(Records(400)));
    // Compared in order, not sorted: the two added through the index, then the one added through
    // the journal.
    CHECK(again.Unwanted() == fingerprints);
  }
}

// A writer that holds the index for a transaction of its own makes another
// one wait, and one that waits too long gives up with the index unchanged.
TEST_CASE("WriterBusyBeyondItsWaitChangesNothing") {
  Scratch scratch;
  // A wait of 50, so the blocked Store below gives up quickly.
  CatalogIndex index(scratch.index(), 50);
  REQUIRE(index.Store(Records(2), {}));
  sqlite3* other = nullptr;
  REQUIRE_EQ(sqlite3_open(scratch.index().c_str(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock while readers of the WAL file can still read.
  REQUIRE_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // This fails after the wait, and the following Load shows none of its six records went in.
  CHECK_FALSE(index.Store(Records(6, 1), {}));
  // Readers go on while the other writes.
  REQUIRE(index.Load());
  CHECK_EQ(Sorted(*index.Load()), Sorted(Records(2)));
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Once the lock is given back, the same records go in. Paths 0 and 1 are replaced at width 1 and
  // 2 to 5 are added, so the result equals Records(6, 1).
  CHECK(index.Store(Records(6, 1), {}));
  CHECK_EQ(Sorted(*index.Load()), Sorted(Records(6, 1)));
}

#ifndef _WIN32
// Each transaction rewrites all rows with the width of its generation: a
// reader finds every row of one generation, or the index is damaged.
TEST_CASE("WriterKilledMidWriteLeavesAWholeIndex") {
  Scratch scratch;
  {
    CatalogIndex index(scratch.index(), 1000);
    // Generation 1 writes the rows every later generation replaces.
    REQUIRE(index.Store(Records(300, 1), {}));
  }
  for (int round = 0; round < 3; ++round) {
    const pid_t child = fork();
    REQUIRE(child >= 0);
    if (child == 0) {
      CatalogIndex index(scratch.index(), 5000);
      // Never returns: the child ends only by SIGKILL, in the middle of whatever transaction it is
      // in. Store's result is ignored.
      for (std::int32_t generation = 2;; ++generation) index.Store(Records(300, generation), {});
    }
    // Long enough for some transactions, at a moment the test cannot pick.
    usleep(static_cast<useconds_t>(150000 + 70000 * round));
    kill(child, SIGKILL);
    int status = 0;
    // Reaps the child, so its process, and with it its locks, is gone before reopening.
    waitpid(child, &status, 0);
    CatalogIndex index(scratch.index(), 1000);
    CHECK(index.opening() == CatalogIndex::Opening::Ready);
    const auto loaded = index.Load();
    REQUIRE(loaded);
    // Each generation writes the same 300 paths, so the row count never changes.
    REQUIRE_EQ(loaded->size(), 300u);
    // Every width matches the first row's, so all rows come from one generation.
    for (const IndexedFile& file : *loaded) CHECK_EQ(file.width, loaded->front().width);
  }
}

TEST_CASE("TwoProcessesWriteAtOnce") {
  Scratch scratch;
  { CatalogIndex made(scratch.index(), 1000); }
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    REQUIRE(children[c] >= 0);
    if (children[c] == 0) {
      // The long wait lets each child outlast the other's transactions instead of failing.
      CatalogIndex index(scratch.index(), 10000);
      // all turns false if the opening fails, and the loop then stops at the first failed Store.
      bool all = index.opening() != CatalogIndex::Opening::Missing;
      for (int n = 0; n < 40 && all; ++n) {
        IndexedFile file = Record(n);
        // The prefixes P0 and P1 keep the two children's paths apart, so none replace another.
        file.path = "P" + std::to_string(c) + "\\" + std::to_string(n);
        all = index.Store({file}, {});
      }
      // _exit skips destructors and exit handlers of the state copied from the parent. The status
      // alone reports the outcome.
      _exit(all ? 0 : 1);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    // The extra parentheses are needed because doctest cannot break an && expression apart inside
    // CHECK.
    CHECK((WIFEXITED(status) && WEXITSTATUS(status) == 0));
  }
  CatalogIndex index(scratch.index(), 1000);
  CHECK(index.opening() == CatalogIndex::Opening::Ready);
  REQUIRE(index.Load());
  // 2 children × 40 records each give 80.
  CHECK_EQ(index.Load()->size(), 80u);
}
#endif
