// The collection's order between its threads, over a platform of the test's
// own: a delete reaches a keep under way, the end stops a keep between two
// pictures, the keep at start leaves the collection and Windows' folders
// alone, and the unwanted list is written on the index's own writer, never
// holding the caller. Built for ThreadSanitizer too. (<chrono> itself cannot
// be compiled with code page 936 literals: <thread> brings its clocks.)
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "catalog/catalog_index.h"
#include "catalog/collection.h"
#include "catalog/scan_platform.h"
#include "catalog/serial_worker.h"
#include "tests/support/doctest.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

PushEntry Entry(const Text& path, double date) {
  PushEntry entry;
  entry.path = path;
  entry.name = path.substr(path.rfind('\\') + 1);
  entry.width = 1920;
  entry.height = 1080;
  entry.date = date;
  return entry;
}

// A keep that takes the pictures one by one: each is "written" unless the
// watch says it was deleted or stopped, and the test may hold it before a
// picture of its choosing.
class FakePlatform final : public CollectionPlatform {
 public:
  KeepReport Keep(const PushCatalog& pictures, const Text& folder, const Text&, bool,
                  const KeepWatch& watch) const override {
    std::unique_lock<std::mutex> hold(lock_);
    ++keeps_;
    folders_.push_back(folder);
    KeepReport report;
    for (std::int32_t p = 1; p <= pictures.Count(); ++p) {
      const PushEntry entry = pictures.EntryAt(p);
      given_.push_back(entry.path);
      if (entry.path == holdAt_) {
        held_ = true;
        changed_.notify_all();
        // Held until released, or until the keep is told to stop.
        while (!released_ && !(watch.stop != nullptr && watch.stop->load()))
          changed_.wait_for(hold, std::chrono::milliseconds(1));
      }
      if (watch.stop != nullptr && watch.stop->load()) {
        report.stopped = true;
        break;
      }
      // A picture's fingerprint is its position in the test's catalogue.
      const auto fingerprint = static_cast<std::uint64_t>(entry.date);
      if (watch.unwanted != nullptr && watch.unwanted->Contains(fingerprint)) continue;
      ++report.pictures;
      ++report.saved;
      written_.push_back(entry.path);
    }
    return report;
  }
  std::vector<Text> KeptCopies(const Text&, Bytes) const override { return {}; }

  void HoldAt(const Text& path) {
    std::lock_guard<std::mutex> hold(lock_);
    holdAt_ = path;
  }
  void WaitHeld() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<Text> written() const {
    std::lock_guard<std::mutex> hold(lock_);
    return written_;
  }
  std::vector<Text> given() const {
    std::lock_guard<std::mutex> hold(lock_);
    return given_;
  }
  int keeps() const {
    std::lock_guard<std::mutex> hold(lock_);
    return keeps_;
  }

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  Text holdAt_;
  mutable bool held_ = false;
  bool released_ = false;
  mutable int keeps_ = 0;
  mutable std::vector<Text> folders_;
  mutable std::vector<Text> given_;
  mutable std::vector<Text> written_;
};

// Three pictures, their dates 1 to 3 (and so their fingerprints).
void Fill(PushCatalog& catalog) {
  for (int n = 1; n <= 3; ++n) catalog.Append(Entry("C:\\Pictures\\p" + std::to_string(n), n));
  catalog.set_cursor(3);
}

// A folder of its own for each case, removed afterwards.
struct Scratch final : fixtures::ScratchFolder {
  Scratch() : ScratchFolder("collection") {}
};

