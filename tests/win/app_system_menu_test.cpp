// The window's system menu: the system's own commands, then a separator, the
// program's two for keeping the pictures and the desktop pictures' option,
// which reach their handlers through WM_SYSCOMMAND.
#include "tests/support/app_fixtures.h"

#include <thread>

#include "tests/support/doctest.h"

using namespace app_test;

namespace {

std::string ItemText(HMENU menu, int position) {
  char text[128] = {};
  GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
  return text;
}

}  // namespace

TEST_CASE("SystemMenuEndsWithTheTwoCommandsAfterASeparator") {
  RunningWindow running(ThreePictures());
  REQUIRE(running.created);
  HMENU menu = GetSystemMenu(running.window.hwnd(), FALSE);
  REQUIRE(menu != nullptr);
  // Counted up to the desktop pictures' option (app_desktop_option_test):
  // the collection's commands (app_collection_test) and the deleting ones
  // (app_delete_test) follow it.
  int count = GetMenuItemCount(menu);
  while (count > 0 && GetMenuItemID(menu, count - 1) != UINT{MainWindow::kDesktopSpotlightCommand})
    --count;
  REQUIRE(count >= 5);

  const int keep = count - 1;
  MENUITEMINFOA separator = {};
  separator.cbSize = sizeof separator;
  separator.fMask = MIIM_FTYPE;
  CHECK(GetMenuItemInfoA(menu, static_cast<UINT>(keep - 3), TRUE, &separator));
  CHECK((separator.fType & MFT_SEPARATOR) != 0);
  CHECK_EQ(GetMenuItemID(menu, keep - 2), UINT{MainWindow::kSaveAllPicturesCommand});
  CHECK_EQ(ItemText(menu, keep - 2), std::string("保存全部图片…"));
  CHECK_EQ(GetMenuItemID(menu, keep - 1), UINT{MainWindow::kOpenAssetFolderCommand});
  CHECK_EQ(ItemText(menu, keep - 1), std::string("打开推送文件夹"));
  // Ids the system leaves to programs: below its own, low four bits clear.
  for (UINT id :
       {UINT{MainWindow::kSaveAllPicturesCommand}, UINT{MainWindow::kOpenAssetFolderCommand}}) {
    CHECK(id < 0xF000);
    CHECK_EQ(id & 0xF, 0u);
  }
  // The system's own commands stay: moving, minimizing and closing.
  for (UINT command : {UINT{SC_MOVE}, UINT{SC_MINIMIZE}, UINT{SC_CLOSE}})
    CHECK(GetMenuState(menu, command, MF_BYCOMMAND) != static_cast<UINT>(-1));
}

// With only the placeholder, 保存全部图片… says there is nothing to keep
// and asks for no folder; the low four bits of the command are the system's.
TEST_CASE("SaveAllWithOnlyThePlaceholderSaysSo") {
  RunningWindow running(PlaceholderOnly());
  REQUIRE(running.created);
  HWND owner = running.window.hwnd();
  const auto [caption, text] = MessageWhile(owner, [&] {
    SendMessageA(owner, WM_SYSCOMMAND, MainWindow::kSaveAllPicturesCommand | 0x2, 0);
  });
  CHECK_EQ(caption, std::string("保存全部图片"));
  CHECK_EQ(text, std::string("没有可保存的图片：推送文件夹中没有找到横幅图片。"));
}
