// The desktop wallpaper change: the platform calls it makes and their order,
// the layout it writes for a picture of each size on the display, recorded
// through the wallpaper seam, and the values it leaves in the real registry
// under Wine.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "services/wallpaper.h"
#include "services/wallpaper_seam.h"
#include "tests/support/doctest.h"
#include "tests/win/temp_folder.h"

namespace {

// One row's scripted answers for the fakes. The defaults make every step succeed on a 1920 x 1080
// display.
struct Script {
  bool fileThere = true;
  BOOL firstApply = TRUE;
  LSTATUS open = ERROR_SUCCESS;
  // -1 never equals the write counter, which starts at 0 and only grows, so by default every write
  // succeeds.
  int failingValue = -1;  // 0-based index of the value write that fails
  BOOL finalApply = TRUE;
  // The primary display's mode; 0 x 0 for one that cannot be read.
  DWORD displayWidth = 1920;
  DWORD displayHeight = 1080;
};
// The fakes are plain function pointers with no context argument, so they read the script and
// share their counters through these globals, which FakeScope resets for each row.
Script g_script;
// Each fake call appends one formatted record, so comparing the whole vector checks both which
// calls were made and their order.
std::vector<std::string> g_calls;
// Counts apply calls, so the first returns firstApply and any later one returns finalApply.
int g_applies = 0;
// Counts value writes; its value before the increment is the 0-based index that failingValue is
// compared with.
int g_values = 0;
// A non-null handle that FakeOpen hands out; FakeSet and FakeClose mark any other key as "(bad
// key)" in their records.
HKEY const kFakeKey = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x5150));

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Output longer than the 512-byte buffer is cut short by vsnprintf, which is ample for these short
// call records.
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Ignores the path it is given. It reports an ordinary file with no directory bit, or else fails
// and sets the last error the way a missing file would.
DWORD WINAPI FakeAttributes(LPCSTR) {
  if (g_script.fileThere) return FILE_ATTRIBUTE_ARCHIVE;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_FILE_ATTRIBUTES;
}
// Answers only a query for the primary display (null device), its current mode, and a DEVMODEA
// whose dmSize is set; any other query fails. A scripted width of 0 makes the mode unreadable.
BOOL WINAPI FakeDisplay(LPCSTR device, DWORD mode, DEVMODEA* settings) {
  if (device != nullptr || mode != ENUM_CURRENT_SETTINGS || settings == nullptr ||
      settings->dmSize != sizeof(DEVMODEA) || g_script.displayWidth == 0)
    return FALSE;
  settings->dmPelsWidth = g_script.displayWidth;
  settings->dmPelsHeight = g_script.displayHeight;
  return TRUE;
}
// Records the path text, or "(null)", with the numbers it receives. The first call returns
// firstApply and every later one returns finalApply.
BOOL WINAPI FakeApply(UINT action, UINT number, PVOID value, UINT flags) {
  g_calls.push_back(Format("apply %u %u [%s] %u", action, number,
                           value ? static_cast<const char*>(value) : "(null)", flags));
  return g_applies++ == 0 ? g_script.firstApply : g_script.finalApply;
}
// On a scripted failure it returns the status without writing *key, so the code under test has no
// key to close.
LSTATUS WINAPI FakeOpen(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, PHKEY key) {
  g_calls.push_back(Format("open %s [%s] %lu 0x%lx", root == HKEY_CURRENT_USER ? "HKCU" : "?",
                           subKey, options, access));
  if (g_script.open != ERROR_SUCCESS) return g_script.open;
  *key = kFakeKey;
  return ERROR_SUCCESS;
}
// Spells out every data byte and writes a NUL as the two characters backslash-zero, so the
// terminator shows in the record. Example: "C:\p\a.jpg" is 10 bytes plus the NUL, giving count 11.
LSTATUS WINAPI FakeSet(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD count) {
  std::string bytes;
  for (DWORD i = 0; i < count; ++i)
    bytes += data[i] ? std::string(1, static_cast<char>(data[i])) : std::string("\\0");
  g_calls.push_back(Format("set%s %s %lu %lu [%s] %lu", key == kFakeKey ? "" : " (bad key)", name,
                           reserved, type, bytes.c_str(), count));
  return g_values++ == g_script.failingValue ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}
