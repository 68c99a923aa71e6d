// The scan and the asset folder over a made-up system: an environment, a set
// of existing folders and one listed folder whose files have fixed sizes and
// dates.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "tests/support/catalog_checks.h"
#include "tests/support/doctest.h"
#include "tests/support/emulation.h"
#include "tests/support/fatal_throw.h"

namespace {

struct FakeFile {
  std::string name;
  bool directory;
  std::int32_t width;
  std::int32_t height;
  DateValue date;
};

// What a file holds: the start of a progressive JPEG that declares the file's
// sides, or a few bytes of no picture where it has none.
std::vector<std::uint8_t> FakeBytes(const FakeFile& file) {
  if (file.width <= 0 || file.height <= 0)
    return {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  const auto w = static_cast<std::uint32_t>(file.width);
  const auto h = static_cast<std::uint32_t>(file.height);
  return {0xFF,
          0xD8,
          0xFF,
          0xC2,
          0x00,
          0x11,
          0x08,
          static_cast<std::uint8_t>(h >> 8),
          static_cast<std::uint8_t>(h),
          static_cast<std::uint8_t>(w >> 8),
          static_cast<std::uint8_t>(w),
          0x03,
          0x01,
          0x11,
          0x00,
          0x02,
          0x11,
          0x01,
          0x03,
          0x11,
          0x01};
}

// The made-up system. The scan's workers read and measure files and ask for
// dates from several threads, so what they record is kept under a lock. It
// also counts the memory the workers hold: the bytes of every file read and
// not yet let go, and while a file is measured, the coefficients a
// progressive JPEG of its sides keeps (6 bytes a pixel: three full-size
// components).
struct FakeSystem final : ScanPlatform {
  std::map<std::string, std::string> environment;
  std::set<std::string> folders;
  std::string listed;  // the folder whose files the search finds, ending in "\"
  std::vector<FakeFile> files;
  std::map<std::string, std::uint64_t> listedSizes;  // by name; else the size of its bytes
  int threads = 3;
  bool slowMeasurements = false;  // a measurement of a large picture takes a moment
  // Each measurement takes a moment, and the first ones wait until `threads`
  // are under way together (a barrier): any thread beyond them is then
  // measuring beside them.
  bool overlapMeasurements = false;

  mutable std::vector<std::string> patterns;
  mutable std::mutex lock;
  mutable std::vector<std::string> measured;
  mutable std::vector<std::string> dated;
  mutable int open = 0;
  mutable int closed = 0;
  mutable std::uint64_t held = 0;  // bytes
  mutable int filesHeld = 0;       // read and not yet let go
  mutable std::uint64_t mostHeld = 0;
  mutable std::vector<std::string> overBudget;  // what happened beyond the budget
  mutable std::condition_variable measuring;
  mutable int inFlight = 0;  // measurements under way
  mutable int mostInFlight = 0;
  mutable bool gathered = false;
  mutable std::set<std::thread::id> measuringThreads;

  struct File final : PictureFile {
    const FakeSystem& system;
    const std::string path;
    const FakeFile* file;
    const std::vector<std::uint8_t> content;
    File(const FakeSystem& owner, const Text& at)
        : system(owner),
          path(at),
          file(owner.FileAt(at)),
          content(file ? FakeBytes(*file) : std::vector<std::uint8_t>()) {
      system.Hold(content.size(), "reading " + path, 1);
    }
    ~File() override { system.Release(content.size(), 1); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    Bytes bytes() const override { return content; }
    PictureSize Measure() const override {
      const std::uint64_t coefficients =
          file ? std::uint64_t{6} * static_cast<std::uint64_t>(std::max(file->width, 0)) *
                     static_cast<std::uint64_t>(std::max(file->height, 0))
               : 0;
      system.Hold(coefficients, "measuring " + path, 0);
      if (system.slowMeasurements && coefficients > (std::uint64_t{64} << 20)) {
        for (int i = 0; i < 5000; ++i) std::this_thread::yield();
      }
      const PictureSize size = system.MeasurePicture(path);
      system.Release(coefficients, 0);
      return size;
    }
  };

  void Hold(std::uint64_t bytes, const std::string& what, int fileCount) const {
    std::lock_guard<std::mutex> hold(lock);
    held += bytes;
    filesHeld += fileCount;
    // One file on its own may take more than the budget.
    if (held > kMeasuringBudget && filesHeld > 1) overBudget.push_back(what);
    if (filesHeld > 1) mostHeld = std::max(mostHeld, held);
  }
  void Release(std::uint64_t bytes, int fileCount) const {
    std::lock_guard<std::mutex> hold(lock);
    held -= bytes;
    filesHeld -= fileCount;
  }

  struct Search final : DirectorySearch {
    const FakeSystem& system;
    std::size_t next = 0;
    explicit Search(const FakeSystem& owner) : system(owner) { ++system.open; }
    ~Search() override {
      --system.open;
      ++system.closed;
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    bool Next(ListedItem* item) override {
      if (next >= system.files.size()) return false;
      const FakeFile& file = system.files[next++];
      auto size = system.listedSizes.find(file.name);
      *item = {file.name, file.directory,
               size != system.listedSizes.end() ? size->second : FakeBytes(file).size()};
      return true;
    }
  };

  const FakeFile* FileAt(const Text& path) const {
    for (const FakeFile& file : files)
      if (listed + file.name == path && !file.directory) return &file;
    return nullptr;
  }

  Text GetEnvironmentText(const Text& name) const override {
    auto found = environment.find(name);
    return found == environment.end() ? Text() : found->second;
  }
  bool FolderExists(const Text& folder) const override { return folders.count(folder) > 0; }
  std::unique_ptr<DirectorySearch> FindFirst(const Text& pattern, ListedItem* item) const override {
    patterns.push_back(pattern);
    if (pattern != listed + "*.*" || files.empty()) return nullptr;
    auto search = std::make_unique<Search>(*this);
    search->Next(item);
    return search;
  }
  PictureSize MeasurePicture(const Text& path) const override {
    {
      std::unique_lock<std::mutex> hold(lock);
      measured.push_back(path);
      measuringThreads.insert(std::this_thread::get_id());
      if (overlapMeasurements) {
        mostInFlight = std::max(mostInFlight, ++inFlight);
        measuring.notify_all();
        // A barrier, with no time limit: however loaded the machine, the
        // first measurements all wait for each other.
        if (!gathered) {
          measuring.wait(hold, [&] { return gathered || inFlight >= threads; });
          gathered = true;
        }
        hold.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        hold.lock();
        --inFlight;
      }
    }
    const FakeFile* file = FileAt(path);
    return file ? PictureSize{file->width, file->height} : PictureSize{};
  }
  DateValue GetFileDate(const Text& path) const override {
    {
      std::lock_guard<std::mutex> hold(lock);
      dated.push_back(path);
    }
    const FakeFile* file = FileAt(path);
    return file ? file->date : kMinDate;
  }
  int MeasuringThreads() const override {
    if (threads > 1) emulation::SkipWhereThreadsAreUnreliable();
    return threads;
  }
  std::unique_ptr<PictureFile> ReadPictureFile(const Text& path) const override {
    // A file the listing gives as larger than the budget is read alone.
    for (const auto& [name, size] : listedSizes) {
      std::lock_guard<std::mutex> hold(lock);
      if (listed + name == path && size > kMeasuringBudget && filesHeld > 0) {
        overBudget.push_back("reading " + path);
      }
    }
    return std::make_unique<File>(*this, path);
  }
};

const std::string kFolder = "C:\\Users\\a\\AppData\\Local\\Assets\\";

}  // namespace

TEST_CASE("ScanKeepsLandscapePicturesOldestFirst") {
  FakeSystem fake;
  fake.listed = kFolder;
  fake.files = {
      {".", true, 0, 0, 0},
      {"..", true, 0, 0, 0},
      {"wide", false, 1920, 1080, 44000.5},
      {"tall", false, 1080, 1920, 43000},
      {"square", false, 100, 100, 43000},
      {"unreadable", false, 0, 0, 43000},
      {"sub", true, 1920, 1080, 40000},  // a folder is never measured
      {"older", false, 1280, 720, 43999.25},
      {"one-wider", false, 101, 100, 45000},
  };
  PushCatalog catalog(fake);
  Text folder = kFolder;
  catalog.Scan(folder);

  CHECK_EQ(Names(catalog), std::string("older wide one-wider "));
  PushEntry wide = catalog.EntryAt(2);
  CHECK_EQ(wide.path, kFolder + "wide");
  CHECK_EQ(wide.width, 1920);
  CHECK_EQ(wide.height, 1080);
  CHECK_EQ(wide.date, 44000.5);
  for (const std::string& path : fake.measured) {
    INFO(path);
    CHECK((path != kFolder + "sub" && path != kFolder + "." && path != kFolder + ".."));
  }
  CHECK_EQ(fake.patterns, std::vector<std::string>{kFolder + "*.*"});
  CHECK_EQ(fake.open, 0);
  CHECK_EQ(fake.closed, 1);
}

TEST_CASE("ScanMeasuresEachFileOnceAndDatesOnlyLandscapePictures") {
  FakeSystem fake;
  fake.listed = kFolder;
  fake.files = {
      {"wide", false, 1920, 1080, 2}, {"tall", false, 1080, 1920, 2},
      {"square", false, 64, 64, 2},   {"none", false, 0, 0, 2},
      {"sub", true, 1920, 1080, 2},   {"wide2", false, 1280, 720, 1},
  };
  PushCatalog catalog(fake);
  Text folder = kFolder;
  catalog.Scan(folder);
  CHECK_EQ(Names(catalog), std::string("wide2 wide "));
  const std::multiset<std::string> measured(fake.measured.begin(), fake.measured.end());
  const std::multiset<std::string> eachFileOnce = {
      kFolder + "wide", kFolder + "tall", kFolder + "square", kFolder + "none", kFolder + "wide2"};
  CHECK(measured == eachFileOnce);
  const std::multiset<std::string> dated(fake.dated.begin(), fake.dated.end());
  const std::multiset<std::string> landscape = {kFolder + "wide", kFolder + "wide2"};
  CHECK(dated == landscape);
}

// Many files with many equal dates, measured by one thread and by several:
// the catalogue is the same, entry for entry, and it is the listing's
// landscape files in stable date order.
TEST_CASE("ParallelScanGivesTheSerialCatalogue") {
  FakeSystem fake;
  fake.listed = kFolder;
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (int i = 0; i < 2000; ++i) {
    const auto width = static_cast<std::int32_t>(next(4) * 500);
    const auto height = static_cast<std::int32_t>(next(4) * 500);
    const DateValue date = 44000 + static_cast<DateValue>(next(40)) / 4;
    fake.files.push_back({"f" + std::to_string(i), next(50) == 0, width, height, date});
  }
  std::vector<const FakeFile*> expected;
  std::size_t fileCount = 0;
  for (const FakeFile& file : fake.files) {
    if (file.directory) continue;
    ++fileCount;
    if (file.width > file.height) expected.push_back(&file);
  }
  std::stable_sort(expected.begin(), expected.end(), [](const FakeFile* a, const FakeFile* b) {
    return DateSortKey(a->date) < DateSortKey(b->date);
  });

  for (int threads : {1, 2, 4, 8}) {
    INFO(("threads " + std::to_string(threads)));
    fake.threads = threads;
    fake.measured.clear();
    PushCatalog catalog(fake);
    Text folder = kFolder;
    catalog.Scan(folder);
    CHECK_EQ(fake.measured.size(), fileCount);
    CHECK_EQ(catalog.Count(), static_cast<std::int32_t>(expected.size()));
    if (catalog.Count() != static_cast<std::int32_t>(expected.size())) continue;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const PushEntry entry = catalog.EntryAt(static_cast<std::int32_t>(i + 1));
      if (entry.name != expected[i]->name || entry.width != expected[i]->width ||
          entry.height != expected[i]->height || entry.date != expected[i]->date) {
        CHECK_EQ(entry.name, expected[i]->name);
        break;
      }
    }
  }
}

// Measuring a file holds its bytes and the reader's memory for a picture of
// the sides its header declares. However many threads measure, what they
// hold together stays within the budget, save for one file that is larger
// than the whole budget and is then measured alone; and the catalogue is the
// same as one thread's.
TEST_CASE("ScanStaysWithinItsMemoryBudgetOnAnyNumberOfThreads") {
  FakeSystem fake;
  fake.listed = kFolder;
  fake.slowMeasurements = true;
  const auto add = [&fake](const std::string& name, std::int32_t width, std::int32_t height,
                           DateValue date) {
    fake.files.push_back({name, false, width, height, date});
  };
  for (int i = 0; i < 20; ++i) {
    if (i % 3 == 0) {
      add("tall" + std::to_string(i), 1080, 1920, 44000);
    } else {
      add("wide" + std::to_string(i), 1920, 1080, 44000 + i % 4);
    }
  }
  // 150 MiB each while measured: three at once are more than the budget.
  for (int i = 0; i < 12; ++i) add("large" + std::to_string(i), 7500, 3500, 44000 + i % 5);
  // 412 MiB, more than the whole budget, wider and higher.
  add("huge", 12000, 6000, 44002);
  add("huge-tall", 6000, 12000, 44002);
  for (int i = 0; i < 3; ++i) add("large-again" + std::to_string(i), 7500, 3500, 44001);
  // A file the listing gives as 1 GiB, and one it gives as empty.
  add("long", 0, 0, 44000);
  fake.listedSizes["long"] = std::uint64_t{1} << 30;
  add("short", 1920, 1080, 44003);
  fake.listedSizes["short"] = 0;
  for (int i = 20; i < 40; ++i) add("wide" + std::to_string(i), 1920, 1080, 44000 + i % 3);

  std::vector<PushEntry> serial;
  for (int threads : {1, 2, 4}) {
    INFO(("threads " + std::to_string(threads)));
    fake.threads = threads;
    fake.measured.clear();
    fake.overBudget.clear();
    PushCatalog catalog(fake);
    Text folder = kFolder;
    catalog.Scan(folder);
    CHECK_EQ(fake.measured.size(), fake.files.size());
    CHECK_EQ(fake.filesHeld, 0);
    CHECK_EQ(fake.held, 0u);
    if (!fake.overBudget.empty()) {
      INFO(fake.overBudget.front());
      CHECK_EQ(fake.overBudget.size(), 0u);
    }
    std::vector<PushEntry> entries;
    for (std::int32_t p = 1; p <= catalog.Count(); ++p) entries.push_back(catalog.EntryAt(p));
    if (threads == 1) {
      serial = entries;
      CHECK_EQ(entries.size(), 20u + 12 + 1 + 3 + 1 + 20 - 7);
      continue;
    }
    CHECK_EQ(entries.size(), serial.size());
    for (std::size_t i = 0; i < std::min(entries.size(), serial.size()); ++i) {
      const PushEntry& a = entries[i];
      const PushEntry& b = serial[i];
      if (a.name != b.name || a.path != b.path || a.width != b.width || a.height != b.height ||
          a.date != b.date) {
        CHECK_EQ(a.name, b.name);
        break;
      }
    }
  }
}

// The scan measures on at most as many threads as the platform allows, the
// caller's among them: never more measurements under way at once, never more
// threads measuring, and one thread means the caller's alone.
TEST_CASE("ScanNeverMeasuresOnMoreThreadsThanItsCap") {
  FakeSystem fake;
  fake.listed = kFolder;
  fake.overlapMeasurements = true;
  for (int i = 0; i < 24; ++i)
    fake.files.push_back({"f" + std::to_string(i), false, 1920, 1080, 44000.0 + i});

  for (int threads : {1, 2, 4}) {
    INFO(("threads " + std::to_string(threads)));
    fake.threads = threads;
    fake.measured.clear();
    fake.measuringThreads.clear();
    fake.mostInFlight = 0;
    fake.gathered = false;
    PushCatalog catalog(fake);
    Text folder = kFolder;
    catalog.Scan(folder);
    CHECK_EQ(catalog.Count(), 24);
    CHECK_EQ(fake.measured.size(), 24u);
    CHECK_EQ(fake.inFlight, 0);
    CHECK_EQ(fake.mostInFlight, threads);
    CHECK_EQ(fake.measuringThreads.size(), static_cast<std::size_t>(threads));
    if (threads == 1) CHECK_EQ(fake.measuringThreads.count(std::this_thread::get_id()), 1u);
  }
}

TEST_CASE("ScanKeepsListingOrderAmongEqualDates") {
  FakeSystem fake;
  fake.listed = kFolder;
  fake.files = {
      {"z", false, 1920, 1080, 44000},      {"y", false, 1920, 1080, 44000},
      {"newest", false, 1920, 1080, 44001}, {"x", false, 1920, 1080, 44000},
      {"oldest", false, 1920, 1080, 100},   {"dir", true, 0, 0, 0},
  };
  PushCatalog catalog(fake);
  Text folder = kFolder;
  catalog.Scan(folder);
  CHECK_EQ(Names(catalog), std::string("oldest z y x newest "));
  CHECK_EQ(fake.open, 0);  // the listing ended on a folder and was closed
}

TEST_CASE("ScanWithoutLandscapePicturesGivesThePlaceholder") {
  struct Row {
    const char* what;
    std::string listed;
    std::vector<FakeFile> files;
  } rows[] = {
      {"missing folder", "C:\\elsewhere\\", {{"wide", false, 1920, 1080, 44000}}},
      {"empty folder", kFolder, {}},
      {"only folders", kFolder, {{".", true, 0, 0, 0}, {"..", true, 0, 0, 0}}},
      {"no landscape file",
       kFolder,
       {{"tall", false, 1080, 1920, 44000}, {"square", false, 64, 64, 44000}}},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    FakeSystem fake;
    fake.listed = row.listed;
    fake.files = row.files;
    PushCatalog catalog(fake);
    catalog.Append({"stale", "stale", 1, 2, 3.0, nullptr});
    Text folder = kFolder;
    catalog.Scan(folder);
    CheckPlaceholder(catalog);
    CHECK_EQ(fake.open, 0);
  }
}

TEST_CASE("RescanReplacesEntriesAndKeepsTheCursor") {
  FakeSystem fake;
  fake.listed = kFolder;
  fake.files = {{"a", false, 1920, 1080, 1},
                {"b", false, 1920, 1080, 2},
                {"c", false, 1920, 1080, 3},
                {"d", false, 1920, 1080, 4}};
  PushCatalog catalog(fake);
  Text folder = kFolder;
  catalog.Scan(folder);
  CHECK_EQ(catalog.Count(), 4);
  catalog.set_cursor(3);

  fake.files.resize(2);
  catalog.Scan(folder);
  CHECK_EQ(Names(catalog), std::string("a b "));
  CHECK_EQ(catalog.cursor(), 3);

  fake.files.clear();
  catalog.Scan(folder);
  CheckPlaceholder(catalog);
  CHECK_EQ(catalog.cursor(), 3);
}

TEST_CASE("ScanEndsTheCallersFolderWithABackslash") {
  struct Row {
    const char* what;
    std::string given;
    std::string after;
  } rows[] = {
      {"without", "C:\\Assets", "C:\\Assets\\"},
      {"with", "C:\\Assets\\", "C:\\Assets\\"},
      {"empty", "", "\\"},
      // 0x81 0x5C is one double-byte character, not a closing backslash.
      {"double-byte character with a 0x5C second byte", "C:\\\x81\x5C", "C:\\\x81\x5C\\"},
      {"double-byte character, then a backslash", "C:\\\x81\x5C\\", "C:\\\x81\x5C\\"},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    FakeSystem fake;
    fake.listed = row.after;
    fake.files = {{"p.jpg", false, 1920, 1080, 44000}};
    PushCatalog catalog(fake);
    Text folder = row.given;
    catalog.Scan(folder);
    CHECK_EQ(folder, row.after);
    CHECK_EQ(fake.patterns, std::vector<std::string>{row.after + "*.*"});
    CHECK_EQ(catalog.EntryAt(1).path, row.after + "p.jpg");
  }
}

TEST_CASE("AssetFolderFromTheEnvironment") {
  const std::string tail =
      "Packages\\Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy\\LocalState\\Assets";
  const std::string local = "C:\\Users\\a\\AppData\\Local\\";
  const std::string derived = local + tail;
  struct Row {
    const char* what;
    std::map<std::string, std::string> environment;
    std::set<std::string> folders;
    std::string expected;
  } rows[] = {
      {"usual TMP", {{"TMP", "C:\\Users\\a\\AppData\\Local\\Temp"}}, {derived}, derived},
      {"usual TMP, folder missing, no LOCALAPPDATA",
       {{"TMP", "C:\\Users\\a\\AppData\\Local\\Temp"}},
       {},
       derived},
      {"TMP with a closing backslash",
       {{"TMP", "C:\\Users\\a\\AppData\\Local\\Temp\\"}},
       {derived},
       derived},
      {"TMP with two closing backslashes",
       {{"TMP", "C:\\Users\\a\\AppData\\Local\\Temp\\\\"}},
       {derived},
       derived},
      {"missing TMP", {}, {}, tail},
      {"TMP of four bytes", {{"TMP", "C:\\T"}}, {}, tail},
      {"TMP of five bytes", {{"TMP", "D:\\Tm"}}, {}, "D" + tail},
      {"missing TMP, relative folder there",
       {{"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local"}},
       {tail},
       tail},
      {"missing TMP, LOCALAPPDATA set",
       {{"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local"}},
       {},
       derived},
      {"TMP elsewhere, LOCALAPPDATA set",
       {{"TMP", "D:\\tmp"}, {"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local"}},
       {derived},
       derived},
      {"LOCALAPPDATA with a closing backslash",
       {{"TMP", "C:\\Temp"}, {"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local\\"}},
       {},
       derived},
      {"TMP ends in a double-byte character with a 0x5C second byte",
       {{"TMP", "C:\\Users\\a\\AppData\\Local\\\x81\x5C\x81\x5C"}},
       {},
       local + tail},
      // A lead byte with nothing after it is a character of its own: the text
      // keeps its length and loses its last four bytes.
      {"TMP ends in a lone lead byte",
       {{"TMP", "C:\\Users\\a\\AppData\\Local\\Tem\xB0"}},
       {derived},
       derived},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    FakeSystem fake;
    fake.environment = row.environment;
    fake.folders = row.folders;
    PushCatalog catalog(fake);
    CHECK_EQ(catalog.GetAssetFolder(), row.expected);
  }
}

TEST_CASE("RefreshAndCreationScanTheAssetFolder") {
  const std::string assets =
      "C:\\Users\\a\\AppData\\Local\\Packages\\Microsoft.Windows.ContentDeliveryManager_"
      "cw5n1h2txyewy\\LocalState\\Assets";
  FakeSystem fake;
  fake.environment = {{"TMP", "C:\\Users\\a\\AppData\\Local\\Temp"}};
  fake.folders = {assets};
  fake.listed = assets + "\\";
  fake.files = {{"b", false, 1920, 1080, 2}, {"a", false, 1920, 1080, 1}};

  std::unique_ptr<PushCatalog> created = PushCatalog::CreateFromAssetFolder(fake);
  CHECK_EQ(Names(*created), std::string("a b "));
  CHECK_EQ(created->EntryAt(1).path, assets + "\\a");
  CHECK_EQ(created->cursor(), 0);

  fake.files.pop_back();
  created->set_cursor(2);
  created->Refresh();
  CHECK_EQ(Names(*created), std::string("b "));
  CHECK_EQ(created->cursor(), 2);
}
