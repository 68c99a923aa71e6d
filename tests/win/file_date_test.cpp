// File dates from directory entries. ctest runs this test with the time zone
// of Shanghai (UTC+8, no daylight saving), so local times are known.
#include <windows.h>

#include <string>
#include <vector>

#include "services/date.h"
#include "tests/support/doctest.h"
#include "tests/win/file_times.h"
#include "tests/win/temp_folder.h"

using namespace file_times;

TEST_CASE("RunsAtUtcPlusEight") {
  TIME_ZONE_INFORMATION zone;
  const DWORD kind = GetTimeZoneInformation(&zone);
  CHECK_EQ(static_cast<long>(zone.Bias), -480L);
  CHECK(kind != TIME_ZONE_ID_DAYLIGHT);
}

TEST_CASE("LastWriteTimeAsLocalWholeSeconds") {
  TempFolder folder("date");
  CheckDates(
      {
          // 06:05:00.900 UTC is 14:05:00.900 at UTC+8; the milliseconds are cut.
          {"2020-03-01 06:05:00.900 UTC", UtcTicks(2020, 3, 1, 6, 5, 0, 900),
           43891 + 50700.0 / 86400},
          {"2019-11-23 15:59:59.999 UTC", UtcTicks(2019, 11, 23, 15, 59, 59, 999),
           43792 + 86399.0 / 86400},
          // Local midnight: the date alone.
          {"2000-02-28 16:00:00 UTC", UtcTicks(2000, 2, 28, 16, 0, 0, 0), 36585.0},
      },
      folder / "picture");
  CHECK_EQ(DateToText(GetFileDate(folder / "picture")), std::string("2000年2月29日"));
}

TEST_CASE("LockedFileStillHasItsDate") {
  TempFolder folder("date");
  const std::string path = folder / "locked";
  CHECK(PutFile(path, {1}));
  CHECK(SetLastWrite(path, UtcTicks(2020, 3, 1, 6, 5, 0, 900)));
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  CHECK(held != INVALID_HANDLE_VALUE);
  const DateValue date = GetFileDate(path);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  CHECK_EQ(DateToText(date), std::string("2020年3月1日14时5分"));
}

TEST_CASE("PathNamingNothingGivesMinDate") {
  TempFolder folder("date");
  const std::vector<std::string> paths = {
      folder / "missing",
      folder / "no folder\\missing",
      "",
      "Z:\\no\\such\\drive\\file.jpg",
  };
  for (const std::string& path : paths) {
    INFO(path);
    CHECK_EQ(GetFileDate(path), kMinDate);
  }
  CHECK_EQ(DateToText(GetFileDate(folder / "missing")), std::string("100年1月1日"));
}
