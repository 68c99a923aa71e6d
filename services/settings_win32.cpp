// The user's choices in the registry: one DWORD a choice under
// HKEY_CURRENT_USER\Software\Verandel.
#include <windows.h>

#include <optional>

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

namespace {

// The DWORD value of the settings' key: nothing where the key or the value
// cannot be read, or the value is no DWORD.
std::optional<DWORD> ReadDword(const SettingsPlatform& api, const char* name) {
  HKEY key = nullptr;
  if (api.RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG read =
      api.RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  api.RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return std::nullopt;
  return value;
}

// Stores value, making the key where it is missing; the system's error code
// in *error (0 when stored).
bool WriteDword(const SettingsPlatform& api, const char* name, DWORD value, unsigned long* error) {
  HKEY key = nullptr;
  LONG result = api.RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr,
                                    REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (result == ERROR_SUCCESS) {
    result = api.RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                sizeof value);
    api.RegCloseKey(key);
  }
  if (error != nullptr) *error = result == ERROR_SUCCESS ? 0 : static_cast<unsigned long>(result);
  return result == ERROR_SUCCESS;
}

}  // namespace

bool ReadShowStory() { return ReadShowStory(SettingsPlatform()); }

bool WriteShowStory(bool shown, unsigned long* error) {
  return WriteShowStory(SettingsPlatform(), shown, error);
}

bool ReadShowStory(const SettingsPlatform& api) {
  const std::optional<DWORD> value = ReadDword(api, kShowStoryValue);
  return !(value && *value == 0);
}

bool WriteShowStory(const SettingsPlatform& api, bool shown, unsigned long* error) {
  return WriteDword(api, kShowStoryValue, shown ? 1 : 0, error);
}
