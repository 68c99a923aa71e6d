// File times for the file-date tests: UTC fields to a file time, a file's
// last-write time set and read back, and a table of times with the date
// GetFileDate must give for each.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/date.h"
#include "tests/support/doctest.h"
#include "tests/win/temp_folder.h"

namespace file_times {

inline FILETIME FileTimeOf(std::uint64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

// UTC fields to a file time; 0 when they are no time.
inline std::uint64_t UtcTicks(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                              WORD milliseconds) {
  SYSTEMTIME utc{};
  utc.wYear = year;
  utc.wMonth = month;
  utc.wDay = day;
  utc.wHour = hour;
  utc.wMinute = minute;
  utc.wSecond = second;
  utc.wMilliseconds = milliseconds;
  FILETIME time;
  if (!SystemTimeToFileTime(&utc, &time)) return 0;
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

inline bool SetLastWrite(const std::string& path, std::uint64_t ticks) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const FILETIME time = FileTimeOf(ticks);
  const BOOL ok = SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  return ok != FALSE;
}

// The ticks the directory entry holds now (the file system may keep less).
inline std::uint64_t StoredLastWrite(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

struct DateRow {
  const char* label;
  std::uint64_t ticks;
  double expected;
};

inline void CheckDates(const std::vector<DateRow>& rows, const std::string& path) {
  for (const DateRow& row : rows) {
    INFO(row.label);
    CHECK(row.ticks != 0);
    CHECK(PutFile(path, {1, 2, 3}));
    CHECK(SetLastWrite(path, row.ticks));
    CHECK_EQ(StoredLastWrite(path), row.ticks);
    CHECK_EQ(GetFileDate(path), row.expected);
  }
}

}  // namespace file_times
