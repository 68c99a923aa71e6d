// The user's choices in the registry under HKEY_CURRENT_USER\Software\Verandel:
// one DWORD a choice, and the folder the pictures were last kept in.
#include <windows.h>

#include <optional>
#include <vector>

#include "services/settings.h"
#include "services/settings_seam.h"
#include "services/win32_handles.h"

// The overloads without an api pass the real registry calls; the overloads taking a
// SettingsPlatform let a test stand in for any one call.
bool ReadDesktopSpotlight() { return ReadDesktopSpotlight(SettingsPlatform()); }

bool WriteDesktopSpotlight(bool on, unsigned long* error) {
  return WriteDesktopSpotlight(SettingsPlatform(), on, error);
}

// Opens the key read-only; anything short of a REG_DWORD of exactly four bytes holding 1 reads as
// off.
bool ReadDesktopSpotlight(const SettingsPlatform& api) {
  UniqueRegistryKey key(api.RegCloseKey);
  if (api.RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS)
    return false;
  DWORD type = REG_NONE;
  DWORD value = 0;
  // On the way in this is the buffer's room. A stored value longer than four bytes fails with
  // ERROR_MORE_DATA, and a shorter one comes back with a smaller size, which the check below
  // refuses.
  DWORD size = sizeof value;
  const LONG read = api.RegQueryValueExA(key.get(), kDesktopSpotlightValue, nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size);
  return read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value == 1;
}