// Records "close", or "close (bad key)" for any handle that is not kFakeKey.
LSTATUS WINAPI FakeClose(HKEY key) {
  g_calls.push_back(key == kFakeKey ? "close" : "close (bad key)");
  return ERROR_SUCCESS;
}

// Copies the script, clears the records and counters, and fills a platform table with the fakes. A
// test can then swap single entries, as the relative-path test does with GetFileAttributesA.
struct FakeScope {
  WallpaperPlatform api;
  explicit FakeScope(const Script& script) {
    g_script = script;
    g_calls.clear();
    g_applies = 0;
    g_values = 0;
    api.GetFileAttributesA = FakeAttributes;
    api.EnumDisplaySettingsA = FakeDisplay;
    api.SystemParametersInfoA = FakeApply;
    api.RegOpenKeyExA = FakeOpen;
    api.RegSetValueExA = FakeSet;
    api.RegCloseKey = FakeClose;
  }
};

// The records of a full successful run on "C:\p\a.jpg". Each value count includes the NUL: "0" is
// written as 2 bytes.
const std::string kApply = "apply 20 0 [C:\\p\\a.jpg] 0";
const std::string kOpen = "open HKCU [Control Panel\\Desktop] 0 0x20006";
const std::string kSetPath = "set Wallpaper 0 1 [C:\\p\\a.jpg\\0] 11";
const std::string kSetStyle = "set WallpaperStyle 0 1 [0\\0] 2";
const std::string kSetTile = "set TileWallpaper 0 1 [0\\0] 2";
const std::string kSave = "apply 20 0 [C:\\p\\a.jpg] 1";

}  // namespace

// A failure after the key opens still leads to "close", while a failed open leaves nothing to
// close. A failing last apply still shows every step but returns false.
TEST_CASE("EachStepRunsInOrderAndAFailureStopsIt") {
  struct Row {
    const char* what;
    Script script;
    bool result;
    std::vector<std::string> calls;
  } rows[] = {
      {"all succeed", {}, true, {kApply, kOpen, kSetPath, kSetStyle, kSetTile, "close", kSave}},
      {"no such file: nothing asked, nothing written", {.fileThere = false}, false, {}},
      {"picture refused: nothing written", {.firstApply = FALSE}, false, {kApply}},
      {"key not opened: nothing to close", {.open = ERROR_ACCESS_DENIED}, false, {kApply, kOpen}},
      {"path value fails", {.failingValue = 0}, false, {kApply, kOpen, kSetPath, "close"}},
      {"style value fails",
       {.failingValue = 1},
       false,
       {kApply, kOpen, kSetPath, kSetStyle, "close"}},
      {"tile value fails",
       {.failingValue = 2},
       false,
       {kApply, kOpen, kSetPath, kSetStyle, kSetTile, "close"}},
      {"saving call fails",
       {.finalApply = FALSE},
       false,
       {kApply, kOpen, kSetPath, kSetStyle, kSetTile, "close", kSave}},
  };
  // INFO labels any failing check with the row, and a new FakeScope keeps counters from carrying
  // over between rows.
  for (const Row& row : rows) {
    INFO(row.what);
    FakeScope fake(row.script);
    // The picture matches the fake display's default 1920 x 1080 mode, so every successful row
    // expects style "0".
    CHECK_EQ(SetDesktopWallpaper(fake.api, "C:\\p\\a.jpg", 1920, 1080), row.result);
    CHECK_EQ(g_calls, row.calls);
  }
}

