// "/wallpaper CHOICE" seen from outside, as a scheduled task or a sign-in
// runs it: no window, the desktop's values, the exit code and the line it
// writes.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/driver.h"
#include "tests/support/doctest.h"

using namespace e2e;

namespace {

struct Shot {
  const char* asset;
  Rgb left, right;
  FILETIME written;
};

// Oldest first.
const Shot kShots[] = {
    {"9f3c0d6e1b2a4c5d8e7f6a5b4c3d2e1f0a9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d",
     {220, 30, 30},
     {230, 200, 20},
     UtcFileTime(2024, 3, 1, 6, 5, 0)},
    {"0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c",
     {30, 160, 60},
     {240, 130, 20},
     UtcFileTime(2024, 4, 15, 12, 0, 0)},
    {"5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f",
     {30, 60, 200},
     {200, 40, 200},
     UtcFileTime(2024, 5, 20, 23, 59, 59)},
};

Bytes ShotBytes(const Shot& shot) { return SplitBmp(64, 36, shot.left, shot.right); }

void FillFolder(const Fixture& fx) {
  for (const Shot& shot : kShots) fx.Add(shot.asset, ShotBytes(shot), shot.written);
  // A portrait picture is no wallpaper.
  fx.Add("c0ffee0000000000000000000000000000000000000000000000000000000001",
         SplitBmp(36, 64, {30, 160, 60}, {30, 60, 200}), UtcFileTime(2024, 6, 1, 8, 0, 0));
}

const char* const kDesktopKey = "Control Panel\\Desktop";
const char* const kSettingsKey = "Software\\Verandel";

std::string Value(const char* key, const char* name) {
  char value[2048] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS)
    return "<none>";
  return value;
}

void SetValue(const char* key, const char* name, const std::string& value) {
  RegSetKeyValueA(HKEY_CURRENT_USER, key, name, REG_SZ, value.c_str(),
                  static_cast<DWORD>(value.size() + 1));
}

// A registry value as it was (its type and bytes), or none.
struct RawValue {
  bool there = false;
  DWORD type = 0;
  std::vector<BYTE> bytes;
};

RawValue ReadRaw(const char* key, const char* name) {
  RawValue raw;
  BYTE data[4096];
  DWORD size = sizeof data;
  if (RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &raw.type, data,
                   &size) == ERROR_SUCCESS) {
    raw.there = true;
    raw.bytes.assign(data, data + size);
  }
  return raw;
}

void WriteRaw(const char* key, const char* name, const RawValue& raw) {
  if (raw.there) {
    RegSetKeyValueA(HKEY_CURRENT_USER, key, name, raw.type, raw.bytes.data(),
                    static_cast<DWORD>(raw.bytes.size()));
  } else {
    RegDeleteKeyValueA(HKEY_CURRENT_USER, key, name);
  }
}

// The desktop's values and the program's own choices as they were, put back
// at the end; meanwhile the choices are off and no folder is remembered.
class SavedValues {
 public:
  SavedValues() {
    for (int i = 0; i < 3; ++i) desktop_[i] = ReadRaw(kDesktopKey, kNames[i]);
    for (int i = 0; i < 4; ++i) {
      settings_[i] = ReadRaw(kSettingsKey, kSettings[i]);
      RegDeleteKeyValueA(HKEY_CURRENT_USER, kSettingsKey, kSettings[i]);
    }
  }
  ~SavedValues() {
    for (int i = 0; i < 3; ++i) WriteRaw(kDesktopKey, kNames[i], desktop_[i]);
    for (int i = 0; i < 4; ++i) WriteRaw(kSettingsKey, kSettings[i], settings_[i]);
  }
  SavedValues(const SavedValues&) = delete;
  SavedValues& operator=(const SavedValues&) = delete;
  static constexpr const char* kNames[3] = {"Wallpaper", "WallpaperStyle", "TileWallpaper"};
  static constexpr const char* kSettings[4] = {"KeepFolder", "IncludeKept", "DesktopSpotlight",
                                               "Favourites"};

 private:
  RawValue desktop_[3];
  RawValue settings_[4];
};

void Untouch() {
  for (const char* name : SavedValues::kNames) SetValue(kDesktopKey, name, "untouched");
}

}  // namespace