// Waits, up to two seconds, until done() holds.
template <typename Done>
bool WaitFor(Done done) {
  const auto end = Clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

// The keep is on its second picture when the user deletes the third: the
// keep no longer writes it. Closed while the keep is held, the collection
// stops it before its next picture and the keep queued after it never
// begins.
TEST_CASE("ADeleteReachesAKeepUnderWayAndTheEndStopsIt") {
  FakePlatform platform;
  PushCatalog catalog;
  Fill(catalog);
  platform.HoldAt("C:\\Pictures\\p2");
  {
    Collection collection(platform);
    std::atomic<int> kept{0};
    collection.set_notices({[&] { ++kept; }, {}, {}});
    REQUIRE(collection.Keep(catalog, "D:\\Kept", Collection::KeepKind::AtStart));
    platform.WaitHeld();
    CHECK(collection.keeping());
    // At start, nothing more while one is under way; 保存全部图片… waits its turn.
    CHECK_FALSE(collection.Keep(catalog, "D:\\Kept", Collection::KeepKind::AtStart));
    CHECK(collection.Keep(catalog, "D:\\Other", Collection::KeepKind::AllPictures));
    const Collection::Deleting deleting = collection.BeginDelete(3);
    CHECK_FALSE(deleting.wasUnwanted);
    platform.Release();
    REQUIRE(WaitFor([&] { return kept == 2; }));
    CHECK_FALSE(collection.keeping());
    CHECK(platform.written() == std::vector<Text>{"C:\\Pictures\\p1", "C:\\Pictures\\p2",
                                                  "C:\\Pictures\\p1", "C:\\Pictures\\p2"});
    const std::vector<Collection::KeepDone> done = collection.TakeKept();
    REQUIRE_EQ(done.size(), 2u);
    CHECK(done[0].kind == Collection::KeepKind::AtStart);
    CHECK_EQ(done[1].folder, "D:\\Other");
    CHECK_EQ(done[1].report.saved, 2);
    // The copies stayed: the picture is wanted again, and kept.
    collection.CancelDelete(deleting);
    REQUIRE(collection.Keep(catalog, "D:\\Kept", Collection::KeepKind::AtStart));
    REQUIRE(WaitFor([&] { return kept == 3; }));
    CHECK_EQ(platform.written().size(), 7u);
  }

  // Held in the middle of its second picture, as a keep of large pictures
  // is, until it is told to stop.
  FakePlatform slow;
  slow.HoldAt("C:\\Pictures\\p2");
  auto collection = std::make_unique<Collection>(slow);
  REQUIRE(collection->Keep(catalog, "D:\\Kept", Collection::KeepKind::AtStart));
  REQUIRE(collection->Keep(catalog, "D:\\Kept", Collection::KeepKind::AllPictures));
  slow.WaitHeld();
  const auto start = Clock::now();
  collection.reset();
  CHECK(Clock::now() - start < std::chrono::seconds(2));
  CHECK(slow.written() == std::vector<Text>{"C:\\Pictures\\p1"});
  CHECK_EQ(slow.keeps(), 1);
}

// At start, Windows' own pictures alone, those of the kept folder left out;
// no keep at all into a folder of Windows' own.
TEST_CASE("TheKeepAtStartLeavesTheCollectionAndWindowsFoldersAlone") {
  FakePlatform platform;
  PushCatalog catalog;
  Fill(catalog);
  catalog.Append(Entry("D:\\Kept\\2020-01-01 000000 old.jpg", 4));
  catalog.set_kept_folder("d:\\kept\\");
  Collection collection(platform);
  std::atomic<int> kept{0};
  collection.set_notices({[&] { ++kept; }, {}, {}});
  REQUIRE(collection.Keep(catalog, "D:\\Kept", Collection::KeepKind::AtStart));
  REQUIRE(WaitFor([&] { return kept == 1; }));
  CHECK(platform.given() ==
        std::vector<Text>{"C:\\Pictures\\p1", "C:\\Pictures\\p2", "C:\\Pictures\\p3"});
  // The catalogue without a platform finds its asset folder from nothing:
  // the folder it names is Windows' all the same.
  const Text assets = catalog.GetAssetFolder();
  for (const Text& folder : {assets, assets + "\\", assets + "\\Sub"}) {
    CAPTURE(folder);
    CHECK(catalog.IsWindowsFolder(folder));
    CHECK_FALSE(collection.Keep(catalog, folder, Collection::KeepKind::AllPictures));
  }
  CHECK_EQ(platform.keeps(), 1);
}

// The folder test every place uses: a folder and what lies within it, in
// any letter case and with or without a closing backslash; a folder whose
// name only begins the same is another.
TEST_CASE("WithinAFolder") {
  struct Row {
    const char* path;
    const char* folder;
    bool within;
  };
  const Row rows[] = {
      {"C:\\Users\\a\\Assets", "C:\\Users\\a\\Assets", true},
      {"c:\\users\\A\\assets\\", "C:\\Users\\a\\Assets", true},
      {"C:\\Users\\a\\Assets\\x.jpg", "C:\\Users\\a\\Assets\\", true},
      {"C:\\Users\\a\\Assets2", "C:\\Users\\a\\Assets", false},
      {"C:\\Users\\a", "C:\\Users\\a\\Assets", false},
      {"C:\\", "C:\\", true},
      {"D:\\Assets", "C:\\Assets", false},
      {"C:\\Assets", "", false},
      // A double-byte character compares as it is: 年 (C4 EA) is no other
      // character in another case.
      {"C:\\\xC4\xEA\\x", "C:\\\xC4\xEA", true},
      {"C:\\\xC4\xCA\\x", "C:\\\xC4\xEA", false},
  };
  for (const Row& row : rows) {
    CAPTURE(row.path);
    CAPTURE(row.folder);
    CHECK_EQ(IsWithinFolder(row.path, row.folder), row.within);
  }
}

// A delete's record and a restore go to the index's writer: the caller
// never waits, not even for an index another process holds, and is told
// once each is done; a read given after them reads what they wrote.
TEST_CASE("TheUnwantedListIsWrittenOnTheIndexsOwnWriter") {
  Scratch scratch;
  FakePlatform platform;
  CatalogIndex index(scratch.index(), 5000);
  REQUIRE(index.opening() == CatalogIndex::Opening::Made);
  PushCatalog catalog;
  Fill(catalog);
  catalog.set_index(&index);
  Collection collection(platform);
  std::atomic<int> told{0};
  collection.set_notices({{}, {}, [&] { ++told; }});

  sqlite3* other = nullptr;
  REQUIRE_EQ(sqlite3_open(scratch.index().c_str(), &other), SQLITE_OK);
  REQUIRE_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto start = Clock::now();
  const Collection::Deleting deleting = collection.BeginDelete(3);
  const PushEntry next = collection.FinishDelete(catalog, deleting, "C:\\Pictures\\p3", {});
  CHECK(Clock::now() - start < std::chrono::milliseconds(500));
  CHECK_EQ(next.path, "C:\\Pictures\\p2");
  CHECK_EQ(catalog.Count(), 2);
  CHECK(collection.writing());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  CHECK_EQ(told.load(), 0);
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  REQUIRE(WaitFor([&] { return told == 1; }));
  std::vector<Collection::Written> written = collection.TakeWritten();
  REQUIRE_EQ(written.size(), 1u);
  CHECK(written[0].what == Collection::Written::What::Deleted);
  CHECK(written[0].done);
  CHECK_FALSE(collection.writing());
  CHECK(index.Unwanted() == std::vector<std::uint64_t>{3});

  // The restore is told once the list is empty; a read after it finds it so.
  collection.Restore(catalog);
  CHECK(index.Unwanted() == std::vector<std::uint64_t>{});
  REQUIRE(WaitFor([&] { return told == 2; }));
  written = collection.TakeWritten();
  REQUIRE_EQ(written.size(), 1u);
  CHECK(written[0].what == Collection::Written::What::Restored);
  CHECK(written[0].done);
  collection.ForgetRestored(catalog);
  CHECK(catalog.unwanted().empty());
}

// One thread, the jobs in the order given; a caller waits only when it asks
// to, and the end does the jobs given before.
TEST_CASE("TheWorkerDoesItsJobsInOrder") {
  std::vector<int> done;
  std::mutex lock;
  {
    SerialWorker worker;
    for (int n = 0; n < 100; ++n) {
      worker.Add([&, n] {
        std::lock_guard<std::mutex> hold(lock);
        done.push_back(n);
      });
    }
    worker.WaitIdle();
    CHECK_FALSE(worker.busy());
    {
      std::lock_guard<std::mutex> hold(lock);
      CHECK_EQ(done.size(), 100u);
    }
    for (int n = 100; n < 200; ++n) {
      worker.Add([&, n] {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::lock_guard<std::mutex> hold(lock);
        done.push_back(n);
      });
    }
  }
  REQUIRE_EQ(done.size(), 200u);
  for (int n = 0; n < 200; ++n) CHECK_EQ(done[static_cast<std::size_t>(n)], n);
}
