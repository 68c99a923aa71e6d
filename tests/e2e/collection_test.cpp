// The collection, seen from outside: "/saveall" remembers its folder, the
// pictures kept there join the window's list at the next start when the
// collection is included, and a start that keeps the new pictures says why
// when it could not keep one.
#include <string>
#include <vector>

#include "tests/e2e/driver.h"
#include "tests/support/collection_settings.h"
#include "tests/support/doctest.h"
#include "tests/win/saved_settings.h"

using namespace e2e;

namespace {

void StoreText(const char* name, const std::string& text) {
  HKEY key = nullptr;
  REQUIRE_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                             &key, nullptr),
             ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

std::string StoredText(const char* name) {
  char text[1024] = {};
  DWORD size = sizeof text;
  if (RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS)
    return "(none)";
  return text;
}

// Two lock-screen pictures of May 2024.
void FillFolder(const Fixture& fx) {
  fx.Add("1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e0f1a2b",
         SplitBmp(64, 36, {220, 30, 30}, {230, 200, 20}), UtcFileTime(2024, 5, 1, 8, 0, 0));
  fx.Add("2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e0f1a2b3c",
         SplitBmp(64, 36, {30, 160, 60}, {240, 130, 20}), UtcFileTime(2024, 5, 2, 8, 0, 0));
}

bool StatusShows(const Program& app, int part, const std::string& text) {
  remote_status::Seen seen;
  WaitFor([&] { return (seen = Status(app.StatusBar(), part, text)).seen == seen.want; }, 15000);
  CHECK_EQ(seen.seen, seen.want);
  return seen.seen == seen.want;
}

// 保存全部图片… from the system menu, the folder typed into the picker's
// name box and confirmed; the text of the message box that follows, which is
// then closed.
std::string SaveAllThroughTheMenu(const Program& app, const std::string& folder) {
  constexpr WPARAM kSaveAllCommand = 0x0110;
  HWND dialog = nullptr;
  if (!PostMessageA(app.main(), WM_SYSCOMMAND, kSaveAllCommand, 0) ||
      !WaitFor([&] { return (dialog = DialogOwnedBy(app.main())) != nullptr; }, 10000))
    return {};
  HWND name = nullptr;
  WaitFor(
      [&] {
        for (HWND child : Children(dialog)) {
          if (_stricmp(ClassOf(child).c_str(), "Edit") == 0 && IsWindowVisible(child)) name = child;
        }
        return name != nullptr;
      },
      5000);
  if (name == nullptr) return {};
  SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  if (!WaitFor([&] { return !IsWindow(dialog); }, 10000)) return {};
  HWND box = nullptr;
  std::string text;
  WaitFor(
      [&] {
        box = DialogOwnedBy(app.main());
        if (box == nullptr || GetDlgItem(box, 0xFFFF) == nullptr) return false;
        text = TextOf(GetDlgItem(box, 0xFFFF));
        return true;
      },
      20000);
  if (box != nullptr) {
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    WaitFor([&] { return !IsWindow(box); }, 5000);
  }
  return text;
}

}  // namespace

// A keep from the system menu remembers its folder; with the collection
// included, the pictures kept there before join at once, the picture on
// show staying on show.
TEST_CASE("a_keep_from_the_menu_remembers_its_folder_and_the_collection_follows") {
  const SavedCollection saved;
  Fixture fx("collection-menu");
  FillFolder(fx);
  const std::string target = fx.root() + "收藏";
  REQUIRE(CreateDirectoryA(target.c_str(), nullptr));
  CHECK(PutFile(target + "\\2023-01-02 030405 旧图.bmp",
                SplitBmp(80, 45, {30, 60, 200}, {200, 40, 200})));
  StoreDword(kIncludeKeptValue, 1);

  Program app;
  CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
  if (!app.main()) return;
  StatusShows(app, 0, "推送总数：2");
  CHECK_EQ(SaveAllThroughTheMenu(app, target).rfind("新保存 2 张", 0), 0u);
  CHECK_EQ(StoredText(kKeepFolderValue), target);
  StatusShows(app, 0, "推送总数：3");
  StatusShows(app, 1, "推送日期：2024年5月2日8时");
  PostMessageA(app.main(), WM_CLOSE, 0, 0);
  CHECK_EQ(app.WaitExit(10000), 0UL);
}

// "/saveall" remembers its folder. With the collection included, the next
// start shows a picture kept there that Windows no longer has, dated by its
// name, beside Windows' own; the copies of Windows' pictures it kept are not
// shown twice.
TEST_CASE("the_kept_pictures_join_the_list_at_the_next_start") {
  const SavedCollection saved;
  Fixture fx("collection");
  FillFolder(fx);
  const std::string target = fx.root() + "我的收藏";
  REQUIRE(CreateDirectoryA(target.c_str(), nullptr));
  {
    Program task;
    CHECK_FALSE(task.Start(Exe(), fx.tmp(), fx.root(), 60000, "/saveall \"" + target + "\""));
    CHECK_EQ(task.WaitExit(10000), 0UL);
  }
  CHECK_EQ(StoredText(kKeepFolderValue), target);
  CHECK(PutFile(target + "\\2023-01-02 030405 旧图.bmp",
                SplitBmp(80, 45, {30, 60, 200}, {200, 40, 200})));
  StoreDword(kIncludeKeptValue, 1);

  Program app;
  CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
  if (!app.main()) return;
  StatusShows(app, 0, "推送总数：3");
  StatusShows(app, 1, "推送日期：2024年5月2日8时");
  CHECK(PostMessageA(app.Button("取下一次推送"), BM_CLICK, 0, 0));
  StatusShows(app, 1, "推送日期：2023年1月2日3时4分5秒");
  PostMessageA(app.main(), WM_CLOSE, 0, 0);
  CHECK_EQ(app.WaitExit(10000), 0UL);
}

// A start that is to keep the new pictures in a folder that is gone says so,
// with the system's reason, once the window is up.
TEST_CASE("keeping_at_start_says_why_a_picture_was_not_kept") {
  const SavedCollection saved;
  Fixture fx("collection-gone");
  FillFolder(fx);
  const std::string gone = fx.root() + "gone";
  StoreText(kKeepFolderValue, gone);
  StoreDword(kKeepAtStartValue, 1);

  Program app;
  CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
  if (!app.main()) return;
  HWND dialog = nullptr;
  std::string caption, text;
  WaitFor(
      [&] {
        dialog = DialogOwnedBy(app.main());
        if (dialog == nullptr || GetDlgItem(dialog, 0xFFFF) == nullptr) return false;
        caption = TextOf(dialog);
        text = TextOf(GetDlgItem(dialog, 0xFFFF));
        return true;
      },
      20000);
  CHECK_EQ(caption, std::string("保存全部图片"));
  CHECK_EQ(text.rfind("新保存 0 张，已在文件夹中 0 张，失败 2 张。", 0), 0u);
  CHECK_NE(text.find(gone), std::string::npos);
  if (dialog != nullptr) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  StatusShows(app, 0, "推送总数：2");
  PostMessageA(app.main(), WM_CLOSE, 0, 0);
  CHECK_EQ(app.WaitExit(10000), 0UL);
}