bool WriteDesktopSpotlight(const SettingsPlatform& api, bool on, unsigned long* error) {
  UniqueRegistryKey key(api.RegCloseKey);
  // RegCreateKeyExA opens the key where it exists and makes it where it does not, asking only for
  // the right to set values.
  LONG result =
      api.RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, key.put(), nullptr);
  if (result == ERROR_SUCCESS) {
    const DWORD value = on ? 1 : 0;
    result = api.RegSetValueExA(key.get(), kDesktopSpotlightValue, 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  // The error is optional. It is 0 on success, otherwise the code from whichever call failed: the
  // create, or the set when the key opened.
  if (error != nullptr) *error = result == ERROR_SUCCESS ? 0 : static_cast<unsigned long>(result);
  return result == ERROR_SUCCESS;
}

namespace {

// The DWORD value of the settings' key: nothing where the key or the value
// cannot be read, or the value is no DWORD.
std::optional<DWORD> ReadDword(const SettingsPlatform& api, const char* name) {
  // This helper holds the key as a plain HKEY and closes it right after the query, before the
  // result is checked, so every return after this point leaves the key closed.
  HKEY key = nullptr;
  if (api.RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG read =
      api.RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  api.RegCloseKey(key);
  // For example, an eight-byte REG_QWORD fails the read with ERROR_MORE_DATA, and a four-byte
  // REG_BINARY fails the type check; both give nothing.
  if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return std::nullopt;
  return value;
}

// Stores a value of type and size bytes, making the key where it is missing;
// the system's error code in *error (0 when stored).
bool WriteValue(const SettingsPlatform& api, const char* name, DWORD type, const BYTE* data,
                DWORD size, unsigned long* error) {
  HKEY key = nullptr;
  LONG result = api.RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr,
                                    REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (result == ERROR_SUCCESS) {
    // The key is closed only when the create succeeded, since only then was a handle made.
    result = api.RegSetValueExA(key, name, 0, type, data, size);
    api.RegCloseKey(key);
  }
  if (error != nullptr) *error = result == ERROR_SUCCESS ? 0 : static_cast<unsigned long>(result);
  return result == ERROR_SUCCESS;
}

bool WriteDword(const SettingsPlatform& api, const char* name, DWORD value, unsigned long* error) {
  return WriteValue(api, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value,
                    error);
}

// A text value of the settings' key (REG_SZ or REG_EXPAND_SZ, as stored:
// nothing is expanded), up to its first NUL; nothing where the key or the
// value cannot be read or the value is of another type.
std::optional<Text> ReadText(const SettingsPlatform& api, const char* name) {
  UniqueRegistryKey key(api.RegCloseKey);
  if (api.RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The value may grow between the two calls: asked again with its new size.
  for (int tries = 0; tries < 4; ++tries) {
    // The first query passes no buffer and learns only the type and the size in bytes. A wrong
    // type stops here, before anything is allocated.
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (api.RegQueryValueExA(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      return std::nullopt;
    // One zeroed byte more than the stored size, so text stored without its closing NUL still ends
    // inside the buffer.
    std::vector<BYTE> data(std::size_t{size} + 1, 0);
    DWORD got = size;
    const LONG read = api.RegQueryValueExA(key.get(), name, nullptr, &type, data.data(), &got);
    // The value grew after it was measured, so it is measured again; after four such tries the
    // read gives nothing.
    if (read == ERROR_MORE_DATA) continue;
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(data.data());
    std::size_t length = 0;
    while (length < got && text[length] != '\0') ++length;
    return Text(text, length);
  }
  return std::nullopt;
}

}  // namespace

bool ReadShowStory() { return ReadShowStory(SettingsPlatform()); }

bool WriteShowStory(bool shown, unsigned long* error) {
  return WriteShowStory(SettingsPlatform(), shown, error);
}

bool ReadShowStory(const SettingsPlatform& api) {
  const std::optional<DWORD> value = ReadDword(api, kShowStoryValue);
  // Only a readable DWORD of 0 hides the story; a missing value, a value of another type, or 2 all
  // show it.
  return !(value && *value == 0);
}

bool WriteShowStory(const SettingsPlatform& api, bool shown, unsigned long* error) {
  return WriteDword(api, kShowStoryValue, shown ? 1 : 0, error);
}

std::optional<Text> ReadKeepFolder() { return ReadKeepFolder(SettingsPlatform()); }

bool WriteKeepFolder(const Text& folder, unsigned long* error) {
  return WriteKeepFolder(SettingsPlatform(), folder, error);
}

std::optional<Text> ReadKeepFolder(const SettingsPlatform& api) {
  std::optional<Text> folder = ReadText(api, kKeepFolderValue);
  // An empty stored string counts as no folder, so a caller never gets an empty path.
  if (folder && folder->empty()) return std::nullopt;
  return folder;
}

bool WriteKeepFolder(const SettingsPlatform& api, const Text& folder, unsigned long* error) {
  // The size counts the closing NUL, as REG_SZ data carries it; a folder of 5 characters is stored
  // as 6 bytes.
  return WriteValue(api, kKeepFolderValue, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                    static_cast<DWORD>(folder.size() + 1), error);
}

bool ReadIncludeKept() { return ReadIncludeKept(SettingsPlatform()); }

bool WriteIncludeKept(bool on, unsigned long* error) {
  return WriteIncludeKept(SettingsPlatform(), on, error);
}

bool ReadIncludeKept(const SettingsPlatform& api) {
  const std::optional<DWORD> value = ReadDword(api, kIncludeKeptValue);
  // Only exactly 1 turns it on; 2 or any other number is off.
  return value && *value == 1;
}

bool WriteIncludeKept(const SettingsPlatform& api, bool on, unsigned long* error) {
  return WriteDword(api, kIncludeKeptValue, on ? 1 : 0, error);
}

bool ReadKeepAtStart() { return ReadKeepAtStart(SettingsPlatform()); }

bool WriteKeepAtStart(bool on, unsigned long* error) {
  return WriteKeepAtStart(SettingsPlatform(), on, error);
}

bool ReadKeepAtStart(const SettingsPlatform& api) {
  const std::optional<DWORD> value = ReadDword(api, kKeepAtStartValue);
  // Like IncludeKept, only exactly 1 turns it on.
  return value && *value == 1;
}

bool WriteKeepAtStart(const SettingsPlatform& api, bool on, unsigned long* error) {
  return WriteDword(api, kKeepAtStartValue, on ? 1 : 0, error);
}

// There is no api overload here: the real registry calls are always used.
std::optional<WindowPlace> ReadGalleryPlace() {
  const SettingsPlatform api;
  UniqueRegistryKey key(api.RegCloseKey);
  if (api.RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::int32_t sides[4] = {};
  DWORD type = REG_NONE;
  // Four 32-bit sides are 16 bytes; a longer value fails the read, and a shorter one fails the
  // size check.
  DWORD size = sizeof sides;
  if (api.RegQueryValueExA(key.get(), kGalleryPlaceValue, nullptr, &type,
                           reinterpret_cast<BYTE*>(sides), &size) != ERROR_SUCCESS ||
      type != REG_BINARY || size != sizeof sides)
    return std::nullopt;
  const WindowPlace place{sides[0], sides[1], sides[2], sides[3]};
  // A rectangle with no room is refused. For example, left 100 and right 100 give a width of 0.
  if (place.right <= place.left || place.bottom <= place.top) return std::nullopt;
  return place;
}

bool WriteGalleryPlace(const WindowPlace& place, unsigned long* error) {
  // The sides are stored in the order ReadGalleryPlace reads them back: left, top, right, bottom.
  const std::int32_t sides[4] = {place.left, place.top, place.right, place.bottom};
  return WriteValue(SettingsPlatform(), kGalleryPlaceValue, REG_BINARY,
                    reinterpret_cast<const BYTE*>(sides), sizeof sides, error);
}

std::vector<std::uint8_t> ReadFavourites() { return ReadFavourites(SettingsPlatform()); }

bool WriteFavourites(const std::vector<std::uint8_t>& bytes, unsigned long* error) {
  return WriteFavourites(SettingsPlatform(), bytes, error);
}

std::vector<std::uint8_t> ReadFavourites(const SettingsPlatform& api) {
  UniqueRegistryKey key(api.RegCloseKey);
  if (api.RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS)
    return {};
  // The value may grow between the two calls: asked again with its new size.
  for (int tries = 0; tries < 4; ++tries) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    // Measures first; a value that is missing or not REG_BINARY gives no bytes.
    if (api.RegQueryValueExA(key.get(), kFavouritesValue, nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS ||
        type != REG_BINARY)
      return {};
    std::vector<std::uint8_t> data(size);
    DWORD got = size;
    const LONG read =
        api.RegQueryValueExA(key.get(), kFavouritesValue, nullptr, &type, data.data(), &got);
    // The value grew between the two calls, so the next try measures it again.
    if (read == ERROR_MORE_DATA) continue;
    if (read != ERROR_SUCCESS || type != REG_BINARY) return {};
    // The second read may give fewer bytes than were measured, so the list is cut to what was
    // actually read.
    data.resize(got);
    return data;
  }
  return {};
}

bool WriteFavourites(const SettingsPlatform& api, const std::vector<std::uint8_t>& bytes,
                     unsigned long* error) {
  // The bytes are stored unchanged; an empty list stores a value of zero length.
  return WriteValue(api, kFavouritesValue, REG_BINARY, bytes.data(),
                    static_cast<DWORD>(bytes.size()), error);
}
