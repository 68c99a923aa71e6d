// The sign-in option in the registry: the value Verandel of the user's Run
// key, read, written and removed through the calls the platform gives.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "services/sign_in.h"
#include "services/sign_in_seam.h"
#include "services/win32_handles.h"

namespace {

// The program's own full path, however long; nothing where it cannot be had.
std::optional<std::wstring> ProgramPath(const SignInPlatform& api) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        api.GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return std::nullopt;
    path.resize(path.size() * 2);
  }
}

}  // namespace

SignInValue ReadSignIn() { return ReadSignIn(SignInPlatform()); }
bool RegisterSignIn(unsigned long* error) { return RegisterSignIn(SignInPlatform(), error); }
bool UnregisterSignIn(unsigned long* error) { return UnregisterSignIn(SignInPlatform(), error); }

SignInValue ReadSignIn(const SignInPlatform& api) {
  const std::optional<std::wstring> program = ProgramPath(api);
  UniqueRegistryKey key(api.RegCloseKey);
  if (api.RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
    return SignInValue::Absent;
  DWORD type = REG_NONE;
  DWORD size = 0;
  LONG read = api.RegQueryValueExW(key.get(), kRunValue, nullptr, &type, nullptr, &size);
  if (read == ERROR_FILE_NOT_FOUND) return SignInValue::Absent;
  // A value that cannot be read is not ours to touch.
  if (read != ERROR_SUCCESS) return SignInValue::Foreign;
  if (type != REG_SZ) return SignInValue::OtherType;
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  read = api.RegQueryValueExW(key.get(), kRunValue, nullptr, &type,
                              reinterpret_cast<BYTE*>(text.data()), &bytes);
  if (read != ERROR_SUCCESS || type != REG_SZ) return SignInValue::Foreign;
  // Up to the first NUL: the value's bytes may or may not count it.
  const std::wstring value(text.data());
  return ClassifySignInValue(true, true, value, program.value_or(std::wstring()));
}

bool RegisterSignIn(const SignInPlatform& api, unsigned long* error) {
  const std::optional<std::wstring> program = ProgramPath(api);
  LONG result = program ? ERROR_SUCCESS : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  if (result == ERROR_SUCCESS) {
    UniqueRegistryKey key(api.RegCloseKey);
    result = api.RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (result == ERROR_SUCCESS) {
      const std::wstring command = SignInCommand(*program);
      result = api.RegSetValueExW(key.get(), kRunValue, 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(command.c_str()),
                                  static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
  }
  if (error != nullptr) *error = result == ERROR_SUCCESS ? 0 : static_cast<unsigned long>(result);
  return result == ERROR_SUCCESS;
}

bool UnregisterSignIn(const SignInPlatform& api, unsigned long* error) {
  if (error != nullptr) *error = 0;
  // Read again right before: a value that another program wrote meanwhile
  // is not ours to remove.
  if (ReadSignIn(api) != SignInValue::Ours) return true;
  UniqueRegistryKey key(api.RegCloseKey);
  LONG result = api.RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, key.put());
  if (result == ERROR_SUCCESS) result = api.RegDeleteValueW(key.get(), kRunValue);
  if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
  if (error != nullptr) *error = result == ERROR_SUCCESS ? 0 : static_cast<unsigned long>(result);
  return result == ERROR_SUCCESS;
}
