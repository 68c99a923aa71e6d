// File dates of far times: before 1900, at the start of file time, and past
// the year 9999. They need a file system that keeps any file time (Linux
// tmpfs, seen through Wine's Z: drive); where none is there the test is
// skipped, and ctest reports it as skipped. ctest runs it with the time zone
// of Shanghai (UTC+8, no daylight saving).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/date.h"
#include "tests/support/doctest.h"
#include "tests/win/file_times.h"
#include "tests/win/temp_folder.h"

using namespace file_times;

namespace {

// The exit code ctest takes for "skipped" (SKIP_RETURN_CODE).
constexpr int kSkipped = 77;

// A folder on a file system that keeps any file time; the temporary folder's
// ext4 stops at 1901 and 2446.
class WideTimeFolder {
 public:
  WideTimeFolder() {
    const std::string base = "Z:\\dev\\shm";
    const DWORD attributes = GetFileAttributesA(base.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    const std::string path = base + "\\vrd-date-" + std::to_string(GetCurrentProcessId());
    if (CreateDirectoryA(path.c_str(), nullptr)) path_ = path;
  }
  ~WideTimeFolder() {
    if (!path_.empty()) TempFolder::RemoveTree(path_);
  }
  WideTimeFolder(const WideTimeFolder&) = delete;
  WideTimeFolder& operator=(const WideTimeFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

}  // namespace

TEST_CASE("FarTimesAndTimesThatMakeNoDate") {
  WideTimeFolder folder;
  if (!folder.ok()) {
    // The only case here: ending now hides no other outcome.
    std::printf("  skipped: no Z:\\dev\\shm to hold far file times\n");
    std::fflush(stdout);
    std::exit(kSkipped);
  }
  CheckDates(
      {
          // Before 1899-12-30 the fraction still counts forward from midnight.
          {"1899-12-28 22:00:00 UTC", UtcTicks(1899, 12, 28, 22, 0, 0, 0), -1.25},
          {"1601-01-01 00:00:01 UTC", UtcTicks(1601, 1, 1, 0, 0, 1, 0),
           -109205 - (8 * 3600 + 1) / 86400.0},
          // Local 9999-12-31 07:59:59 is still a date; past 9999 locally, or
          // in year 10000 or later, the time makes no date: kMinDate.
          {"9999-12-30 23:59:59 UTC", UtcTicks(9999, 12, 30, 23, 59, 59, 0),
           kMaxDate + (7 * 3600 + 59 * 60 + 59) / 86400.0},
          {"9999-12-31 16:00:00 UTC", UtcTicks(9999, 12, 31, 16, 0, 0, 0), kMinDate},
          {"30000-06-01 UTC", UtcTicks(30000, 6, 1, 0, 0, 0, 0), kMinDate},
      },
      folder / "picture");
}
