// The scan over real folders the tests build: pictures made here, dates set
// with SetFileTime, and the asset folder found through TMP and LOCALAPPDATA.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "catalog/scan_win32_seam.h"
#include "tests/support/catalog_checks.h"
#include "tests/support/doctest.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/measure_cases.h"
#include "tests/win/full_measurement.h"
#include "tests/win/temp_folder.h"

namespace {

std::vector<std::uint8_t> Jpeg(int width, int height) {
  fixtures::JpegOptions options;
  options.width = width;
  options.height = height;
  options.quality = 60;
  return fixtures::EncodeJpeg(options, [](int x, int y, int c) {
    return static_cast<std::uint8_t>((x / 9 + y / 3 + c * 50) & 0xFF);
  });
}

// Last-write time set to the given day of March 2021, UTC.
bool SetDay(const std::string& path, int day, int hour = 12) {
  SYSTEMTIME fields{};
  fields.wYear = 2021;
  fields.wMonth = 3;
  fields.wDay = static_cast<WORD>(day);
  fields.wHour = static_cast<WORD>(hour);
  FILETIME time;
  if (!SystemTimeToFileTime(&fields, &time)) return false;
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BOOL set = SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  return set != FALSE;
}

// Sets an environment variable for one scope; an empty value removes it.
struct EnvironmentScope {
  std::string name;
  std::string saved;
  bool had;
  EnvironmentScope(const std::string& variable, const std::string& value) : name(variable) {
    char buffer[4096];
    DWORD length = GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
    had = length > 0 && length < sizeof buffer;
    if (had) saved.assign(buffer, length);
    SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
  }
  ~EnvironmentScope() { SetEnvironmentVariableA(name.c_str(), had ? saved.c_str() : nullptr); }
};

struct CurrentDirectoryScope {
  char saved[MAX_PATH];
  explicit CurrentDirectoryScope(const std::string& folder) {
    GetCurrentDirectoryA(MAX_PATH, saved);
    SetCurrentDirectoryA(folder.c_str());
  }
  ~CurrentDirectoryScope() { SetCurrentDirectoryA(saved); }
};

}  // namespace