// newest, then next round the pictures newest first and back to the newest;
// the present wallpaper recognised by its bytes where its file was moved.
TEST_CASE("wallpaper_newest_and_next_go_round_the_pictures_in_the_windows_order") {
  const SavedValues saved;
  Fixture fx("wallpaper-next");
  FillFolder(fx);
  auto asset = [&](int i) { return fx.assets() + "\\" + kShots[i].asset; };
  const std::string moved = fx.root() + "moved.bmp";
  CHECK(PutFile(moved, ShotBytes(kShots[1])));

  struct Row {
    const char* what;
    const char* present;  // the wallpaper before the run, or nullptr as it is
    std::wstring arguments;
    std::string expected;
  };
  const Row rows[] = {
      {"newest", nullptr, L"/wallpaper newest", asset(2)},
      {"next after the newest", nullptr, L"/wallpaper next", asset(1)},
      {"next again", nullptr, L"/wallpaper next", asset(0)},
      {"next after the oldest wraps", nullptr, L"/wallpaper next", asset(2)},
      {"a moved copy of the middle one: by its bytes", "moved", L"/wallpaper next", asset(0)},
      {"a wallpaper not among them: the newest", "other", L"/wallpaper next", asset(2)},
      {"no wallpaper: the newest", "", L"/wallpaper next", asset(2)},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    if (row.present != nullptr) {
      const std::string present = std::string(row.present) == "moved"   ? moved
                                  : std::string(row.present) == "other" ? fx.root() + "x.bmp"
                                                                        : std::string();
      SetValue(kDesktopKey, "Wallpaper", present);
    }
    const Run run = RunProgram(row.arguments, fx);
    CHECK_EQ(run.exitCode, 0UL);
    CHECK_FALSE(run.windowSeen);
    CHECK_EQ(run.output, "桌面壁纸：" + row.expected + "\r\n");
    CHECK_EQ(Value(kDesktopKey, "Wallpaper"), row.expected);
    // 64 x 36 on the 1920 x 1080 screen: fill.
    CHECK_EQ(Value(kDesktopKey, "WallpaperStyle"), std::string("10"));
    CHECK_EQ(Value(kDesktopKey, "TileWallpaper"), std::string("0"));
  }
}

// A command it does not understand ends with 2, one with nothing to set with
// 1; neither touches the desktop. Quotes, extra words and trailing blanks
// make the command typed plainly.
TEST_CASE("wallpaper_ends_with_its_code_and_touches_nothing_when_it_cannot") {
  const SavedValues saved;
  Fixture fx("wallpaper-codes");
  FillFolder(fx);
  Fixture empty("wallpaper-empty");
  const std::string newest = fx.assets() + "\\" + kShots[2].asset;
  struct Row {
    const char* what;
    const Fixture* fixture;
    std::wstring arguments;
    DWORD exitCode;
  };
  const Row rows[] = {
      {"no choice", &fx, L"/wallpaper", 2},
      {"a choice it does not know", &fx, L"/wallpaper sideways", 2},
      {"nothing to set", &empty, L"/wallpaper newest", 1},
      {"nothing to set, next", &empty, L"/wallpaper next", 1},
      {"quoted, in capitals, a trailing blank", &fx, L"\"/WALLPAPER\" \"newest \"", 0},
      {"an extra word", &fx, L"/wallpaper newest now", 0},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    Untouch();
    const Run run = RunProgram(row.arguments, *row.fixture);
    CHECK_EQ(run.exitCode, row.exitCode);
    CHECK_FALSE(run.windowSeen);
    CHECK_EQ(Lines(run.output), 1);
    if (row.exitCode == 0) {
      CHECK_EQ(Value(kDesktopKey, "Wallpaper"), newest);
    } else {
      for (const char* name : SavedValues::kNames) {
        INFO(name);
        CHECK_EQ(Value(kDesktopKey, name), std::string("untouched"));
      }
    }
  }
}

