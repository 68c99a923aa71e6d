// The user's choices in the registry: one DWORD a choice under
// HKEY_CURRENT_USER\Software\Verandel.
#include <windows.h>

#include "services/settings.h"
#include "services/settings_seam.h"
#include "services/win32_handles.h"

bool ReadDesktopSpotlight() { return ReadDesktopSpotlight(SettingsPlatform()); }

bool WriteDesktopSpotlight(bool on, unsigned long* error) {
  return WriteDesktopSpotlight(SettingsPlatform(), on, error);
}

bool ReadDesktopSpotlight(const SettingsPlatform& api) {
  UniqueRegistryKey key(api.RegCloseKey);
  if (api.RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS)
    return false;
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG read = api.RegQueryValueExA(key.get(), kDesktopSpotlightValue, nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size);
  return read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value == 1;
}

bool WriteDesktopSpotlight(const SettingsPlatform& api, bool on, unsigned long* error) {
  UniqueRegistryKey key(api.RegCloseKey);
  LONG result =
      api.RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, key.put(), nullptr);
  if (result == ERROR_SUCCESS) {
    const DWORD value = on ? 1 : 0;
    result = api.RegSetValueExA(key.get(), kDesktopSpotlightValue, 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  if (error != nullptr) *error = result == ERROR_SUCCESS ? 0 : static_cast<unsigned long>(result);
  return result == ERROR_SUCCESS;
}