TEST_CASE("ScanKeepsOnlyReadableLandscapePictures") {
  TempFolder folder("scan");
  std::vector<std::uint8_t> landscape = Jpeg(1920, 1080);
  std::size_t scan = fixtures::ScanDataStart(landscape);
  std::vector<std::uint8_t> cut(
      landscape.begin(),
      landscape.begin() + static_cast<long>(scan + (landscape.size() - scan) / 2));
  std::string text = "no picture here\r\n";

  CHECK(PutFile(folder / "wide", landscape));
  CHECK(PutFile(folder / "tall", Jpeg(1080, 1920)));
  CHECK(PutFile(folder / "square", Jpeg(100, 100)));
  CHECK(PutFile(folder / "empty", {}));
  CHECK(PutFile(folder / "words.txt", std::vector<std::uint8_t>(text.begin(), text.end())));
  CHECK(PutFile(folder / "cut", cut));
  CHECK(PutFile(folder / "locked", landscape));
  CHECK(CreateDirectoryA((folder / "sub.jpg").c_str(), nullptr));
  CHECK(PutFile(folder / "sub.jpg\\inner", landscape));
  CHECK(SetDay(folder / "wide", 10));
  CHECK(SetDay(folder / "cut", 2));
  // Held open without read sharing, the file cannot be read: it measures 0 x 0.
  HANDLE locked = CreateFileA((folder / "locked").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  CHECK(locked != INVALID_HANDLE_VALUE);

  PushCatalog catalog(Win32ScanPlatform());
  Text text_folder = folder.path();
  catalog.Scan(text_folder);
  CloseHandle(locked);

  CHECK_EQ(text_folder, folder.path() + "\\");
  // A JPEG cut in its scan data still decodes at its full size.
  CHECK_EQ(Names(catalog), std::string("cut wide "));
  if (catalog.Count() == 2) {
    PushEntry wide = catalog.EntryAt(2);
    CHECK_EQ(wide.path, folder / "wide");
    CHECK_EQ(wide.width, 1920);
    CHECK_EQ(wide.height, 1080);
    CHECK_EQ(wide.date, GetFileDate(folder / "wide"));
    CHECK(catalog.EntryAt(1).date < wide.date);
  }
}

TEST_CASE("EqualDatesKeepTheListingOrder") {
  TempFolder folder("equal");
  const std::vector<std::uint8_t> picture = Jpeg(320, 200);
  for (const char* name : {"p1", "p2", "p3", "p4", "p5"}) {
    CHECK(PutFile(folder / name, picture));
    CHECK(SetDay(folder / name, 5));
  }
  CHECK(SetDay(folder / "p3", 6));  // newest, so last

  std::string expected;
  for (const std::string& name : folder.Names())
    if (name != "p3") expected += name + " ";
  expected += "p3 ";

  PushCatalog catalog(Win32ScanPlatform());
  Text text_folder = folder.path() + "\\";
  catalog.Scan(text_folder);
  CHECK_EQ(text_folder, folder.path() + "\\");
  CHECK_EQ(Names(catalog), expected);
}

// The real platform, but a file named "gone" is deleted once it is measured,
// before the scan asks for its date.
class VanishingPlatform final : public ScanPlatform {
 public:
  Text GetEnvironmentText(const Text& name) const override {
    return real_.GetEnvironmentText(name);
  }
  bool FolderExists(const Text& folder) const override { return real_.FolderExists(folder); }
  std::unique_ptr<DirectorySearch> FindFirst(const Text& pattern, ListedItem* item) const override {
    return real_.FindFirst(pattern, item);
  }
  PictureSize MeasurePicture(const Text& path) const override {
    const PictureSize size = real_.MeasurePicture(path);
    if (path.size() >= 5 && path.compare(path.size() - 5, 5, "\\gone") == 0) {
      DeleteFileA(path.c_str());
    }
    return size;
  }
  DateValue GetFileDate(const Text& path) const override { return real_.GetFileDate(path); }
  int MeasuringThreads() const override { return real_.MeasuringThreads(); }

 private:
  const ScanPlatform& real_ = Win32ScanPlatform();
};

TEST_CASE("FileGoneAfterItsMeasurementIsDatedAsTheOldest") {
  TempFolder folder("vanish");
  const std::vector<std::uint8_t> picture = Jpeg(320, 200);
  for (const char* name : {"old", "gone", "new"}) CHECK(PutFile(folder / name, picture));
  CHECK(SetDay(folder / "old", 1));
  CHECK(SetDay(folder / "gone", 20));
  CHECK(SetDay(folder / "new", 25));

  const VanishingPlatform platform;
  PushCatalog catalog(platform);
  Text text_folder = folder.path();
  catalog.Scan(text_folder);
  CHECK_EQ(Names(catalog), std::string("gone old new "));
  CHECK_EQ(catalog.EntryAt(1).date, kMinDate);
  CHECK_EQ(catalog.EntryAt(1).width, 320);
  CHECK_EQ(catalog.EntryAt(1).height, 200);
}

// A folder of the files most likely to part a fast measurement from the full
// one: the scan's catalogue is the one the full measurement of every file,
// one by one in listing order, gives.
TEST_CASE("ScanGivesTheCatalogueOfTheFullMeasurement") {
  TempFolder folder("identity");
  int n = 0;
  for (const fixtures::NamedFile& file : fixtures::HardMeasureCases()) {
    const bool variant = file.name.find(" cut at ") != std::string::npos ||
                         file.name.find(" byte ") != std::string::npos;
    if (variant && n % 9 != 0) {
      ++n;
      continue;
    }
    CHECK(PutFile(folder / ("f" + std::to_string(n++)), file.bytes));
  }

  std::vector<PushEntry> expected;
  for (const std::string& name : folder.Names()) {
    const PictureSize size = FullMeasurement(folder / name);
    if (size.width <= size.height) continue;
    expected.push_back(
        {name, folder / name, size.height, size.width, GetFileDate(folder / name), nullptr});
  }
  std::stable_sort(expected.begin(), expected.end(), [](const PushEntry& a, const PushEntry& b) {
    return DateSortKey(a.date) < DateSortKey(b.date);
  });

  PushCatalog catalog(Win32ScanPlatform());
  Text text_folder = folder.path();
  catalog.Scan(text_folder);
  CHECK_EQ(catalog.Count(), static_cast<std::int32_t>(expected.size()));
  CHECK(expected.size() > 300);
  for (std::size_t i = 0;
       i < expected.size() && catalog.Count() == static_cast<std::int32_t>(expected.size()); ++i) {
    const PushEntry entry = catalog.EntryAt(static_cast<std::int32_t>(i + 1));
    if (entry.path == expected[i].path && entry.width == expected[i].width &&
        entry.height == expected[i].height && entry.date == expected[i].date) {
      continue;
    }
    CHECK_EQ(entry.path, expected[i].path);
    CHECK_EQ(entry.width, expected[i].width);
    CHECK_EQ(entry.height, expected[i].height);
    break;
  }
}

TEST_CASE("EmptyOrMissingFolderGivesThePlaceholder") {
  TempFolder folder("none");
  CHECK(CreateDirectoryA((folder / "only-a-folder").c_str(), nullptr));
  CHECK(PutFile(folder / "portrait", Jpeg(300, 400)));
  for (const std::string& path : {folder / "only-a-folder", folder / "missing", folder.path()}) {
    INFO(path);
    PushCatalog catalog(Win32ScanPlatform());
    catalog.set_cursor(3);
    Text text_folder = path;
    catalog.Scan(text_folder);
    CheckPlaceholder(catalog);
    CHECK_EQ(catalog.cursor(), 3);
  }
}

TEST_CASE("AssetFolderFoundThroughTheEnvironment") {
  TempFolder local("local");
  const std::string assets =
      local /
      "Packages\\Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy\\LocalState\\Assets";
  for (const char* part : {"Temp", "Packages",
                           "Packages\\Microsoft.Windows.ContentDeliveryManager_"
                           "cw5n1h2txyewy",
                           "Packages\\Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy\\"
                           "LocalState"})
    CHECK(CreateDirectoryA((local / part).c_str(), nullptr));
  CHECK(CreateDirectoryA(assets.c_str(), nullptr));
  CHECK(PutFile(assets + "\\push", Jpeg(400, 300)));
  const std::string relative =
      "Packages\\Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy\\LocalState\\Assets\\push";

  struct Row {
    const char* what;
    std::string temp;
    std::string localAppData;
    bool inLocal;  // current directory set to the local folder
    std::string expectedPath;
  } rows[] = {
      {"usual TMP", local / "Temp", "", false, assets + "\\push"},
      {"TMP with a closing backslash", local / "Temp\\", "", false, assets + "\\push"},
      {"TMP elsewhere, LOCALAPPDATA set", "C:\\nowhere\\Temp", local.path(), false,
       assets + "\\push"},
      {"missing TMP, LOCALAPPDATA set", "", local.path() + "\\", false, assets + "\\push"},
      {"missing TMP, relative folder", "", "", true, relative},
      {"short TMP, relative folder", "C:\\", "", true, relative},
      {"TMP elsewhere, nothing else", "C:\\nowhere\\Temp", "", false, "未搜索到推送"},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    EnvironmentScope temp("TMP", row.temp);
    EnvironmentScope localAppData("LOCALAPPDATA", row.localAppData);
    CurrentDirectoryScope directory(row.inLocal ? local.path() : std::string("C:\\"));
    std::unique_ptr<PushCatalog> catalog = PushCatalog::CreateFromAssetFolder(Win32ScanPlatform());
    CHECK_EQ(catalog->Count(), 1);
    CHECK_EQ(catalog->EntryAt(1).path, row.expectedPath);
    CHECK_EQ(catalog->cursor(), 0);
  }
}

namespace {

// Memory for reading, counted: how many blocks were had, and how many bytes
// are still held. Each block carries its size before it.
std::atomic<int> g_blocksHad{0};
std::atomic<std::int64_t> g_bytesHeld{0};
constexpr std::size_t kSizeSlot = 16;

void* CountedAllocate(std::size_t size) {
  auto* block = static_cast<std::uint8_t*>(std::malloc(size + kSizeSlot));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  ++g_blocksHad;
  g_bytesHeld += static_cast<std::int64_t>(size);
  return block + kSizeSlot;
}

void CountedRelease(void* data) {
  if (data == nullptr) return;
  auto* block = static_cast<std::uint8_t*>(data) - kSizeSlot;
  g_bytesHeld -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

// The memory a scan reads files into is let go once the scan is done, by the
// thread that scanned too (the window's, for the whole life of the program):
// after the first scan and after each one the desktop option starts.
TEST_CASE("ScanLetsGoOfItsReadingMemoryWhenDone") {
  TempFolder folder("reading");
  const std::vector<std::uint8_t> picture = Jpeg(320, 200);
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) CHECK(PutFile(folder / name, picture));

  ScanSystemCalls calls;
  calls.Allocate = CountedAllocate;
  calls.Release = CountedRelease;
  const std::unique_ptr<ScanPlatform> platform = MakeWin32ScanPlatform(calls);
  std::vector<std::int64_t> heldAfterScans;
  std::int32_t count = 0;
  // A thread of its own, whose reading memory no earlier scan has left.
  std::thread window([&] {
    PushCatalog catalog(*platform);
    for (bool desktop : {false, true, false}) {
      catalog.set_with_desktop_pictures(desktop);
      Text path = folder.path();
      catalog.Scan(path);
      heldAfterScans.push_back(g_bytesHeld.load());
    }
    count = catalog.Count();
  });
  window.join();
  CHECK(count >= 6);               // with whatever desktop pictures the system has
  CHECK(g_blocksHad.load() >= 3);  // the files were read into counted memory
  CHECK_EQ(heldAfterScans, std::vector<std::int64_t>{0, 0, 0});
}

// A thread that read files for the scan lets go of what it kept when it ends,
// whether the scan was done on it or not; the file's bytes stay whole while
// another file is read on the same thread.
TEST_CASE("AThreadThatReadForTheScanLetsGoOfItsMemoryWhenItEnds") {
  TempFolder folder("ending");
  const std::vector<std::uint8_t> small = Jpeg(320, 200), large = Jpeg(640, 400);
  CHECK(PutFile(folder / "small", small));
  CHECK(PutFile(folder / "large", large));

  ScanSystemCalls calls;
  calls.Allocate = CountedAllocate;
  calls.Release = CountedRelease;
  const std::unique_ptr<ScanPlatform> platform = MakeWin32ScanPlatform(calls);
  const std::int64_t heldBefore = g_bytesHeld.load();
  std::int64_t heldWhileRunning = 0;
  std::thread worker([&] {
    {
      const std::unique_ptr<PictureFile> first = platform->ReadPictureFile(folder / "large");
      const std::unique_ptr<PictureFile> second = platform->ReadPictureFile(folder / "small");
      const Bytes one = first->bytes(), other = second->bytes();
      CHECK(std::equal(one.begin(), one.end(), large.begin(), large.end()));
      CHECK(std::equal(other.begin(), other.end(), small.begin(), small.end()));
    }
    heldWhileRunning = g_bytesHeld.load() - heldBefore;
  });
  worker.join();
  CHECK(heldWhileRunning > 0);  // kept from one file to the next
  CHECK_EQ(g_bytesHeld.load(), heldBefore);
}