// A picture of the display's own size stays centred; any other fills the
// display, its proportions kept and the overflow cropped: never a quarter of
// a large picture, never a small one in a black frame.
TEST_CASE("LayoutFollowsThePictureAndTheDisplay") {
  struct Row {
    const char* what;
    int width, height;
    DWORD displayWidth, displayHeight;
    const char* style;
  } rows[] = {
      {"same size", 1920, 1080, 1920, 1080, "0"},
      {"larger, same proportions", 3840, 2160, 1920, 1080, "10"},
      {"smaller, same proportions", 1920, 1080, 2560, 1440, "10"},
      {"other proportions, as wide", 1920, 1200, 1920, 1080, "10"},
      {"other proportions, as high", 1440, 1080, 1920, 1080, "10"},
      {"the display's size turned", 1080, 1920, 1920, 1080, "10"},
      {"size not known", 0, 0, 1920, 1080, "10"},
      {"display not known", 1920, 1080, 0, 0, "10"},
  };
  // Only a picture exactly the size of a readable display gives "0". An unknown picture size (0 x
  // 0) or an unreadable display gives "10".
  for (const Row& row : rows) {
    INFO(row.what);
    Script script;
    script.displayWidth = row.displayWidth;
    script.displayHeight = row.displayHeight;
    FakeScope fake(script);
    CHECK(SetDesktopWallpaper(fake.api, "C:\\p\\a.jpg", row.width, row.height));
    const std::string style = row.style;
    // The style's byte count is its length plus the NUL: "10" is written as 3 bytes.
    CHECK_EQ(g_calls, std::vector<std::string>{kApply, kOpen, kSetPath,
                                               "set WallpaperStyle 0 1 [" + style + "\\0] " +
                                                   std::to_string(style.size() + 1),
                                               "set TileWallpaper 0 1 [0\\0] 2", "close", kSave});
  }
}

TEST_CASE("PathBytes") {
  struct Row {
    const char* what;
    std::string path;
    std::string expectedPath;
  } rows[] = {
      {"plain path", "C:\\p\\a.jpg", "[C:\\p\\a.jpg\\0] 11"},
      {"empty path: the NUL alone", "", "[\\0] 1"},
      // Bytes are counted, so a double-byte character counts 2.
      {"code page 936 path", "C:\\图.jpg", "[C:\\\xCD\xBC.jpg\\0] 10"},
  };
  // FakeAttributes ignores the path, so even the empty path passes the file check here. For the
  // code page 936 row, 3 + 2 + 4 bytes plus the NUL give 10.
  for (const Row& row : rows) {
    INFO(row.what);
    FakeScope fake({});
    CHECK(SetDesktopWallpaper(fake.api, row.path, 1920, 1080));
    // Seven records mean a full successful run. Otherwise the row is skipped, because the indexing
    // below would go past the end.
    CHECK_EQ(g_calls.size(), 7u);
    if (g_calls.size() != 7u) continue;
    CHECK_EQ(g_calls[0], "apply 20 0 [" + row.path + "] 0");
    CHECK_EQ(g_calls[2], "set Wallpaper 0 1 " + row.expectedPath);
    CHECK_EQ(g_calls[6], "apply 20 0 [" + row.path + "] 1");
  }
}

