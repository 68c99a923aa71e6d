// Keeping the pictures, seen from outside: "保存全部图片…" chosen from the
// window's system menu and a folder typed into the picker, "/saveall" run as
// a scheduled task runs it, and a Save As whose write fails.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/command_run.h"
#include "tests/e2e/driver.h"
#include "tests/support/doctest.h"

using namespace e2e;

namespace {

constexpr WPARAM kSaveAllCommand = 0x0110;

struct Shot {
  const char* asset;
  Rgb left, right;
  FILETIME written;
  const char* kept;  // the name it is kept under (the program runs at UTC)
};

const Shot kShots[] = {
    {"9f3c0d6e1b2a4c5d8e7f6a5b4c3d2e1f0a9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d",
     {220, 30, 30},
     {230, 200, 20},
     UtcFileTime(2024, 3, 1, 6, 5, 0),
     "2024-03-01 060500 9f3c0d6e.bmp"},
    {"0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c",
     {30, 160, 60},
     {240, 130, 20},
     UtcFileTime(2024, 4, 15, 12, 0, 0),
     "2024-04-15 120000 0b1c2d3e.bmp"},
    {"5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f",
     {30, 60, 200},
     {200, 40, 200},
     UtcFileTime(2024, 5, 20, 23, 59, 59),
     "2024-05-20 235959 5e6f7a8b.bmp"},
};

Bytes ShotBytes(const Shot& shot) { return SplitBmp(64, 36, shot.left, shot.right); }

// Three landscape pictures, a portrait one and a file that is no picture.
void FillFolder(const Fixture& fx) {
  for (const Shot& shot : kShots) fx.Add(shot.asset, ShotBytes(shot), shot.written);
  fx.Add("c0ffee0000000000000000000000000000000000000000000000000000000001",
         SplitBmp(36, 64, {30, 160, 60}, {30, 60, 200}), UtcFileTime(2024, 6, 1, 8, 0, 0));
  const std::string note = "no picture here\r\n";
  fx.Add("c0ffee0000000000000000000000000000000000000000000000000000000003",
         Bytes(note.begin(), note.end()), UtcFileTime(2024, 6, 3, 8, 0, 0));
}

Bytes BytesOf(const std::string& path) {
  Bytes bytes;
  ReadFileBytes(path, bytes);
  return bytes;
}

// Names in the folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names = TempFolder::NamesIn(folder);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The first visible edit box among the dialog's descendants: the picker's
// name box, where a person types a folder.
HWND NameBox(HWND dialog) {
  for (HWND child : Children(dialog))
    if (_stricmp(ClassOf(child).c_str(), "Edit") == 0 && IsWindowVisible(child)) return child;
  return nullptr;
}

// The message box over owner: its caption and text, and the box itself.
struct Box {
  HWND hwnd = nullptr;
  std::string caption, text;
};

Box WaitForMessageBox(HWND owner, DWORD ms = 20000) {
  Box box;
  WaitFor(
      [&] {
        HWND dialog = DialogOwnedBy(owner);
        if (dialog == nullptr) return false;
        HWND text = GetDlgItem(dialog, 0xFFFF);  // the message box's text
        if (text == nullptr) return false;
        box.hwnd = dialog;
        box.caption = TextOf(dialog);
        box.text = TextOf(text);
        return true;
      },
      ms);
  return box;
}

// 保存全部图片… from the system menu, the folder typed into the picker and
// confirmed; the message box that follows.
Box SaveAllThroughTheMenu(const Program& app, const std::string& folder) {
  HWND dialog = nullptr;
  if (!PostMessageA(app.main(), WM_SYSCOMMAND, kSaveAllCommand, 0) ||
      !WaitFor([&] { return (dialog = DialogOwnedBy(app.main())) != nullptr; }, 10000))
    return {};
  HWND name = nullptr;
  WaitFor([&] { return (name = NameBox(dialog)) != nullptr; }, 5000);
  if (name == nullptr) return {};
  SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  if (!WaitFor([&] { return !IsWindow(dialog); }, 10000)) return {};
  return WaitForMessageBox(app.main());
}

void Dismiss(const Box& box) {
  if (box.hwnd != nullptr) {
    PostMessageA(box.hwnd, WM_COMMAND, IDOK, 0);
    WaitFor([&] { return !IsWindow(box.hwnd); }, 5000);
  }
}

}  // namespace

