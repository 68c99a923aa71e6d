// The user's choice of the desktop's Spotlight pictures: what the real
// registry under Wine holds for each kind of value, and the failures the
// settings seam stands in for.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "services/settings.h"
#include "services/settings_seam.h"
#include "tests/support/doctest.h"
#include "tests/win/saved_settings.h"

namespace {

void SetValue(DWORD type, const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  REQUIRE_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                             &key, nullptr),
             ERROR_SUCCESS);
  RegSetValueExA(key, kDesktopSpotlightValue, 0, type, data.data(),
                 static_cast<DWORD>(data.size()));
  RegCloseKey(key);
}

struct Calls {
  LSTATUS open = ERROR_SUCCESS;
  LSTATUS create = ERROR_SUCCESS;
  LSTATUS set = ERROR_SUCCESS;
  int closed = 0;
};
Calls g_calls;
HKEY const kFakeKey = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x5150));

LSTATUS WINAPI FakeOpen(HKEY, LPCSTR, DWORD, REGSAM, PHKEY key) {
  if (g_calls.open == ERROR_SUCCESS) *key = kFakeKey;
  return g_calls.open;
}
LSTATUS WINAPI FakeCreate(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                          PHKEY key, LPDWORD) {
  if (g_calls.create == ERROR_SUCCESS) *key = kFakeKey;
  return g_calls.create;
}
LSTATUS WINAPI FakeSet(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) { return g_calls.set; }
LSTATUS WINAPI FakeClose(HKEY key) {
  if (key == kFakeKey) ++g_calls.closed;
  return ERROR_SUCCESS;
}

SettingsPlatform Fake() {
  SettingsPlatform api;
  api.RegOpenKeyExA = FakeOpen;
  api.RegCreateKeyExA = FakeCreate;
  api.RegSetValueExA = FakeSet;
  api.RegCloseKey = FakeClose;
  return api;
}

}  // namespace

// Only a DWORD 1 is on: a missing key or value, another number, a DWORD
// too short to be one, and the right number in another type are all off.
TEST_CASE("OnlyTheDwordOneIsOn") {
  const SavedSettings saved;
  RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
  CHECK_FALSE(ReadDesktopSpotlight());

  struct Row {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    bool on;
  } rows[] = {
      {"DWORD 1", REG_DWORD, {1, 0, 0, 0}, true},
      {"DWORD 0", REG_DWORD, {0, 0, 0, 0}, false},
      {"DWORD 2", REG_DWORD, {2, 0, 0, 0}, false},
      {"DWORD 0x101", REG_DWORD, {1, 1, 0, 0}, false},
      {"a DWORD of one byte 1", REG_DWORD, {1}, false},
      {"a DWORD of three bytes 1", REG_DWORD, {1, 0, 0}, false},
      {"the text 1", REG_SZ, {'1', 0}, false},
      {"four bytes of 1", REG_BINARY, {1, 0, 0, 0}, false},
      {"QWORD 1", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    SetValue(row.type, row.data);
    CHECK_EQ(ReadDesktopSpotlight(), row.on);
  }
  HKEY key = nullptr;
  REQUIRE_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  RegDeleteValueA(key, kDesktopSpotlightValue);
  RegCloseKey(key);
  CHECK_FALSE(ReadDesktopSpotlight());
}

// Writing makes the key where it is missing and stores a DWORD 1 or 0.
TEST_CASE("TheChoiceIsStoredAsADword") {
  const SavedSettings saved;
  RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
  for (bool on : {true, false, true}) {
    unsigned long error = 99;
    CHECK(WriteDesktopSpotlight(on, &error));
    CHECK_EQ(error, 0UL);
    CHECK_EQ(ReadDesktopSpotlight(), on);
    DWORD type = REG_NONE, value = 7, size = sizeof value;
    CHECK_EQ(RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, kDesktopSpotlightValue, RRF_RT_ANY,
                          &type, &value, &size),
             ERROR_SUCCESS);
    CHECK_EQ(type, DWORD{REG_DWORD});
    CHECK_EQ(value, on ? 1UL : 0UL);
  }
}

