// The pictures kept before join the catalogue: the top level of the kept
// folder, dated by the date their names begin with, each picture once
// (Windows' own copy where it still has one), the same with and without the
// index, and a warm index reads none of them again.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_index.h"
#include "catalog/keep_pictures.h"
#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "tests/support/doctest.h"
#include "tests/support/scan_fakes.h"

namespace {

using scan_fakes::FakeFile;
using scan_fakes::Jpeg;
using scan_fakes::kIris;
using scan_fakes::kLock;
using scan_fakes::MemoryIndex;
using scan_fakes::ScanLockScreen;

const std::string kKept = "D:\\Kept";  // as the setting holds it: no closing backslash

// Counts what is read below the kept folder.
struct FakeSystem final : scan_fakes::FakeSystem {
  FakeSystem() : scan_fakes::FakeSystem(kKept + "\\") {}
};

// The catalogue as "path date" lines, oldest first.
std::string Describe(const PushCatalog& catalog) {
  std::string text;
  for (std::int32_t p = 1; p <= catalog.Count(); ++p) {
    const PushEntry entry = catalog.EntryAt(p);
    text += entry.path + " " + DateToText(entry.date) + "\n";
  }
  return text;
}

std::string ScanWith(const FakeSystem& system, bool desktop, const std::string& kept,
                     FileIndex* index = nullptr) {
  PushCatalog catalog(system);
  catalog.set_with_desktop_pictures(desktop);
  catalog.set_kept_folder(kept);
  ScanLockScreen(catalog, index);
  return Describe(catalog);
}

DateValue Day(int year, int month, int day) { return *DateFromFields(year, month, day, 0, 0, 0); }

// Lock-screen, desktop and kept pictures, several of them the same bytes.
std::map<std::string, FakeFile> Collection() {
  const DateValue old = Day(2020, 1, 1);
  return {
      {kLock + "a", {1920, 1080, Jpeg("a"), Day(2024, 7, 10)}},
      {kLock + "tall", {1080, 1920, Jpeg("tall"), Day(2024, 7, 11)}},
      {kIris + "1\\b.jpg", {1920, 1080, Jpeg("b"), Day(2024, 7, 12)}},
      // Copies of Windows' pictures: left out, whatever their dates.
      {kKept + "\\2024-07-10 000000 a.jpg", {1920, 1080, Jpeg("a"), old}},
      {kKept + "\\2024-07-12 000000 b.jpg", {1920, 1080, Jpeg("b"), old}},
      // Gone from Windows: dated by their names, else by the file.
      {kKept + "\\2023-05-06 071809 Lake.jpg", {1920, 1080, Jpeg("lake"), old}},
      {kKept + "\\2023-05-06 071809", {1920, 1080, Jpeg("bare"), old}},
      {kKept + "\\holiday.jpg", {1920, 1080, Jpeg("holiday"), Day(2022, 3, 4)}},
      {kKept + "\\2023-02-30 000000 x.jpg", {1920, 1080, Jpeg("feb30"), Day(2021, 1, 2)}},
      {kKept + "\\2023-05-06 0718090.jpg", {1920, 1080, Jpeg("digit"), Day(2021, 1, 3)}},
      // The same picture kept twice: once, the newer.
      {kKept + "\\2019-01-01 000000 twin.jpg", {1920, 1080, Jpeg("twin"), old}},
      {kKept + "\\2019-01-02 000000 twin (2).jpg", {1920, 1080, Jpeg("twin"), old}},
      // The same size, other bytes: both.
      {kKept + "\\2018-01-01 000000 p.jpg", {1920, 1080, Jpeg("ppp1"), old}},
      {kKept + "\\2018-01-02 000000 q.jpg", {1920, 1080, Jpeg("ppp2"), old}},
      // No picture, a portrait one, one below the folder, one unspellable.
      {kKept + "\\notes.txt", {0, 0, "notes", old}},
      {kKept + "\\2024-01-01 000000 tall.jpg", {1080, 1920, Jpeg("kept tall"), old}},
      {kKept + "\\older\\2017-01-01 000000 deep.jpg", {1920, 1080, Jpeg("deep"), old}},
      {kKept + "\\2016-01-01 000000 ?.jpg", {1920, 1080, Jpeg("unspellable"), old}},
  };
}

}  // namespace