// The desktop reads the picture in another process and keeps the setting
// after this one ends: a relative path goes to it in full.
TEST_CASE("RelativePathIsHandedOverInFull") {
  TempFolder folder("wallpaper");
  CHECK(PutFile(folder / "a.jpg", {1, 2, 3}));
  // Saved so it can be restored at the end of the test, once the relative path has been resolved.
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  // Makes "a.jpg" resolve to the file just written in the temporary folder.
  CHECK(SetCurrentDirectoryA(folder.path().c_str()));
  {
    FakeScope fake({});
    // The real call checks existence on disk while every other call stays fake, so the records
    // still show the path that was handed over.
    fake.api.GetFileAttributesA = ::GetFileAttributesA;
    CHECK(SetDesktopWallpaper(fake.api, "a.jpg", 1920, 1080));
    const std::string full = folder / "a.jpg";
    CHECK_EQ(g_calls.size(), 7u);
    if (g_calls.size() == 7u) {
      CHECK_EQ(g_calls[0], "apply 20 0 [" + full + "] 0");
      CHECK_EQ(g_calls[2],
               "set Wallpaper 0 1 [" + full + "\\0] " + std::to_string(full.size() + 1));
      CHECK_EQ(g_calls[6], "apply 20 0 [" + full + "] 1");
    }
    // Cleared so the check below sees only calls made by the two rejected attempts.
    g_calls.clear();
    CHECK(!SetDesktopWallpaper(fake.api, "b.jpg", 1920, 1080));  // not there
    // "." exists but is a folder; like the missing file, it is rejected before any recorded call.
    CHECK(!SetDesktopWallpaper(fake.api, ".", 1920, 1080));      // a folder
    CHECK(g_calls.empty());
  }
  // Restored before the folder is removed at the end of the scope, so the folder being removed is
  // no longer the current directory.
  SetCurrentDirectoryA(previous);
}

namespace {
// Returns the REG_SZ text under HKCU Control Panel\Desktop. A missing key, a missing value or
// another value type gives a parenthesised marker instead.
std::string DesktopValue(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return "(no key)";
  // A value larger than 1024 bytes makes the query fail and gives "(no value)".
  char data[1024];
  DWORD type = 0, size = sizeof data;
  LSTATUS status =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "(no value)";
  if (type != REG_SZ) return "(not REG_SZ)";
  // Drops one trailing NUL when the stored size includes it, and keeps all the bytes when it does
  // not.
  return std::string(data, size > 0 && data[size - 1] == '\0' ? size - 1 : size);
}
}  // namespace

TEST_CASE("RealRegistryHoldsThePathAndLayout") {
  TempFolder folder("wallpaper");
  // The third row writes its picture inside this folder; TempFolder's wide-call removal deletes it
  // with the rest.
  CHECK(CreateDirectoryA((folder / "壁纸").c_str(), nullptr));
  DEVMODEA mode = {};
  mode.dmSize = sizeof mode;
  // Rows are sized from the real current mode, so the expected styles hold whatever the screen
  // size.
  REQUIRE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
  const int width = static_cast<int>(mode.dmPelsWidth);
  const int height = static_cast<int>(mode.dmPelsHeight);
  struct Row {
    const char* what;
    std::string path;
    int width, height;
    const char* expectedStyle;
  } rows[] = {
      {"the display's size", folder / "a.jpg", width, height, "0"},
      {"twice the display's size", folder / "b.jpg", 2 * width, 2 * height, "10"},
      {"smaller", folder / "壁纸\\推送.jpg", width / 2, height / 2, "10"},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    CHECK(PutFile(row.path, {1, 2, 3}));
    // The overload without a platform table acts on the real system.
    CHECK(SetDesktopWallpaper(row.path, row.width, row.height));
    CHECK_EQ(DesktopValue("Wallpaper"), row.path);
    CHECK_EQ(DesktopValue("WallpaperStyle"), std::string(row.expectedStyle));
    CHECK_EQ(DesktopValue("TileWallpaper"), std::string("0"));
  }
  // The placeholder of an empty catalogue and a file gone meanwhile name no
  // file: nothing is written (Wine's system itself takes any path).
  const std::string before = DesktopValue("Wallpaper");
  // The first is a relative name with no such file in the current directory; the second is a file
  // that was never created.
  for (const std::string& path : {std::string("未搜索到推送"), folder / "gone.jpg"}) {
    INFO(path);
    CHECK(!SetDesktopWallpaper(path, width, height));
    CHECK_EQ(DesktopValue("Wallpaper"), before);
    // Still "10" from the last row, because the rejected calls write nothing.
    CHECK_EQ(DesktopValue("WallpaperStyle"), std::string("10"));
  }
}