// The folder already holds the oldest picture under a name of its own and
// another file under the middle one's name. The first run keeps two and
// overwrites nothing; the second keeps none.
TEST_CASE("save_all_from_the_system_menu_keeps_each_picture_once") {
  Fixture fx("keep-menu");
  FillFolder(fx);
  const std::string target = fx.root() + "锁屏 pictures";
  CHECK(CreateDirectoryA(target.c_str(), nullptr));
  CHECK(PutFile(target + "\\mine.bmp", ShotBytes(kShots[0])));
  const Bytes unrelated = {'n', 'o', 't', ' ', 'm', 'i', 'n', 'e'};
  CHECK(PutFile(target + "\\" + kShots[1].kept, unrelated));

  Program app;
  CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
  if (!app.main()) return;

  Box box = SaveAllThroughTheMenu(app, target);
  CHECK_EQ(box.caption, std::string("保存全部图片"));
  CHECK_EQ(box.text, "新保存 2 张，已在文件夹中 1 张，失败 0 张。\r\n文件夹：" + target);
  Dismiss(box);
  const std::string middleKept = "2024-04-15 120000 0b1c2d3e (2).bmp";
  CHECK_EQ(NamesIn(target), Sorted({"mine.bmp", kShots[1].kept, middleKept, kShots[2].kept}));
  CHECK(BytesOf(target + "\\" + middleKept) == ShotBytes(kShots[1]));
  CHECK(BytesOf(target + "\\" + kShots[2].kept) == ShotBytes(kShots[2]));
  CHECK(BytesOf(target + "\\" + kShots[1].kept) == unrelated);
  CHECK(BytesOf(target + "\\mine.bmp") == ShotBytes(kShots[0]));

  box = SaveAllThroughTheMenu(app, target);
  CHECK_EQ(box.text, "新保存 0 张，已在文件夹中 3 张，失败 0 张。\r\n文件夹：" + target);
  Dismiss(box);
  CHECK_EQ(NamesIn(target).size(), 4u);

  // The window goes on as before.
  CHECK(PostMessageA(app.Button("取上一次推送"), BM_CLICK, 0, 0));
  const std::string date = "推送日期：2024年4月15日12时";
  remote_status::Seen shown;
  WaitFor([&] { return (shown = Status(app.StatusBar(), 1, date)).seen == shown.want; }, 5000);
  CHECK_EQ(shown.seen, shown.want);
  PostMessageA(app.main(), WM_CLOSE, 0, 0);
  CHECK_EQ(app.WaitExit(10000), 0UL);
}

