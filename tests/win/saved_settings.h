// The user's settings as a test found them, put back when it ends.
#pragma once

#include <windows.h>

#include "services/settings_seam.h"

// HKCU\Software\Verandel as it was, put back when the test ends: the key,
// and the value named (the desktop pictures' choice unless told).
class SavedSettings {
 public:
  explicit SavedSettings(const char* value = kDesktopSpotlightValue) : value_(value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return;
    keyExisted_ = true;
    DWORD size = sizeof data_;
    hadValue_ = RegQueryValueExA(key, value_, nullptr, &type_, data_, &size) == ERROR_SUCCESS;
    size_ = size;
    RegCloseKey(key);
  }
  ~SavedSettings() {
    if (!keyExisted_) {
      RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
      return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
      return;
    if (hadValue_) {
      RegSetValueExA(key, value_, 0, type_, data_, size_);
    } else {
      RegDeleteValueA(key, value_);
    }
    RegCloseKey(key);
  }
  SavedSettings(const SavedSettings&) = delete;
  SavedSettings& operator=(const SavedSettings&) = delete;

 private:
  const char* value_;
  bool keyExisted_ = false;
  bool hadValue_ = false;
  DWORD type_ = REG_NONE;
  BYTE data_[2 * MAX_PATH] = {};
  DWORD size_ = 0;
};
