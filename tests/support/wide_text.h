// Wide text as UTF-8, for SQLite's paths and for readable test messages.
#pragma once

#include <windows.h>

#include <string>

namespace fixtures {

// The empty text where the wide one cannot be converted.
inline std::string WideToUtf8(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1)
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace fixtures
