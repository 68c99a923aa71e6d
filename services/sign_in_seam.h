// The registry calls of the sign-in option and the program's own path,
// gathered so that a test can stand in for one of them (a value of its own,
// a key that will not open, a write or a delete that fails). Every member
// defaults to the real API.
#pragma once

#include <windows.h>

#include "services/sign_in.h"

struct SignInPlatform {
  decltype(&::GetModuleFileNameW) GetModuleFileNameW = ::GetModuleFileNameW;
  decltype(&::RegOpenKeyExW) RegOpenKeyExW = ::RegOpenKeyExW;
  decltype(&::RegCreateKeyExW) RegCreateKeyExW = ::RegCreateKeyExW;
  decltype(&::RegQueryValueExW) RegQueryValueExW = ::RegQueryValueExW;
  decltype(&::RegSetValueExW) RegSetValueExW = ::RegSetValueExW;
  decltype(&::RegDeleteValueW) RegDeleteValueW = ::RegDeleteValueW;
  decltype(&::RegCloseKey) RegCloseKey = ::RegCloseKey;
};

inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* kRunValue = L"Verandel";

SignInValue ReadSignIn(const SignInPlatform& api);
bool RegisterSignIn(const SignInPlatform& api, unsigned long* error);
bool UnregisterSignIn(const SignInPlatform& api, unsigned long* error);
