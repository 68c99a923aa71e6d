// The collection's choices in the real registry: put back as a test found
// them, and stored directly as the program would have.
#pragma once

#include <windows.h>

#include "services/settings_seam.h"
#include "tests/support/doctest.h"
#include "tests/win/saved_settings.h"

// The registry's collection values as the test found them, put back after;
// the test starts with none.
struct SavedCollection {
  SavedSettings folder{kKeepFolderValue};
  SavedSettings include{kIncludeKeptValue};
  SavedSettings atStart{kKeepAtStartValue};
  SavedSettings desktop{kDesktopSpotlightValue};
  SavedCollection() { RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey); }
};

inline void StoreDword(const char* name, DWORD value) {
  HKEY key = nullptr;
  REQUIRE_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                             &key, nullptr),
             ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}