// A folder whose path code page 936 cannot spell is refused with a message,
// and nothing is written anywhere.
TEST_CASE("save_all_refuses_a_folder_the_program_cannot_name") {
  Fixture fx("keep-unspellable");
  FillFolder(fx);
  const std::wstring folder = Wide(fx.root()) + L"\x0E01";  // ก (U+0E01)
  CHECK(CreateDirectoryW(folder.c_str(), nullptr));
  Program app;
  CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
  if (!app.main()) return;
  HWND dialog = nullptr;
  CHECK(PostMessageA(app.main(), WM_SYSCOMMAND, kSaveAllCommand, 0));
  CHECK(WaitFor([&] { return (dialog = DialogOwnedBy(app.main())) != nullptr; }, 10000));
  HWND name = nullptr;
  WaitFor([&] { return dialog != nullptr && (name = NameBox(dialog)) != nullptr; }, 5000);
  REQUIRE(name != nullptr);
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  CHECK(WaitFor([&] { return !IsWindow(dialog); }, 10000));
  const Box box = WaitForMessageBox(app.main());
  CHECK_EQ(box.caption, std::string("保存全部图片"));
  CHECK_EQ(box.text.rfind("这个文件夹的路径中有本程序无法使用的字符", 0), 0u);
  Dismiss(box);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*.bmp").c_str(), &found);
  CHECK(search == INVALID_HANDLE_VALUE);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

TEST_CASE("save_all_with_no_picture_says_so_and_asks_for_no_folder") {
  Fixture fx("keep-none");
  Program app;
  CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
  if (!app.main()) return;
  CHECK(PostMessageA(app.main(), WM_SYSCOMMAND, kSaveAllCommand, 0));
  const Box box = WaitForMessageBox(app.main());
  CHECK_EQ(box.caption, std::string("保存全部图片"));
  CHECK_EQ(box.text, std::string("没有可保存的图片：推送文件夹中没有找到横幅图片。"));
  Dismiss(box);
  PostMessageA(app.main(), WM_CLOSE, 0, 0);
  CHECK_EQ(app.WaitExit(10000), 0UL);
}

// "/saveall FOLDER" shows nothing and says how it went in its exit code: 0
// when every picture is there, 1 when one could not be kept, 2 for a command
// line that names no usable folder.
TEST_CASE("saveall_keeps_the_pictures_without_a_window_and_ends_with_its_code") {
  Fixture fx("keep-task");
  FillFolder(fx);
  const std::string target = fx.root() + "锁屏";
  CHECK(CreateDirectoryA(target.c_str(), nullptr));
  const std::vector<std::string> kept = {kShots[0].kept, kShots[1].kept, kShots[2].kept};
  // ก (U+0E01) has no code-page-936 spelling.
  const std::wstring unspellable = Wide(fx.root()) + L"\x0E01";

  struct Row {
    const char* what;
    std::wstring arguments;
    DWORD exitCode;
    const char* summary;  // the last line, or nullptr
  };
  const Row rows[] = {
      {"a fresh folder", L"/saveall " + Quoted(target), 0,
       "新保存 3 张，已在文件夹中 0 张，失败 0 张。"},
      {"again, the folder closed by a backslash", L"/saveall " + Quoted(target + "\\"), 0,
       "新保存 0 张，已在文件夹中 3 张，失败 0 张。"},
      {"the switch in capitals", L"/SAVEALL " + Quoted(target), 0,
       "新保存 0 张，已在文件夹中 3 张，失败 0 张。"},
      // Relative to the folder the caller is in (not the program's).
      {"a folder relative to the caller's", L"/saveall 锁屏", 0,
       "新保存 0 张，已在文件夹中 3 张，失败 0 张。"},
      {"no folder", L"/saveall", 2, nullptr},
      {"two folders", L"/saveall " + Quoted(target) + L" " + Quoted(target), 2, nullptr},
      {"a folder that does not exist", L"/saveall " + Quoted(fx.root() + "nowhere"), 2, nullptr},
      {"a file, not a folder", L"/saveall " + Quoted(fx.assets() + "\\" + kShots[0].asset), 2,
       nullptr},
      {"a folder code page 936 cannot spell", L"/saveall \"" + unspellable + L"\"", 2, nullptr},
  };
  CHECK(CreateDirectoryW(unspellable.c_str(), nullptr));
  for (const Row& row : rows) {
    INFO(row.what);
    const Run run = RunProgram(row.arguments, fx);
    CHECK_EQ(run.exitCode, row.exitCode);
    CHECK_FALSE(run.windowSeen);
    if (row.summary != nullptr) {
      CHECK_EQ(run.output, std::string(row.summary) + " 文件夹：" + target + "\r\n");
    } else {
      CHECK_EQ(Lines(run.output), 1);  // why, in one line
    }
    CHECK_EQ(NamesIn(target), Sorted(kept));
  }
  for (const Shot& shot : kShots) CHECK(BytesOf(target + "\\" + shot.kept) == ShotBytes(shot));
}

// With no picture in the lock-screen folder (Spotlight switched off) there
// is nothing to keep, and that is no failure: a daily task must not report
// one every day.
TEST_CASE("saveall_with_nothing_to_keep_ends_with_0") {
  Fixture fx("keep-task-none");
  const std::string target = fx.root() + "锁屏";
  CHECK(CreateDirectoryA(target.c_str(), nullptr));
  const Run run = RunProgram(L"/saveall " + Quoted(target), fx);
  CHECK_EQ(run.exitCode, 0UL);
  CHECK_FALSE(run.windowSeen);
  CHECK_EQ(run.output, std::string("没有可保存的图片：推送文件夹中没有找到横幅图片。") + "\r\n");
  CHECK(NamesIn(target).empty());
}

TEST_CASE("saveall_ends_with_1_when_a_picture_cannot_be_kept") {
  Fixture fx("keep-fail");
  FillFolder(fx);
  // A folder where nothing may be made: the kernel's own under Wine, which
  // refuses every new file with "access denied" (a folder made read-only
  // with chmod would not do: the tests run as root).
  const std::string refusing = "Z:\\sys\\kernel";
  if (GetFileAttributesA(refusing.c_str()) == INVALID_FILE_ATTRIBUTES) {
    MESSAGE("no Z:\\sys\\kernel here: the refusing folder is not tried");
    return;
  }
  const std::vector<std::string> before = NamesIn(refusing);
  const Run run = RunProgram(L"/saveall " + Quoted(refusing), fx);
  CHECK_EQ(run.exitCode, 1UL);
  CHECK_FALSE(run.windowSeen);
  CHECK_EQ(Lines(run.output), 4);
  CHECK(run.output.find("新保存 0 张，已在文件夹中 0 张，失败 3 张。") != std::string::npos);
  // One line a picture: its name and the system's text for access denied.
  char denied[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 ERROR_ACCESS_DENIED, 0, denied, sizeof denied, nullptr);
  std::string deniedText = denied;
  while (!deniedText.empty() && (deniedText.back() == '\n' || deniedText.back() == '\r'))
    deniedText.pop_back();
  for (const Shot& shot : kShots) {
    INFO(shot.kept);
    CHECK(run.output.find(std::string(shot.kept) + "：" + deniedText) != std::string::npos);
  }
  CHECK(NamesIn(refusing) == before);
}

// Any other command line is ignored: the window comes up as always.
TEST_CASE("other_command_lines_start_the_window_as_always") {
  Fixture fx("keep-other");
  FillFolder(fx);
  for (const char* arguments : {"/save", "D:\\pictures", "x /saveall D:\\pictures"}) {
    INFO(arguments);
    Program app;
    CHECK(app.Start(Exe(), fx.tmp(), fx.root(), 30000, arguments));
    const remote_status::Seen count = Status(app.StatusBar(), 0, "推送总数：3");
    CHECK_EQ(count.seen, count.want);
    PostMessageA(app.main(), WM_CLOSE, 0, 0);
    CHECK_EQ(app.WaitExit(10000), 0UL);
  }
}

// A Save As whose write fails says so over the window, with the system's
// text; the file that was there keeps its bytes.
TEST_CASE("a_save_as_that_fails_is_reported_and_the_old_file_stays") {
  Fixture fx("keep-saveas");
  FillFolder(fx);
  const std::string locked = fx.root() + "locked.jpg";
  const Bytes old = {1, 2, 3, 4, 5};
  CHECK(PutFile(locked, old));
  CHECK(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));

  Program app;
  CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
  if (!app.main()) return;
  HWND dialog = nullptr;
  CHECK(PostMessageA(app.Button("保存图片"), BM_CLICK, 0, 0));
  CHECK(WaitFor([&] { return (dialog = DialogOwnedBy(app.main())) != nullptr; }, 10000));
  if (!dialog) return;
  SendMessageA(GetDlgItem(dialog, 1148), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(locked.c_str()));
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  HWND prompt = nullptr;
  CHECK(WaitFor([&] { return (prompt = DialogOwnedBy(dialog)) != nullptr; }, 5000));
  if (!prompt) return;
  PostMessageA(prompt, WM_COMMAND, IDYES, 0);
  CHECK(WaitFor([&] { return !IsWindow(dialog); }, 10000));

  const Box box = WaitForMessageBox(app.main());
  CHECK_EQ(box.caption, std::string("保存图片"));
  CHECK_EQ(box.text.rfind("图片没有保存到 " + locked + "。\r\n\r\n", 0), 0u);
  CHECK(box.text.size() > locked.size() + 30);  // the system's text follows
  CHECK(BytesOf(locked) == old);
  Dismiss(box);
  SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
  CHECK(!app.Exited());
}

