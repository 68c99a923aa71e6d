// The user's choices in the registry: one DWORD a choice under
// HKEY_CURRENT_USER\Software\Verandel.
#include <windows.h>

#include "services/settings.h"
#include "services/settings_seam.h"

bool ReadDesktopSpotlight() { return ReadDesktopSpotlight(SettingsPlatform()); }

bool WriteDesktopSpotlight(bool on, unsigned long* error) {
  return WriteDesktopSpotlight(SettingsPlatform(), on, error);
}

bool ReadDesktopSpotlight(const SettingsPlatform& api) {
  HKEY key = nullptr;
  if (api.RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG read = api.RegQueryValueExA(key, kDesktopSpotlightValue, nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size);
  api.RegCloseKey(key);
  return read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value == 1;
}

bool WriteDesktopSpotlight(const SettingsPlatform& api, bool on, unsigned long* error) {
  HKEY key = nullptr;
  LONG result = api.RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr,
                                    REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (result == ERROR_SUCCESS) {
    const DWORD value = on ? 1 : 0;
    result = api.RegSetValueExA(key, kDesktopSpotlightValue, 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&value), sizeof value);
    api.RegCloseKey(key);
  }
  if (error != nullptr) *error = result == ERROR_SUCCESS ? 0 : static_cast<unsigned long>(result);
  return result == ERROR_SUCCESS;
}
