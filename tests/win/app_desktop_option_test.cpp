// 包括桌面聚焦图片 in the window's system menu: its place and check mark, and
// choosing it, over a lock-screen folder found through TMP and the desktop's
// Spotlight folders of the system, with the choice in the real registry.
#include "tests/support/app_fixtures.h"

#include <atomic>
#include <string>
#include <thread>

#include "services/files.h"
#include "services/settings.h"
#include "services/settings_seam.h"
#include "tests/support/doctest.h"
#include "tests/win/saved_settings.h"
#include "tests/win/spotlight_folders.h"
#include "tests/win/temp_folder.h"

using namespace app_test;

namespace {

// TMP pointing into a folder of the test's own whose asset folder holds two
// lock-screen pictures; one desktop picture, the newest, in IrisService.
struct Folders : AssetsInTmp {
  SpotlightFolders spotlight;
  Folders() : AssetsInTmp("option") {
    CHECK(PutDated(assets + "\\lock-a", ShadedJpeg(96, 54, 1), 1));
    CHECK(PutDated(assets + "\\lock-b", ShadedJpeg(96, 54, 2), 2));
    CHECK(PutDated(spotlight.iris() + "\\image_001.jpg", ShadedJpeg(128, 72, 3), 3));
  }
};

bool Checked(HWND window) {
  return (GetMenuState(GetSystemMenu(window, FALSE), MainWindow::kDesktopSpotlightCommand,
                       MF_BYCOMMAND) &
          MF_CHECKED) != 0;
}

std::string Shown(const MainWindow& window) {
  return PartText(window.状态条1.hwnd(), 0) + " " + g_current->name;
}

}  // namespace

// It follows the keeping commands; the collection's two items follow it
// (app_collection_test).
TEST_CASE("TheOptionFollowsTheKeepingCommandsInTheSystemMenu") {
  const SavedSettings saved;
  RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
  RunningWindow running(ThreePictures());
  REQUIRE(running.created);
  HMENU menu = GetSystemMenu(running.window.hwnd(), FALSE);
  // Counted up to the option: the collection's and the deleting commands
  // follow it.
  int count = GetMenuItemCount(menu);
  while (count > 0 && GetMenuItemID(menu, count - 1) != UINT{MainWindow::kDesktopSpotlightCommand})
    --count;
  REQUIRE(count >= 3);
  CHECK_EQ(GetMenuItemID(menu, count - 1), UINT{MainWindow::kDesktopSpotlightCommand});
  CHECK_EQ(GetMenuItemID(menu, count - 2), UINT{MainWindow::kOpenAssetFolderCommand});
  CHECK_EQ(GetMenuItemID(menu, count - 3), UINT{MainWindow::kSaveAllPicturesCommand});
  char text[64] = {};
  GetMenuStringA(menu, static_cast<UINT>(count - 1), text, sizeof text, MF_BYPOSITION);
  CHECK_EQ(std::string(text), std::string("包括桌面聚焦图片"));
  CHECK_FALSE(Checked(running.window.hwnd()));
  CHECK_EQ(MainWindow::kDesktopSpotlightCommand & 0xF, 0u);
}

// Chosen, the item turns the option on or off, stores it, scans again and
// shows the newest picture with the new count; the next start reads the
// stored choice and checks the item after it.
TEST_CASE("ChoosingTheItemTogglesStoresAndRescans") {
  const SavedSettings saved;
  const Folders folders;
  unsigned long error = 0;
  REQUIRE(WriteDesktopSpotlight(false, &error));
  {
    StartedWindow started;
    REQUIRE(started.created);
    HWND window = started.window.hwnd();
    CHECK_FALSE(Checked(window));
    CHECK_EQ(Shown(started.window), "推送总数：2 lock-b");

    SendMessageA(window, WM_SYSCOMMAND, MainWindow::kDesktopSpotlightCommand, 0);
    CHECK(Checked(window));
    CHECK(ReadDesktopSpotlight());
    CHECK_EQ(Shown(started.window), "推送总数：3 image_001.jpg");
    CHECK_EQ(PartText(started.window.状态条1.hwnd(), 1), std::string("推送日期：2024年7月3日"));
    CHECK_EQ(g_catalog->cursor(), 3);
  }
  {
    StartedWindow restarted;
    REQUIRE(restarted.created);
    CHECK(Checked(restarted.window.hwnd()));
    CHECK_EQ(Shown(restarted.window), "推送总数：3 image_001.jpg");
    // The low four bits of a system command are the system's.
    SendMessageA(restarted.window.hwnd(), WM_SYSCOMMAND, MainWindow::kDesktopSpotlightCommand | 0x3,
                 0);
    CHECK_FALSE(Checked(restarted.window.hwnd()));
    CHECK_FALSE(ReadDesktopSpotlight());
    CHECK_EQ(Shown(restarted.window), "推送总数：2 lock-b");
  }
  StartedWindow again;
  REQUIRE(again.created);
  CHECK_FALSE(Checked(again.window.hwnd()));
}

namespace {

LSTATUS WINAPI CreateRefused(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                             PHKEY key, LPDWORD) {
  *key = nullptr;
  return ERROR_ACCESS_DENIED;
}

LSTATUS WINAPI SetFailsForQuota(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) {
  return ERROR_NOT_ENOUGH_QUOTA;
}

}  // namespace

// A choice that cannot be stored still holds until the program ends, and the
// user is told so, with the system's reason, whichever registry call failed;
// a stored one says nothing.
TEST_CASE("AChoiceThatCannotBeStoredIsReported") {
  const SavedSettings saved;
  RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
  struct Row {
    const char* what;
    decltype(&::RegCreateKeyExA) create;
    decltype(&::RegSetValueExA) set;
    unsigned long error;  // 0: stored
  } rows[] = {
      {"key refused", CreateRefused, ::RegSetValueExA, ERROR_ACCESS_DENIED},
      {"value refused", ::RegCreateKeyExA, SetFailsForQuota, ERROR_NOT_ENOUGH_QUOTA},
      {"stored", ::RegCreateKeyExA, ::RegSetValueExA, 0},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    SettingsPlatform settings;
    settings.RegCreateKeyExA = row.create;
    settings.RegSetValueExA = row.set;
    g_current = std::make_unique<PushEntry>();
    g_catalog = std::make_unique<PushCatalog>();
    for (const PushEntry& entry : ThreePictures()) g_catalog->Append(entry);
    MainWindow window(settings);
    window.set_quit_on_destroy(false);
    REQUIRE(window.Create(GetModuleHandleA(nullptr)));
    HWND hwnd = window.hwnd();
    for (const bool on : {true, false}) {
      const auto [caption, text] = MessageWhile(hwnd, [&] {
        SendMessageA(hwnd, WM_SYSCOMMAND, MainWindow::kDesktopSpotlightCommand, 0);
      });
      CHECK_EQ(Checked(hwnd), on);  // the choice holds either way
      CHECK_EQ(g_catalog->with_desktop_pictures(), on);
      if (row.error == 0) {
        CHECK_EQ(text, std::string());
        CHECK_EQ(ReadDesktopSpotlight(), on);
        continue;
      }
      CHECK_EQ(caption, std::string("包括桌面聚焦图片"));
      const std::string said = on ? "已包括桌面聚焦图片" : "已不再包括桌面聚焦图片";
      CHECK_EQ(text, said + "，但这个选择无法保存，下次启动时不会记住。\r\n\r\n" +
                         SystemErrorText(row.error));
      CHECK_FALSE(ReadDesktopSpotlight());
    }
    DestroyWindow(hwnd);
    Pump(nullptr);
    FreeGlobals();
  }
}
