// The desktop's Spotlight pictures found by the real scan, in the folders the
// system reports: the downloaded ones below the local application-data
// folder and the shipped ones below the Windows folder, beside a lock-screen
// folder of the test's own.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "catalog/scan_win32_seam.h"
#include "services/date.h"
#include "tests/support/catalog_checks.h"
#include "tests/support/doctest.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/win/spotlight_folders.h"
#include "tests/win/temp_folder.h"

namespace {

std::vector<std::uint8_t> Jpeg(int width, int height, int shade = 0) {
  fixtures::JpegOptions options;
  options.width = width;
  options.height = height;
  options.quality = 60;
  return fixtures::EncodeJpeg(options, [shade](int x, int y, int c) {
    return static_cast<std::uint8_t>((x / 3 + y + c * 50 + shade * 37) & 0xFF);
  });
}

// Last-write time set to the given day of May 2024, noon UTC.
bool SetDay(const std::string& path, int day) {
  SYSTEMTIME fields{};
  fields.wYear = 2024;
  fields.wMonth = 5;
  fields.wDay = static_cast<WORD>(day);
  fields.wHour = 12;
  FILETIME time;
  if (!SystemTimeToFileTime(&fields, &time)) return false;
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BOOL set = SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  return set != FALSE;
}

bool PutPicture(const std::string& path, const std::vector<std::uint8_t>& bytes, int day) {
  return PutFile(path, bytes) && SetDay(path, day);
}

Text ScanNames(const std::string& lockFolder, bool withDesktop, PushCatalog* kept = nullptr) {
  PushCatalog catalog(Win32ScanPlatform());
  catalog.set_with_desktop_pictures(withDesktop);
  Text folder = lockFolder;
  catalog.Scan(folder);
  if (kept != nullptr) *kept = std::move(catalog);
  return Names(catalog);
}

}  // namespace

// The platform finds the two folders where the system says they are, not
// from TMP.
TEST_CASE("TheDesktopFoldersAreTheSystemsKnownFolders") {
  char saved[MAX_PATH] = {};
  const DWORD had = GetEnvironmentVariableA("TMP", saved, MAX_PATH);
  SetEnvironmentVariableA("TMP", "D:\\elsewhere\\Temp");
  const Text local = Win32ScanPlatform().LocalAppDataFolder();
  SetEnvironmentVariableA("TMP", had > 0 ? saved : nullptr);

  SpotlightFolders spotlight;
  const std::string iris = spotlight.iris();
  CHECK_EQ(local + "\\" + kIrisServiceTail, iris);
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  CHECK_EQ(Win32ScanPlatform().WindowsFolder(), Text(windows));
}

// Off, the catalogue is the lock-screen folder's alone; on, the landscape
// pictures of all three folders in one date order, each picture once.
TEST_CASE("DesktopPicturesJoinTheLockScreenOnesWhenAskedFor") {
  SpotlightFolders spotlight;
  TempFolder lock("lock");
  const std::string iris = spotlight.iris();
  const std::string shipped = spotlight.shipped();
  const std::vector<std::uint8_t> shared = Jpeg(96, 54, 1);
  const std::string text = "no picture\r\n";

  CHECK(PutPicture(lock / "asset-old", Jpeg(96, 54, 2), 2));
  CHECK(PutPicture(lock / "asset-shared", shared, 6));
  CHECK(PutPicture(lock / "asset-tall", Jpeg(54, 96, 3), 9));
  REQUIRE(SpotlightFolders::MakeFolders(iris + "\\a\\b\\c\\d\\e"));
  CHECK(PutPicture(iris + "\\top.jpg", Jpeg(128, 72, 4), 4));
  CHECK(PutPicture(iris + "\\a\\image_001.jpg", Jpeg(128, 72, 5), 8));
  CHECK(PutPicture(iris + "\\a\\image_002.jpg", Jpeg(72, 128, 6), 8));
  CHECK(PutFile(iris + "\\a\\notes.txt", std::vector<std::uint8_t>(text.begin(), text.end())));
  // The same bytes as a lock-screen picture, and newer: still the lock-screen one.
  CHECK(PutPicture(iris + "\\a\\b\\copy.jpg", shared, 12));
  CHECK(PutPicture(iris + "\\a\\b\\c\\d\\deep.jpg", Jpeg(128, 72, 7), 10));
  CHECK(PutPicture(iris + "\\a\\b\\c\\d\\e\\too-deep.jpg", Jpeg(128, 72, 8), 10));
  CHECK(PutPicture(shipped + "\\img100.jpg", Jpeg(160, 100, 9), 1));
  CHECK(PutPicture(shipped + "\\img101.jpg", Jpeg(100, 160, 10), 1));
  CHECK(SpotlightFolders::MakeFolders(shipped + "\\sub"));
  CHECK(PutPicture(shipped + "\\sub\\below.jpg", Jpeg(160, 100, 11), 1));

  CHECK_EQ(ScanNames(lock.path(), false), Text("asset-old asset-shared "));
  PushCatalog catalog;
  CHECK_EQ(ScanNames(lock.path(), true, &catalog),
           Text("img100.jpg asset-old top.jpg asset-shared image_001.jpg deep.jpg "));
  if (catalog.Count() == 6) {
    const PushEntry entry = catalog.EntryAt(5);
    CHECK_EQ(entry.path, iris + "\\a\\image_001.jpg");
    CHECK_EQ(entry.width, 128);
    CHECK_EQ(entry.height, 72);
    CHECK_EQ(entry.date, GetFileDate(iris + "\\a\\image_001.jpg"));
    CHECK_EQ(catalog.EntryAt(4).path, lock / "asset-shared");
  }
}