// 打开推送文件夹 opens the asset folder in Explorer; a folder that is not
// there is said so, with the system's text.
TEST_CASE("open_asset_folder_shows_it_in_explorer") {
  constexpr WPARAM kOpenAssetFolderCommand = 0x0120;
  Fixture fx("keep-open");
  FillFolder(fx);
  Program app;
  CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
  if (!app.main()) return;
  DWORD own = 0;
  GetWindowThreadProcessId(app.main(), &own);
  CHECK(PostMessageA(app.main(), WM_SYSCOMMAND, kOpenAssetFolderCommand, 0));
  HWND explorer = nullptr;
  WaitFor(
      [&] {
        for (HWND hwnd : TopLevelWindows()) {
          DWORD pid = 0;
          GetWindowThreadProcessId(hwnd, &pid);
          if (pid != own && IsWindowVisible(hwnd) &&
              TextOf(hwnd).find("Assets") != std::string::npos)
            explorer = hwnd;
        }
        return explorer != nullptr;
      },
      20000);
  CHECK(explorer != nullptr);
  if (explorer != nullptr) PostMessageA(explorer, WM_CLOSE, 0, 0);
  CHECK(DialogOwnedBy(app.main()) == nullptr);

  // The folder gone (and none below LOCALAPPDATA either, in the test's
  // Wine prefix): the program says where it looked and why it could not.
  TempFolder::RemoveTree(fx.assets());
  CHECK(PostMessageA(app.main(), WM_SYSCOMMAND, kOpenAssetFolderCommand, 0));
  const Box box = WaitForMessageBox(app.main());
  INFO(box.text);
  CHECK_EQ(box.caption, std::string("打开推送文件夹"));
  CHECK_EQ(box.text.rfind("无法打开推送文件夹：\r\n", 0), 0u);
  CHECK(box.text.find(std::string(kAssetsBelowLocal) + "\r\n\r\n") != std::string::npos);
  Dismiss(box);
  PostMessageA(app.main(), WM_CLOSE, 0, 0);
  CHECK_EQ(app.WaitExit(10000), 0UL);
}