// A key that will not open reads as off; a key that cannot be made or a
// value that cannot be written is no choice stored, with the system's code,
// and a key opened is always closed.
TEST_CASE("RegistryFailuresThroughTheSeam") {
  g_calls = {};
  g_calls.open = ERROR_ACCESS_DENIED;
  CHECK_FALSE(ReadDesktopSpotlight(Fake()));

  struct Row {
    const char* what;
    LSTATUS create, set;
    bool stored;
    int closed;
  } rows[] = {
      {"written", ERROR_SUCCESS, ERROR_SUCCESS, true, 1},
      {"the key cannot be made", ERROR_ACCESS_DENIED, ERROR_SUCCESS, false, 0},
      {"the value cannot be written", ERROR_SUCCESS, ERROR_DISK_FULL, false, 1},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    g_calls = {};
    g_calls.create = row.create;
    g_calls.set = row.set;
    unsigned long error = 99;
    CHECK_EQ(WriteDesktopSpotlight(Fake(), true, &error), row.stored);
    const LSTATUS failed = row.create != ERROR_SUCCESS ? row.create : row.set;
    CHECK_EQ(error, static_cast<unsigned long>(failed));
    CHECK_EQ(g_calls.closed, row.closed);
  }
}

// The story in the full-screen view is shown unless the DWORD ShowStory is
// 0: a missing key or value, another number and a 0 of another type all
// show it. Writing stores a DWORD 1 or 0 and reads back.
TEST_CASE("OnlyTheDwordZeroHidesTheStory") {
  const SavedSettings saved(kShowStoryValue);
  RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
  CHECK(ReadShowStory());

  struct Row {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    bool shown;
  } rows[] = {
      {"DWORD 0", REG_DWORD, {0, 0, 0, 0}, false},
      {"DWORD 1", REG_DWORD, {1, 0, 0, 0}, true},
      {"DWORD 0x100", REG_DWORD, {0, 1, 0, 0}, true},
      {"the text 0", REG_SZ, {'0', 0}, true},
      {"four bytes of 0", REG_BINARY, {0, 0, 0, 0}, true},
      {"QWORD 0", REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0}, true},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    HKEY key = nullptr;
    REQUIRE_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE,
                               nullptr, &key, nullptr),
               ERROR_SUCCESS);
    RegSetValueExA(key, kShowStoryValue, 0, row.type, row.data.data(),
                   static_cast<DWORD>(row.data.size()));
    RegCloseKey(key);
    CHECK_EQ(ReadShowStory(), row.shown);
  }

  RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
  for (bool shown : {false, true, false}) {
    unsigned long error = 99;
    CHECK(WriteShowStory(shown, &error));
    CHECK_EQ(error, 0UL);
    CHECK_EQ(ReadShowStory(), shown);
    DWORD type = REG_NONE, value = 7, size = sizeof value;
    CHECK_EQ(RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, kShowStoryValue, RRF_RT_ANY, &type,
                          &value, &size),
             ERROR_SUCCESS);
    CHECK_EQ(type, DWORD{REG_DWORD});
    CHECK_EQ(value, shown ? 1UL : 0UL);
    // The desktop pictures' choice is a value of its own.
    CHECK_FALSE(ReadDesktopSpotlight());
  }
}

// Through the seam: a key that will not open shows the story; a choice that
// cannot be stored says so with the system's code.
TEST_CASE("ShowStoryRegistryFailuresThroughTheSeam") {
  g_calls = {};
  g_calls.open = ERROR_ACCESS_DENIED;
  CHECK(ReadShowStory(Fake()));
  struct Row {
    const char* what;
    LSTATUS create, set;
    int closed;
  } rows[] = {
      {"the key cannot be made", ERROR_ACCESS_DENIED, ERROR_SUCCESS, 0},
      {"the value cannot be written", ERROR_SUCCESS, ERROR_DISK_FULL, 1},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    g_calls = {};
    g_calls.create = row.create;
    g_calls.set = row.set;
    unsigned long error = 0;
    CHECK_FALSE(WriteShowStory(Fake(), false, &error));
    CHECK_EQ(error, static_cast<unsigned long>(row.create != ERROR_SUCCESS ? row.create : row.set));
    CHECK_EQ(g_calls.closed, row.closed);
  }
}

namespace {

// Sets one value of the settings' key as it is given.
void SetNamed(const char* name, DWORD type, const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  REQUIRE_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                             &key, nullptr),
             ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
}

std::vector<BYTE> Sz(const std::string& text) {
  std::vector<BYTE> data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

}  // namespace