TEST_CASE("KeptNameDate") {
  struct Row {
    const char* name;
    std::optional<DateValue> date;
  } rows[] = {
      {"2024-07-03 101500 abc.jpg", *DateFromFields(2024, 7, 3, 10, 15, 0)},
      {"2024-07-03 101500.png", *DateFromFields(2024, 7, 3, 10, 15, 0)},
      {"2024-07-03 101500 (2).jpg", *DateFromFields(2024, 7, 3, 10, 15, 0)},
      {"2024-07-03 101500", *DateFromFields(2024, 7, 3, 10, 15, 0)},
      {"0100-01-01 000000 x", kMinDate},
      {"0099-12-31 235959 x", std::nullopt},
      {"2024-02-30 000000 x", std::nullopt},
      {"2024-07-03 246000 x", std::nullopt},
      {"2024-07-03 1015001 x", std::nullopt},
      {"2024-07-03 10150", std::nullopt},
      {"2024-7-03 101500 x", std::nullopt},
      {"2024/07/03 101500 x", std::nullopt},
      {"holiday.jpg", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    CAPTURE(row.name);
    CHECK_EQ(KeptNameDate(row.name), row.date);
  }
}

TEST_CASE("KeptPicturesJoinDatedByNameEachPictureOnce") {
  FakeSystem system;
  system.files = Collection();
  const std::string named = " " + DateToText(*DateFromFields(2023, 5, 6, 7, 18, 9)) + "\n";
  const std::string expected = kKept + "\\2018-01-01 000000 p.jpg 2018年1月1日\n" + kKept +
                               "\\2018-01-02 000000 q.jpg 2018年1月2日\n" + kKept +
                               "\\2019-01-02 000000 twin (2).jpg 2019年1月2日\n" + kKept +
                               "\\2023-02-30 000000 x.jpg 2021年1月2日\n" + kKept +
                               "\\2023-05-06 0718090.jpg 2021年1月3日\n" + kKept +
                               "\\holiday.jpg 2022年3月4日\n" + kKept + "\\2023-05-06 071809" +
                               named + kKept + "\\2023-05-06 071809 Lake.jpg" + named + kLock +
                               "a 2024年7月10日\n" + kIris + "1\\b.jpg 2024年7月12日\n";
  for (const std::string& folder : {kKept, kKept + "\\"}) {
    CAPTURE(folder);
    CHECK_EQ(ScanWith(system, true, folder), expected);
  }
  // Without the desktop's pictures, the kept copy of its picture stays.
  const std::string withoutDesktop = ScanWith(system, false, kKept);
  CHECK_NE(withoutDesktop.find(kKept + "\\2024-07-12 000000 b.jpg 2024年7月12日\n"),
           std::string::npos);
  CHECK_EQ(withoutDesktop.find(kKept + "\\2024-07-10"), std::string::npos);
  CHECK_EQ(withoutDesktop.find(kIris), std::string::npos);
}

// A kept folder that is gone, empty or cannot be listed adds nothing: the
// catalogue is Windows' own.
TEST_CASE("AKeptFolderWithNothingToListAddsNothing") {
  FakeSystem system;
  system.files = Collection();
  const std::string windows = ScanWith(system, true, "");
  for (const std::string& folder : {std::string("E:\\Gone"), std::string("D:\\Kep")}) {
    CAPTURE(folder);
    CHECK_EQ(ScanWith(system, true, folder), windows);
  }
}

// With the index the collection comes out exactly as without it; a warm scan
// reads no kept picture, and a kept folder left out of a scan keeps its
// records for the next one that takes it.
TEST_CASE("TheIndexSparesTheCollection") {
  for (const bool desktop : {false, true}) {
    CAPTURE(desktop);
    FakeSystem cold;
    cold.files = Collection();
    const std::string full = ScanWith(cold, desktop, kKept);
    MemoryIndex index;
    CHECK_EQ(ScanWith(cold, desktop, kKept, &index), full);

    FakeSystem warm;
    warm.files = Collection();
    CHECK_EQ(ScanWith(warm, desktop, kKept, &index), full);
    CHECK_EQ(warm.reads.load(), 0);
    CHECK_EQ(warm.fingerprints.load(), 0);

    const std::size_t held = index.files.size();
    FakeSystem without;
    without.files = Collection();
    ScanWith(without, desktop, "", &index);
    CHECK_EQ(index.files.size(), held);
    CHECK_EQ(ScanWith(warm, desktop, kKept, &index), full);
    CHECK_EQ(warm.reads.load(), 0);

    // A kept picture gone from the folder leaves the index.
    FakeSystem fewer;
    fewer.files = Collection();
    fewer.files.erase(kKept + "\\holiday.jpg");
    const std::string fewerFull = ScanWith(fewer, desktop, kKept);
    CHECK_EQ(ScanWith(fewer, desktop, kKept, &index), fewerFull);
    CHECK_EQ(index.files.count(kKept + "\\holiday.jpg"), 0u);
  }
}

// Left for later, the kept pictures the index does not hold yet wait: the
// first scan shows Windows' own pictures (and the kept ones the index
// holds), and the catalogue grows as the rest are measured on a thread of
// their own, the cursor staying on its picture, until it is what one scan of
// everything makes. The index learns them as they join; a scan started
// meanwhile makes the work's results count for nothing.
TEST_CASE("KeptPicturesLeftForLaterJoinAsTheyAreMeasured") {
  for (const bool desktop : {false, true}) {
    CAPTURE(desktop);
    FakeSystem system;
    system.files = Collection();
    const std::string full = ScanWith(system, desktop, kKept);
    const std::string windows = ScanWith(system, desktop, "");

    MemoryIndex index;
    system.reads = 0;
    PushCatalog catalog(system);
    catalog.set_with_desktop_pictures(desktop);
    catalog.set_kept_folder(kKept);
    catalog.set_kept_later(true);
    catalog.set_index(&index);
    Text folder = kLock;
    catalog.Scan(folder);
    CHECK_EQ(Describe(catalog), windows);
    CHECK_EQ(system.reads.load(), 0);
    const PushCatalog::IndexChanges first = catalog.TakeIndexChanges();
    index.Store(first.files, first.gone);

    // On the lock-screen picture "a".
    std::int32_t at = 0;
    for (std::int32_t p = 1; p <= catalog.Count(); ++p) {
      if (catalog.EntryAt(p).path == kLock + "a") at = p;
    }
    REQUIRE(at > 0);
    catalog.set_cursor(at);
    std::shared_ptr<KeptWork> work = catalog.TakeKeptWork();
    REQUIRE(work != nullptr);
    CHECK(catalog.TakeKeptWork() == nullptr);
    std::vector<std::int32_t> counts;
    bool more = true;
    while (more) {
      more = MeasureSomeKept(*work, 3);
      CHECK(catalog.JoinKept(*work));
      counts.push_back(catalog.Count());
      CHECK_EQ(catalog.EntryAt(catalog.cursor()).path, kLock + "a");
    }
    CHECK(KeptWorkFinished(*work));
    CHECK_EQ(Describe(catalog), full);
    CHECK(std::is_sorted(counts.begin(), counts.end()));
    CHECK_GT(counts.size(), 2u);
    CHECK_LT(counts.front(), counts.back());
    const PushCatalog::IndexChanges joined = catalog.TakeIndexChanges();
    index.Store(joined.files, joined.gone);

    // Warm: nothing waits and no kept picture is read.
    FakeSystem warm;
    warm.files = Collection();
    PushCatalog again(warm);
    again.set_with_desktop_pictures(desktop);
    again.set_kept_folder(kKept);
    again.set_kept_later(true);
    again.set_index(&index);
    Text lock = kLock;
    again.Scan(lock);
    CHECK_EQ(Describe(again), full);
    CHECK(again.TakeKeptWork() == nullptr);
    CHECK_EQ(warm.reads.load(), 0);
  }

  FakeSystem system;
  system.files = Collection();
  PushCatalog catalog(system);
  catalog.set_kept_folder(kKept);
  catalog.set_kept_later(true);
  Text folder = kLock;
  catalog.Scan(folder);
  std::shared_ptr<KeptWork> stale = catalog.TakeKeptWork();
  REQUIRE(stale != nullptr);
  catalog.Scan(folder);
  const std::string rescanned = Describe(catalog);
  while (MeasureSomeKept(*stale, 4)) {
  }
  CHECK_FALSE(catalog.JoinKept(*stale));
  CHECK_EQ(Describe(catalog), rescanned);
  // Stopped, the work ends after the file it is on.
  std::shared_ptr<KeptWork> stopped = catalog.TakeKeptWork();
  REQUIRE(stopped != nullptr);
  StopKept(*stopped);
  CHECK_FALSE(MeasureSomeKept(*stopped, 100));
  CHECK(KeptWorkFinished(*stopped));
}

// The user deletes a Windows picture while the kept pictures are still
// joining: the batches after it read no file on the thread that takes them
// in (the window's), and the picture deleted stays out.
TEST_CASE("AfterADeleteTheKeptPicturesJoinReadingNothingAndItStaysOut") {
  FakeSystem system;
  system.files = Collection();
  // Measured without its fingerprint, as Windows' pictures are while none
  // is unwanted.
  system.files[kLock + "c"] = {1920, 1080, Jpeg("c, of a size of its own"), Day(2024, 7, 9)};
  const std::string full = ScanWith(system, false, kKept);
  PushCatalog catalog(system);
  catalog.set_kept_folder(kKept);
  catalog.set_kept_later(true);
  Text folder = kLock;
  catalog.Scan(folder);
  std::int32_t at = 0;
  for (std::int32_t p = 1; p <= catalog.Count(); ++p) {
    if (catalog.EntryAt(p).path == kLock + "a") at = p;
  }
  REQUIRE(at > 0);
  catalog.set_cursor(at);
  std::shared_ptr<KeptWork> work = catalog.TakeKeptWork();
  REQUIRE(work != nullptr);
  MeasureSomeKept(*work, 2);
  REQUIRE(catalog.JoinKept(*work));

  const std::string a = Jpeg("a");
  catalog.Hide(
      *FingerprintOfBytes(Bytes(reinterpret_cast<const std::uint8_t*>(a.data()), a.size())));
  catalog.DropCurrent({});
  while (MeasureSomeKept(*work, 3)) {
  }
  system.fingerprints = 0;
  system.reads = 0;
  REQUIRE(catalog.JoinKept(*work));
  CHECK_EQ(system.fingerprints.load(), 0);
  CHECK_EQ(system.reads.load(), 0);
  std::string expected = full;
  const std::size_t line = expected.find(kLock + "a ");
  REQUIRE(line != std::string::npos);
  expected.erase(line, expected.find('\n', line) + 1 - line);
  CHECK_EQ(Describe(catalog), expected);
}

// A kept folder that is one of Windows' own (chosen before such folders
// were refused), in whatever letter case, is no collection: a scan takes no
// kept pictures from it.
TEST_CASE("AKeptFolderOfWindowsOwnIsNoCollection") {
  FakeSystem system;
  system.files = Collection();
  system.files[kIris + "top.jpg"] = {1920, 1080, Jpeg("top"), Day(2024, 7, 13)};
  const std::string windows = ScanWith(system, false, "");
  std::string lower = kIris;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  for (const std::string& kept : {kIris, lower, kIris.substr(0, kIris.size() - 1)}) {
    CAPTURE(kept);
    CHECK_EQ(ScanWith(system, false, kept), windows);
  }
  PushCatalog catalog(system);
  CHECK(catalog.IsWindowsFolder(lower + "1\\b.jpg"));
  CHECK_FALSE(catalog.IsWindowsFolder(kKept));
}