// The program's index goes when the test ends, whatever happened in it: a
// list of deleted pictures left behind would leave them out of the tests
// that follow. (The index is a cache: without one the program reads the
// folders anew, and with no count of a list beside it, nothing was lost.)
struct IndexRemovedAfter {
  ~IndexRemovedAfter() {
    PWSTR local = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
      const std::wstring index = std::wstring(local) + L"\\Verandel\\catalog.sqlite3";
      for (const wchar_t* tail : {L"", L"-wal", L"-shm", L".unwanted"})
        DeleteFileW((index + tail).c_str());
    }
    CoTaskMemFree(local);
  }
};

// A picture deleted in the window (删除此图片, yes) is left out of the
// catalogue, of a "/saveall" run afterwards and of the next start; 恢复已删除
// 的图片 brings it back, and the next "/saveall" keeps it.
TEST_CASE("a_picture_deleted_in_the_window_stays_out_of_saveall_and_the_next_start") {
  constexpr WPARAM kDeleteCommand = 0x0180;
  constexpr WPARAM kRestoreCommand = 0x0190;
  const IndexRemovedAfter cleanUp;
  Fixture fx("keep-deleted");
  FillFolder(fx);
  const std::string target = fx.root() + "kept";
  CHECK(CreateDirectoryA(target.c_str(), nullptr));
  const auto count = [](const Program& app, const char* want) {
    return WaitFor([&] { return TextOf(app.StatusBar()) == want; }, 10000);
  };
  {
    Program app;
    CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
    if (!app.main()) return;
    REQUIRE(count(app, "推送总数：3"));
    CHECK(PostMessageA(app.main(), WM_SYSCOMMAND, kDeleteCommand, 0));
    const Box box = WaitForMessageBox(app.main());
    CHECK_EQ(box.caption, "删除此图片");
    CHECK(box.text.find(kShots[2].asset) != std::string::npos);
    PostMessageA(box.hwnd, WM_COMMAND, IDYES, 0);
    CHECK(count(app, "推送总数：2"));
    PostMessageA(app.main(), WM_CLOSE, 0, 0);
    CHECK_EQ(app.WaitExit(10000), 0UL);
  }
  Run run = RunProgram(L"/saveall " + Quoted(target), fx);
  CHECK_EQ(run.exitCode, 0UL);
  CHECK_EQ(NamesIn(target), Sorted({kShots[0].kept, kShots[1].kept}));
  {
    Program app;
    CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
    if (!app.main()) return;
    CHECK(count(app, "推送总数：2"));
    CHECK(PostMessageA(app.main(), WM_SYSCOMMAND, kRestoreCommand, 0));
    CHECK(count(app, "推送总数：3"));
    PostMessageA(app.main(), WM_CLOSE, 0, 0);
    CHECK_EQ(app.WaitExit(10000), 0UL);
  }
  run = RunProgram(L"/saveall " + Quoted(target), fx);
  CHECK_EQ(NamesIn(target), Sorted({kShots[0].kept, kShots[1].kept, kShots[2].kept}));
}