// The kept pictures' folder is a text: stored as REG_SZ and read back whole,
// a long one and one in code page 936 too; a value of another type, an
// empty text and a missing key are no folder.
TEST_CASE("TheKeepFolderIsAText") {
  const SavedSettings saved(kKeepFolderValue);
  RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
  CHECK_FALSE(ReadKeepFolder());

  const std::string chinese = "D:\\图片\\聚焦";
  const std::string longer = "C:\\" + std::string(200, 'x') + "\\" + std::string(40, 'y');
  for (const std::string& folder : {chinese, longer, std::string("E:\\")}) {
    INFO(folder);
    unsigned long error = 99;
    CHECK(WriteKeepFolder(folder, &error));
    CHECK_EQ(error, 0UL);
    CHECK_EQ(ReadKeepFolder(), std::optional<std::string>(folder));
    char stored[512] = {};
    DWORD type = REG_NONE, size = sizeof stored;
    CHECK_EQ(RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, kKeepFolderValue, RRF_RT_ANY, &type,
                          stored, &size),
             ERROR_SUCCESS);
    CHECK_EQ(type, DWORD{REG_SZ});
    CHECK_EQ(std::string(stored), folder);
  }

  struct Row {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    std::optional<std::string> folder;
  } rows[] = {
      {"a text", REG_SZ, Sz("D:\\Kept"), "D:\\Kept"},
      {"a text without its NUL", REG_SZ, {'D', ':', '\\', 'K'}, "D:\\K"},
      {"an expandable text, as it is", REG_EXPAND_SZ, Sz("%USERPROFILE%\\K"), "%USERPROFILE%\\K"},
      {"the empty text", REG_SZ, Sz(""), std::nullopt},
      {"a DWORD", REG_DWORD, {1, 0, 0, 0}, std::nullopt},
      {"bytes", REG_BINARY, {'D', ':', 0}, std::nullopt},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    SetNamed(kKeepFolderValue, row.type, row.data);
    CHECK_EQ(ReadKeepFolder(), row.folder);
  }
}

// The collection's two choices: on only for the DWORD 1, stored as a DWORD
// 1 or 0, each a value of its own.
TEST_CASE("IncludeKeptAndKeepAtStartAreOnOnlyForTheDwordOne") {
  const SavedSettings savedInclude(kIncludeKeptValue);
  const SavedSettings savedAtStart(kKeepAtStartValue);
  RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
  struct Choice {
    const char* value;
    bool (*read)();
    bool (*write)(bool, unsigned long*);
  } choices[] = {{kIncludeKeptValue, ReadIncludeKept, WriteIncludeKept},
                 {kKeepAtStartValue, ReadKeepAtStart, WriteKeepAtStart}};
  for (const Choice& choice : choices) {
    INFO(choice.value);
    CHECK_FALSE(choice.read());
    struct Row {
      DWORD type;
      std::vector<BYTE> data;
      bool on;
    } rows[] = {
        {REG_DWORD, {1, 0, 0, 0}, true},  {REG_DWORD, {2, 0, 0, 0}, false},
        {REG_DWORD, {0, 0, 0, 0}, false}, {REG_SZ, {'1', 0}, false},
        {REG_DWORD, {1}, false},
    };
    for (const Row& row : rows) {
      SetNamed(choice.value, row.type, row.data);
      CHECK_EQ(choice.read(), row.on);
    }
    for (const bool on : {true, false}) {
      unsigned long error = 99;
      CHECK(choice.write(on, &error));
      CHECK_EQ(error, 0UL);
      CHECK_EQ(choice.read(), on);
    }
  }
  CHECK(WriteIncludeKept(true, nullptr));
  CHECK_FALSE(ReadKeepAtStart());
  CHECK_FALSE(ReadDesktopSpotlight());
}

// Through the seam: a key that will not open is no folder and no choice; a
// folder or a choice that cannot be stored says so with the system's code.
TEST_CASE("CollectionRegistryFailuresThroughTheSeam") {
  g_calls = {};
  g_calls.open = ERROR_ACCESS_DENIED;
  CHECK_FALSE(ReadKeepFolder(Fake()));
  CHECK_FALSE(ReadIncludeKept(Fake()));
  CHECK_FALSE(ReadKeepAtStart(Fake()));
  struct Row {
    const char* what;
    LSTATUS create, set;
    int closed;
  } rows[] = {
      {"the key cannot be made", ERROR_ACCESS_DENIED, ERROR_SUCCESS, 0},
      {"the value cannot be written", ERROR_SUCCESS, ERROR_DISK_FULL, 1},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    const unsigned long expected =
        static_cast<unsigned long>(row.create != ERROR_SUCCESS ? row.create : row.set);
    for (int which = 0; which < 3; ++which) {
      g_calls = {};
      g_calls.create = row.create;
      g_calls.set = row.set;
      unsigned long error = 0;
      const bool stored = which == 0   ? WriteKeepFolder(Fake(), "D:\\Kept", &error)
                          : which == 1 ? WriteIncludeKept(Fake(), true, &error)
                                       : WriteKeepAtStart(Fake(), true, &error);
      CHECK_FALSE(stored);
      CHECK_EQ(error, expected);
      CHECK_EQ(g_calls.closed, row.closed);
    }
  }
}