// Windows deletes its pictures after a few weeks: where the folder the
// pictures are kept in holds a copy (under any name), the copy is the
// wallpaper.
TEST_CASE("wallpaper_hands_the_kept_copy_to_the_system") {
  const SavedValues saved;
  Fixture fx("wallpaper-kept");
  FillFolder(fx);
  const std::string kept = fx.root() + "锁屏";
  CHECK(CreateDirectoryA(kept.c_str(), nullptr));
  const std::string copy = kept + "\\2024-05-20 235959 5e6f7a8b.bmp";
  CHECK(PutFile(copy, ShotBytes(kShots[2])));
  // A file of the same size with other bytes is no copy.
  CHECK(PutFile(kept + "\\2024-05-20 235959 other.bmp", ShotBytes(kShots[0])));
  SetValue(kSettingsKey, "KeepFolder", kept);

  const Run run = RunProgram(L"/wallpaper newest", fx);
  CHECK_EQ(run.exitCode, 0UL);
  CHECK_EQ(Value(kDesktopKey, "Wallpaper"), copy);
  // Next knows its own copy again, by its bytes.
  const Run next = RunProgram(L"/wallpaper next", fx);
  CHECK_EQ(next.exitCode, 0UL);
  CHECK_EQ(Value(kDesktopKey, "Wallpaper"), fx.assets() + "\\" + kShots[1].asset);
}

namespace {

// The program's index, lost and damaged here, goes when the test ends: the
// tests that follow make it anew (with no count of an unwanted list beside
// it, nothing was lost).
class IndexFiles {
 public:
  IndexFiles() {
    PWSTR local = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)))
      path_ = std::wstring(local) + L"\\Verandel\\catalog.sqlite3";
    CoTaskMemFree(local);
  }
  ~IndexFiles() { Remove(); }
  IndexFiles(const IndexFiles&) = delete;
  IndexFiles& operator=(const IndexFiles&) = delete;
  void Remove() const {
    for (const wchar_t* tail : {L"", L"-wal", L"-shm", L".unwanted"})
      DeleteFileW((path_ + tail).c_str());
  }
  bool Damage() const {
    Remove();
    HANDLE h = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::string garbage(4096, 'Z');
    DWORD done = 0;
    const BOOL ok =
        WriteFile(h, garbage.data(), static_cast<DWORD>(garbage.size()), &done, nullptr);
    CloseHandle(h);
    return ok && done == garbage.size();
  }

 private:
  std::wstring path_;
};

constexpr WPARAM kFavouriteCommand = 0x0200;

}  // namespace

// A favourite marked in the window is kept at once, and "/wallpaper
// favourite" finds it after its index was deleted and after it was damaged,
// handing the kept copy to the system; once every copy is gone it drops out
// without an error, and with no favourite left the code is 1.
TEST_CASE("wallpaper_favourite_outlives_the_index_and_drops_a_favourite_gone") {
  const SavedValues saved;
  Fixture fx("wallpaper-favourite");
  FillFolder(fx);
  const IndexFiles index;
  const std::string kept = fx.root() + "kept";
  CHECK(CreateDirectoryA(kept.c_str(), nullptr));
  SetValue(kSettingsKey, "KeepFolder", kept);

  {
    Program app;
    CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
    if (!app.main()) return;
    // The newest is on show: marked, it is kept in the folder at once.
    CHECK(PostMessageA(app.main(), WM_SYSCOMMAND, kFavouriteCommand, 0));
    CHECK(WaitFor([&] { return TempFolder::NamesIn(kept).size() == 1; }, 10000));
    CHECK(WaitFor([&] { return ReadRaw(kSettingsKey, "Favourites").bytes.size() == 16; }, 5000));
    PostMessageA(app.main(), WM_CLOSE, 0, 0);
    CHECK_EQ(app.WaitExit(10000), 0UL);
  }
  const std::vector<std::string> names = TempFolder::NamesIn(kept);
  REQUIRE_EQ(names.size(), 1u);
  const std::string copy = kept + "\\" + names.front();

  for (const char* how : {"deleted", "damaged"}) {
    INFO(how);
    if (std::string(how) == "deleted") {
      index.Remove();
    } else {
      CHECK(index.Damage());
    }
    Untouch();
    const Run run = RunProgram(L"/wallpaper favourite", fx);
    CHECK_EQ(run.exitCode, 0UL);
    CHECK_EQ(Value(kDesktopKey, "Wallpaper"), copy);
  }

  // Every copy gone: found nowhere, and with no other favourite, 1.
  CHECK(DeleteFileA(copy.c_str()));
  CHECK(DeleteFileA((fx.assets() + "\\" + kShots[2].asset).c_str()));
  Untouch();
  const Run run = RunProgram(L"/wallpaper favourite", fx);
  CHECK_EQ(run.exitCode, 1UL);
  CHECK_EQ(run.output, std::string("没有可设为壁纸的收藏图片。\r\n"));
  for (const char* name : SavedValues::kNames) CHECK_EQ(Value(kDesktopKey, name), "untouched");
}
