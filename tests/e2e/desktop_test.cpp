// The desktop's Spotlight pictures, seen from outside: the real program with
// the choice stored in the registry, switched from its system menu, and
// "/saveall" keeping the desktop pictures too.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/driver.h"
#include "tests/support/collection_settings.h"
#include "tests/support/doctest.h"
#include "tests/win/saved_settings.h"
#include "tests/win/spotlight_folders.h"

using namespace e2e;

namespace {

constexpr WPARAM kDesktopSpotlightCommand = 0x0140;

void StoreChoice(DWORD value) { StoreDword(kDesktopSpotlightValue, value); }

DWORD StoredChoice() {
  DWORD value = 99, size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, kDesktopSpotlightValue, RRF_RT_REG_DWORD,
                   nullptr, &value, &size) != ERROR_SUCCESS)
    return 99;
  return value;
}

bool PutDated(const std::string& path, const Bytes& bytes, FILETIME written) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  SetFileTime(h, nullptr, nullptr, &written);
  CloseHandle(h);
  return ok && done == bytes.size();
}

const Bytes kLockPicture = SplitBmp(64, 36, {220, 30, 30}, {230, 200, 20});
const Bytes kDownloaded = SplitBmp(96, 54, {30, 160, 60}, {240, 130, 20});
const Bytes kShipped = SplitBmp(80, 50, {30, 60, 200}, {200, 40, 200});

// One lock-screen picture; one downloaded desktop picture (and a copy of the
// lock-screen one) and one shipped picture.
void FillFolders(const Fixture& fx, const SpotlightFolders& spotlight) {
  fx.Add("5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f", kLockPicture,
         UtcFileTime(2024, 5, 20, 23, 59, 59));
  REQUIRE(SpotlightFolders::MakeFolders(spotlight.iris() + "\\8f2a"));
  CHECK(PutDated(spotlight.iris() + "\\8f2a\\image_001.jpg", kDownloaded,
                 UtcFileTime(2024, 6, 2, 7, 30, 0)));
  CHECK(PutDated(spotlight.iris() + "\\8f2a\\image_002.jpg", kLockPicture,
                 UtcFileTime(2024, 6, 3, 7, 30, 0)));
  CHECK(PutDated(spotlight.shipped() + "\\img100.jpg", kShipped, UtcFileTime(2021, 1, 4, 0, 0, 0)));
}

bool CountShown(const Program& app, const char* count) {
  remote_status::Seen seen;
  WaitFor([&] { return (seen = Status(app.StatusBar(), 0, count)).seen == seen.want; }, 10000);
  CHECK_EQ(seen.seen, seen.want);
  return seen.seen == seen.want;
}

}  // namespace

// The stored choice decides what the program shows at start; the menu item
// switches it, stores it and scans again, and the next start keeps it.
TEST_CASE("the_desktop_pictures_follow_the_stored_choice_and_the_menu_item") {
  const SavedSettings saved;
  Fixture fx("desktop-menu");
  const SpotlightFolders spotlight;
  FillFolders(fx, spotlight);
  StoreChoice(1);
  {
    Program app;
    CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
    if (!app.main()) return;
    CountShown(app, "推送总数：3");
    CHECK(PostMessageA(app.main(), WM_SYSCOMMAND, kDesktopSpotlightCommand, 0));
    CountShown(app, "推送总数：1");
    CHECK_EQ(StoredChoice(), 0UL);
    PostMessageA(app.main(), WM_CLOSE, 0, 0);
    CHECK_EQ(app.WaitExit(10000), 0UL);
  }
  Program again;
  CHECK(again.Start(Exe(), fx.tmp(), fx.root()));
  if (!again.main()) return;
  CountShown(again, "推送总数：1");
  CHECK(PostMessageA(again.main(), WM_SYSCOMMAND, kDesktopSpotlightCommand, 0));
  CountShown(again, "推送总数：3");
  CHECK_EQ(StoredChoice(), 1UL);
  remote_status::Seen date;
  WaitFor(
      [&] {
        return (date = Status(again.StatusBar(), 1, "推送日期：2024年6月2日7时30分")).seen ==
               date.want;
      },
      5000);
  CHECK_EQ(date.seen, date.want);
  PostMessageA(again.main(), WM_CLOSE, 0, 0);
  CHECK_EQ(again.WaitExit(10000), 0UL);
}

// With the choice on, "/saveall" keeps the desktop pictures too, named after
// their file names without the extension; the copy of the lock-screen
// picture is kept once, under the lock-screen name.
TEST_CASE("saveall_keeps_the_desktop_pictures_when_they_are_chosen") {
  const SavedSettings saved;
  Fixture fx("desktop-saveall");
  const SpotlightFolders spotlight;
  FillFolders(fx, spotlight);
  StoreChoice(1);
  const std::string target = fx.root() + "kept";
  REQUIRE(CreateDirectoryA(target.c_str(), nullptr));

  Program task;
  CHECK_FALSE(task.Start(Exe(), fx.tmp(), fx.root(), 60000, "/saveall \"" + target + "\""));
  CHECK_EQ(task.WaitExit(10000), 0UL);
  std::vector<std::string> names = TempFolder::NamesIn(target);
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {"2021-01-04 000000 img100.bmp",
                                             "2024-05-20 235959 5e6f7a8b.bmp",
                                             "2024-06-02 073000 image_00.bmp"};
  CHECK_EQ(names, expected);
  Bytes kept;
  CHECK(ReadFileBytes(target + "\\2024-06-02 073000 image_00.bmp", kept));
  CHECK(kept == kDownloaded);
}