// A link (Wine reports a host symbolic link as a reparse point) is not
// followed, even one that leads back up; a folder that cannot be listed (held
// open without sharing) is passed over; a name code page 936 cannot spell is
// left out rather than mangled.
TEST_CASE("LinksLockedFoldersAndUnspellableNamesAreLeftOut") {
  SpotlightFolders spotlight;
  TempFolder lock("lock");
  TempFolder outside("outside");
  const std::string iris = spotlight.iris();
  CHECK(PutPicture(iris + "\\kept.jpg", Jpeg(96, 54, 1), 3));
  CHECK(PutPicture(outside / "beyond.jpg", Jpeg(96, 54, 2), 4));
  REQUIRE(SpotlightFolders::MakeLink(".", iris + "\\loop"));
  REQUIRE(SpotlightFolders::MakeLink(outside.path(), iris + "\\away"));
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((iris + "\\away").c_str(), &found);
  REQUIRE(search != INVALID_HANDLE_VALUE);
  FindClose(search);
  CHECK((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);

  REQUIRE(SpotlightFolders::MakeFolders(iris + "\\held"));
  CHECK(PutPicture(iris + "\\held\\inside.jpg", Jpeg(96, 54, 3), 5));
  const std::wstring unspellable = L"\x0E01\x0E02.jpg";  // Thai letters: no code page 936 spelling
  const std::wstring irisWide(iris.begin(), iris.end());
  HANDLE file = CreateFileW((irisWide + L"\\" + unspellable).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  REQUIRE(file != INVALID_HANDLE_VALUE);
  const std::vector<std::uint8_t> picture = Jpeg(96, 54, 4);
  DWORD written = 0;
  WriteFile(file, picture.data(), static_cast<DWORD>(picture.size()), &written, nullptr);
  CloseHandle(file);
  CHECK_EQ(written, picture.size());

  HANDLE held = CreateFileA((iris + "\\held").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  CHECK(held != INVALID_HANDLE_VALUE);
  CHECK_EQ(ScanNames(lock.path(), true), Text("kept.jpg "));
  CloseHandle(held);
  CHECK_EQ(ScanNames(lock.path(), true), Text("kept.jpg inside.jpg "));
}

namespace {

// What the made-up system says: where its known folders are, and the
// reparse tag of each listed name that is a reparse point. The real listing
// of the test's folders does the rest.
std::wstring g_windowsFolder;
std::wstring g_localFolder;
std::map<std::wstring, DWORD> g_reparseTags;  // 0: a reparse point that gives no tag

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());  // the tests' paths are ASCII
}

HRESULT WINAPI KnownFolderElsewhere(REFKNOWNFOLDERID id, DWORD, HANDLE, PWSTR* path) {
  *path = nullptr;
  const std::wstring* folder = IsEqualGUID(id, FOLDERID_Windows)        ? &g_windowsFolder
                               : IsEqualGUID(id, FOLDERID_LocalAppData) ? &g_localFolder
                                                                        : nullptr;
  if (folder == nullptr || folder->empty()) return E_FAIL;
  const std::size_t bytes = (folder->size() + 1) * sizeof(wchar_t);
  *path = static_cast<PWSTR>(CoTaskMemAlloc(bytes));
  if (*path == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*path, folder->c_str(), bytes);
  return S_OK;
}

void Tag(WIN32_FIND_DATAW* found) {
  const auto tag = g_reparseTags.find(found->cFileName);
  if (tag == g_reparseTags.end()) return;
  found->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  found->dwReserved0 = tag->second;
}

HANDLE WINAPI TaggedFindFirst(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
  HANDLE search = FindFirstFileW(pattern, found);
  if (search != INVALID_HANDLE_VALUE) Tag(found);
  return search;
}

BOOL WINAPI TaggedFindNext(HANDLE search, LPWIN32_FIND_DATAW found) {
  if (!FindNextFileW(search, found)) return FALSE;
  Tag(found);
  return TRUE;
}

ScanSystemCalls MadeUpSystem() {
  ScanSystemCalls calls;
  calls.SHGetKnownFolderPath = KnownFolderElsewhere;
  calls.FindFirstFileW = TaggedFindFirst;
  calls.FindNextFileW = TaggedFindNext;
  return calls;
}

}  // namespace

// The Windows folder is the one the system knows (on a terminal server
// GetWindowsDirectory may give the user's private copy instead), and so is
// the local application-data folder; a folder the system cannot give is none.
TEST_CASE("TheDesktopFoldersComeFromTheKnownFolderLookup") {
  const std::unique_ptr<ScanPlatform> platform = MakeWin32ScanPlatform(MadeUpSystem());
  struct Row {
    const wchar_t* windows;
    const wchar_t* local;
  } rows[] = {
      {L"D:\\Shared\\Windows", L"D:\\Users\\a\\AppData\\Local"},
      {L"C:\\WINDOWS", L""},
      {L"", L"C:\\Users\\b\\AppData\\Local"},
  };
  for (const Row& row : rows) {
    g_windowsFolder = row.windows;
    g_localFolder = row.local;
    const std::string windows(g_windowsFolder.begin(), g_windowsFolder.end());
    const std::string local(g_localFolder.begin(), g_localFolder.end());
    INFO(windows << " | " << local);
    CHECK_EQ(platform->WindowsFolder(), Text(windows));
    CHECK_EQ(platform->LocalAppDataFolder(), Text(local));
  }
  g_windowsFolder.clear();
  g_localFolder.clear();
}

// Only a reparse point that stands for another name (a symbolic link, a
// junction) is passed over. Cloud placeholders, deduplicated files and files
// the system keeps compressed (as it does the pictures it ships) are reparse
// points of other kinds, and pictures like any other.
TEST_CASE("ReparsePointsThatAreFilesAreListed") {
  TempFolder lock("lock");
  TempFolder windows("windows");
  TempFolder local("local");
  g_windowsFolder = Wide(windows.path());
  g_localFolder = Wide(local.path());
  const std::string shipped = windows / kShippedSpotlightTail;
  const std::string iris = local / kIrisServiceTail;
  REQUIRE(SpotlightFolders::MakeFolders(shipped));
  REQUIRE(SpotlightFolders::MakeFolders(iris + "\\mounted"));

  struct Row {
    std::string folder;
    const char* name;
    bool reparsePoint;
    DWORD tag;
    bool listed;
  } rows[] = {
      {shipped, "plain.jpg", false, 0, true},
      {shipped, "compressed.jpg", true, IO_REPARSE_TAG_WOF, true},
      {shipped, "deduplicated.jpg", true, IO_REPARSE_TAG_DEDUP, true},
      {iris, "placeholder.jpg", true, IO_REPARSE_TAG_CLOUD_6, true},
      {iris, "onedrive.jpg", true, IO_REPARSE_TAG_CLOUD, true},
      {iris, "symbolic.jpg", true, IO_REPARSE_TAG_SYMLINK, false},
      {iris, "untagged.jpg", true, 0, false},
      {iris, "mounted", true, IO_REPARSE_TAG_MOUNT_POINT, false},  // a folder: not entered
      {iris + "\\mounted", "inside.jpg", false, 0, false},
  };
  std::string expected;
  int day = 1;
  for (const Row& row : rows) {
    if (row.reparsePoint) g_reparseTags[Wide(row.name)] = row.tag;
    if (std::string(row.name) == "mounted") continue;
    CHECK(PutPicture(row.folder + "\\" + row.name, Jpeg(96, 54, day), day));
    ++day;
    if (row.listed) expected += std::string(row.name) + " ";
  }

  const std::unique_ptr<ScanPlatform> platform = MakeWin32ScanPlatform(MadeUpSystem());
  PushCatalog catalog(*platform);
  catalog.set_with_desktop_pictures(true);
  Text folder = lock.path();
  catalog.Scan(folder);
  CHECK_EQ(Names(catalog), Text(expected));
  g_reparseTags.clear();
  g_windowsFolder.clear();
  g_localFolder.clear();
}
