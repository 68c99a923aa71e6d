// 删除此图片 and 恢复已删除的图片 in the window: the one question, the kept
// copies handed to the shell's Recycle Bin (a stand-in here) and never
// Windows' own file, the next older picture and the count after, the
// unwanted list across a restart, and the user asked before a delete that
// cannot be undone.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "catalog/catalog_index.h"
#include "catalog/scan_platform.h"
#include "tests/support/doctest.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/app_fixtures.h"
#include "tests/win/file_times.h"
#include "tests/win/spotlight_folders.h"
#include "tests/win/temp_folder.h"

using namespace app_test;

namespace {

// What the shell was asked, and what it answers.
struct FakeShell {
  HRESULT bin = S_OK;  // SHQueryRecycleBinW's answer
  int result = 0;      // SHFileOperationW's
  bool abort = false;
  int queries = 0;
  std::vector<std::vector<std::string>> operations;  // the paths of each
  std::vector<FILEOP_FLAGS> flags;
};
FakeShell g_shell;

HRESULT WINAPI QueryBin(LPCWSTR, LPSHQUERYRBINFO) {
  ++g_shell.queries;
  return g_shell.bin;
}

int WINAPI Operate(LPSHFILEOPSTRUCTW operation) {
  std::vector<std::string> paths;
  for (const wchar_t* at = operation->pFrom; *at != L'\0'; at += wcslen(at) + 1) {
    char path[MAX_PATH * 2] = {};
    WideCharToMultiByte(CP_ACP, 0, at, -1, path, sizeof path, nullptr, nullptr);
    paths.push_back(path);
  }
  g_shell.operations.push_back(paths);
  g_shell.flags.push_back(operation->fFlags);
  operation->fAnyOperationsAborted = g_shell.abort ? TRUE : FALSE;
  return g_shell.result;
}

// A message box the user answered.
struct Box {
  std::string caption;
  std::string text;
  int defaultButton = 0;
};

// Answers the message boxes owned by owner, one after another, with the
// answers given; gives up on one that never comes.
class User {
 public:
  User(HWND owner, std::vector<int> answers)
      : thread_([this, owner, answers] {
          HWND last = nullptr;
          for (const int answer : answers) {
            HWND box = nullptr;
            for (int tries = 0; tries < 500 && box == nullptr; ++tries) {
              HWND found = FindWindowA("#32770", nullptr);
              if (found != nullptr && found != last && GetWindow(found, GW_OWNER) == owner)
                box = found;
              else
                Sleep(10);
            }
            if (box == nullptr) return;
            Box seen;
            seen.caption = WindowText(box);
            seen.text = WindowText(GetDlgItem(box, 0xFFFF));
            // The default button is drawn as one: its style says so.
            for (const int id : {IDOK, IDYES, IDNO}) {
              HWND button = GetDlgItem(box, id);
              if (button != nullptr &&
                  (GetWindowLongA(button, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON)
                seen.defaultButton = id;
            }
            boxes.push_back(seen);
            PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
            while (IsWindow(box)) Sleep(5);
            last = box;
          }
        }) {}
  ~User() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  std::vector<Box> boxes;

 private:
  std::thread thread_;
};

std::vector<std::uint8_t> Picture(int seed) {
  fixtures::JpegOptions options;
  options.width = 64;
  options.height = 48;
  return fixtures::EncodeJpeg(options, [seed](int x, int y, int c) {
    return static_cast<std::uint8_t>(x * 3 + y * 5 + c * 40 + seed * 70);
  });
}

std::uint64_t FingerprintOf(const std::vector<std::uint8_t>& bytes) {
  return *FingerprintOfBytes(Bytes(bytes.data(), bytes.size()));
}

// Three pictures in an asset folder, oldest to newest; two kept copies of
// the middle one and one of the newest in a kept folder; an index of its
// own; TMP leads to the asset folder. The window shows the catalogue
// scanned from them.
struct Collection : AssetsInTmp {
  TempFolder kept{"del-kept"};
  TempFolder indexFolder{"del-index"};
  const char* names[3] = {"older", "middle", "newest"};
  std::vector<std::uint8_t> pictures[3] = {Picture(1), Picture(2), Picture(3)};
  std::unique_ptr<CatalogIndex> index;
  RunningWindow running{PlaceholderOnly()};

  Collection() : AssetsInTmp("del-root") {
    for (int i = 0; i < 3; ++i) {
      const std::string path = assets + "\\" + names[i];
      PutFile(path, pictures[i]);
      file_times::SetLastWrite(path,
                               file_times::UtcTicks(2024, 5, static_cast<WORD>(1 + i), 8, 0, 0, 0));
    }
    PutFile(kept / "2024-05-02 080000 middle.jpg", pictures[1]);
    PutFile(kept / "again.jpg", pictures[1]);
    PutFile(kept / "2024-05-03 080000 newest.jpg", pictures[2]);
    g_shell = FakeShell();
    RecyclePlatform shell;
    shell.SHQueryRecycleBinW = QueryBin;
    shell.SHFileOperationW = Operate;
    running.window.set_recycle_platform(shell);
    running.window.set_kept_folder_source([this] { return kept.path(); });
    Start();
  }
  ~Collection() {
    running.window.set_kept_folder_source(nullptr);
    g_catalog.reset();
  }

  // As at a start: the index opened, the catalogue scanned with it.
  void Start() {
    if (g_catalog) g_catalog->set_index(nullptr);
    index = std::make_unique<CatalogIndex>(indexFolder / "catalog.sqlite3", 1000);
    g_catalog = PushCatalog::CreateFromAssetFolder(Win32ScanPlatform(), false, index.get());
    running.window.OnWindowCreated();
  }

  HWND hwnd() const { return running.window.hwnd(); }
  // Until the index's writer has told the window of the list's writes.
  void Settle() {
    CHECK(PumpUntil(running.window, [this] { return !running.window.recording(); }));
  }
  std::string Count() const { return PartText(running.window.状态条1.hwnd(), 0); }
  std::string Shown() const { return g_current->name; }
  void Choose(UINT command) { SendMessageA(hwnd(), WM_SYSCOMMAND, command, 0); }
  bool Enabled(UINT command) const {
    return (GetMenuState(GetSystemMenu(hwnd(), FALSE), command, MF_BYCOMMAND) & MF_GRAYED) == 0;
  }
  std::vector<std::uint64_t> Unwanted() const {
    return index->Unwanted().value_or(std::vector<std::uint64_t>{});
  }
};

}  // namespace

TEST_CASE("TheTwoCommandsFollowTheCollectionsAtTheEndOfTheSystemMenu") {
  Collection c;
  HMENU menu = GetSystemMenu(c.hwnd(), FALSE);
  // Up to the deleting two: 收藏此图片 and 登录时更换桌面壁纸 follow them.
  int count = GetMenuItemCount(menu);
  while (count > 0 && GetMenuItemID(menu, count - 1) != UINT{MainWindow::kRestoreDeletedCommand})
    --count;
  CHECK_EQ(GetMenuItemID(menu, count - 3), UINT{MainWindow::kKeepAtStartCommand});
  CHECK_EQ(GetMenuItemID(menu, count - 2), UINT{MainWindow::kDeletePictureCommand});
  CHECK_EQ(GetMenuItemID(menu, count - 1), UINT{MainWindow::kRestoreDeletedCommand});
  char text[64] = {};
  GetMenuStringA(menu, static_cast<UINT>(count - 2), text, sizeof text, MF_BYPOSITION);
  CHECK_EQ(std::string(text), "删除此图片");
  GetMenuStringA(menu, static_cast<UINT>(count - 1), text, sizeof text, MF_BYPOSITION);
  CHECK_EQ(std::string(text), "恢复已删除的图片");
  for (UINT id :
       {UINT{MainWindow::kDeletePictureCommand}, UINT{MainWindow::kRestoreDeletedCommand}})
    CHECK_EQ(id & 0xF, 0u);
  CHECK(c.Enabled(MainWindow::kDeletePictureCommand));
  CHECK_FALSE(c.Enabled(MainWindow::kRestoreDeletedCommand));
}

// Yes: the kept copies of the picture, and only they, go to the Recycle Bin
// with undo allowed; its fingerprint goes on the list; the next older
// picture is shown and the count follows. The question names the picture
// and has yes for its default button.
TEST_CASE("DeleteAsksOnceThenRecyclesTheKeptCopiesAndShowsTheNextOlder") {
  Collection c;
  REQUIRE_EQ(c.Count(), "推送总数：3");
  SendMessageA(c.hwnd(), WM_COMMAND, MAKEWPARAM(MainWindow::kButton2Id, BN_CLICKED),
               reinterpret_cast<LPARAM>(c.running.window.按钮2.hwnd()));
  REQUIRE_EQ(c.Shown(), "middle");
  User user(c.hwnd(), {IDYES});
  c.Choose(MainWindow::kDeletePictureCommand);
  user.Join();

  REQUIRE_EQ(user.boxes.size(), 1u);
  CHECK_EQ(user.boxes[0].caption, "删除此图片");
  CHECK(user.boxes[0].text.find("middle") != std::string::npos);
  CHECK(user.boxes[0].text.find("2 个副本将移到回收站") != std::string::npos);
  CHECK_EQ(user.boxes[0].defaultButton, IDYES);
  REQUIRE_EQ(g_shell.operations.size(), 1u);
  CHECK(g_shell.operations[0] ==
        std::vector<std::string>{c.kept / "2024-05-02 080000 middle.jpg", c.kept / "again.jpg"});
  CHECK((g_shell.flags[0] & FOF_ALLOWUNDO) != 0);
  CHECK(c.Unwanted() == std::vector<std::uint64_t>{FingerprintOf(c.pictures[1])});
  CHECK_EQ(c.Shown(), "older");
  CHECK_EQ(c.Count(), "推送总数：2");
  CHECK(c.Enabled(MainWindow::kRestoreDeletedCommand));
  // Windows' own file is there as it was.
  CHECK(FileBytes(c.assets + "\\middle") == c.pictures[1]);
}

// No, or a shell that stops or fails: nothing is left out, and the picture
// stays on show. A picture with no kept copy is only left out.
TEST_CASE("DeleteAnsweredNoOrStoppedChangesNothing") {
  struct Row {
    const char* name;
    int answer;
    bool abort;
    int result;
    std::size_t boxes;
    const char* told;  // in the second box
  };
  const Row rows[] = {
      {"no", IDNO, false, 0, 1, ""},
      {"stopped", IDYES, true, 0, 1, ""},
      {"stopped, as the shell's own code says", IDYES, false, 0x75, 1, ""},
      {"failed", IDYES, false, ERROR_ACCESS_DENIED, 2, "（错误代码 5）"},
      {"denied by the shell", IDYES, false, 0x78, 2,
       "安全设置拒绝访问源文件。（外壳错误代码 0x78）"},
  };
  for (const Row& row : rows) {
    CAPTURE(row.name);
    Collection c;
    g_shell.abort = row.abort;
    g_shell.result = row.result;
    User user(c.hwnd(), {row.answer, IDOK});
    c.Choose(MainWindow::kDeletePictureCommand);
    user.Join();
    CHECK_EQ(user.boxes.size(), row.boxes);
    if (row.boxes == 2) {
      CHECK(user.boxes[1].text.find("图片没有删除") == 0);
      CHECK(user.boxes[1].text.find(row.told) != std::string::npos);
    }
    CHECK(c.Unwanted().empty());
    CHECK_EQ(c.Shown(), "newest");
    CHECK_EQ(c.Count(), "推送总数：3");
    CHECK_FALSE(c.Enabled(MainWindow::kRestoreDeletedCommand));
  }
  Collection c;
  DeleteFileA((c.kept / "2024-05-03 080000 newest.jpg").c_str());
  User user(c.hwnd(), {IDYES});
  c.Choose(MainWindow::kDeletePictureCommand);
  user.Join();
  REQUIRE_EQ(user.boxes.size(), 1u);
  CHECK(user.boxes[0].text.find("回收站") == std::string::npos);
  CHECK(g_shell.operations.empty());
  CHECK_EQ(c.Unwanted().size(), 1u);
  CHECK_EQ(c.Shown(), "middle");
}

// The oldest deleted, the newest is shown, as 取上一次推送 goes round; the
// last one deleted leaves the placeholder, and 删除此图片 greyed.
TEST_CASE("DeletingTheOldestAndTheLastPicture") {
  Collection c;
  for (const char* expected : {"newest", "newest", "未搜索到推送"}) {
    SendMessageA(c.hwnd(), WM_COMMAND, MAKEWPARAM(MainWindow::kButton3Id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(c.running.window.按钮3.hwnd()));  // round to the oldest
    const std::string deleted = c.Shown();
    User user(c.hwnd(), {IDYES});
    c.Choose(MainWindow::kDeletePictureCommand);
    user.Join();
    CAPTURE(deleted);
    CHECK_EQ(c.Shown(), expected);
  }
  CHECK_EQ(c.Count(), "推送总数：1");
  CHECK_FALSE(c.Enabled(MainWindow::kDeletePictureCommand));
  CHECK_EQ(c.Unwanted().size(), 3u);
}

// The list outlives the program: at the next start the picture is left out
// again, and 恢复已删除的图片 is there to choose; chosen, it empties the
// list, the picture comes back, and the item is greyed, also at the start
// after.
TEST_CASE("UnwantedListOutlivesARestartAndRestoreEmptiesIt") {
  Collection c;
  {
    User user(c.hwnd(), {IDYES});
    c.Choose(MainWindow::kDeletePictureCommand);
  }
  REQUIRE_EQ(c.Count(), "推送总数：2");
  c.Start();
  CHECK_EQ(c.Count(), "推送总数：2");
  CHECK_EQ(c.Shown(), "middle");
  CHECK(c.Enabled(MainWindow::kRestoreDeletedCommand));

  c.Choose(MainWindow::kRestoreDeletedCommand);
  c.Settle();
  CHECK(c.Unwanted().empty());
  CHECK_EQ(c.Count(), "推送总数：3");
  CHECK_EQ(c.Shown(), "newest");
  CHECK_FALSE(c.Enabled(MainWindow::kRestoreDeletedCommand));
  c.Start();
  CHECK_EQ(c.Count(), "推送总数：3");
  CHECK_FALSE(c.Enabled(MainWindow::kRestoreDeletedCommand));
}

// Where the Recycle Bin cannot take the files, the user is asked before
// they are deleted outright, with no for the default button: no keeps
// everything as it was, yes deletes them without undo.
TEST_CASE("NoRecycleBinAsksBeforeAPermanentDelete") {
  for (const int answer : {IDNO, IDYES}) {
    CAPTURE(answer);
    Collection c;
    g_shell.bin = E_FAIL;
    User user(c.hwnd(), {IDYES, answer});
    c.Choose(MainWindow::kDeletePictureCommand);
    user.Join();
    REQUIRE_EQ(user.boxes.size(), 2u);
    CHECK(user.boxes[1].text.find("永久删除") != std::string::npos);
    CHECK_EQ(user.boxes[1].defaultButton, IDNO);
    if (answer == IDNO) {
      CHECK(g_shell.operations.empty());
      CHECK(c.Unwanted().empty());
      CHECK_EQ(c.Shown(), "newest");
    } else {
      REQUIRE_EQ(g_shell.operations.size(), 1u);
      CHECK(g_shell.operations[0] ==
            std::vector<std::string>{c.kept / "2024-05-03 080000 newest.jpg"});
      CHECK_EQ(g_shell.flags[0] & FOF_ALLOWUNDO, 0);
      CHECK_EQ(c.Unwanted().size(), 1u);
      CHECK_EQ(c.Shown(), "middle");
    }
  }
}

// The Delete key asks as the command does, in the window whichever control
// has the focus, and in the full-screen view, which then shows the next
// older picture.
TEST_CASE("DeleteKeyInTheWindowAndInTheView") {
  Collection c;
  ShowWindow(c.hwnd(), SW_SHOW);
  SetForegroundWindow(c.hwnd());
  SetFocus(c.running.window.按钮4.hwnd());
  {
    User user(c.hwnd(), {IDNO});
    PostMessageA(c.running.window.按钮4.hwnd(), WM_KEYDOWN, VK_DELETE, 1);
    for (int i = 0; i < 100 && user.boxes.empty(); ++i) Pump(&c.running.window, 20);
    user.Join();
    REQUIRE_EQ(user.boxes.size(), 1u);
    CHECK_EQ(user.boxes[0].caption, "删除此图片");
  }
  REQUIRE(c.running.window.全屏视图.Open());
  HWND view = c.running.window.全屏视图.hwnd();
  {
    User user(view, {IDYES});
    PostMessageA(view, WM_KEYDOWN, VK_DELETE, 1);
    for (int i = 0; i < 100 && user.boxes.empty(); ++i) Pump(&c.running.window, 20);
    user.Join();
    Pump(&c.running.window, 50);
    REQUIRE_EQ(user.boxes.size(), 1u);
  }
  CHECK(c.running.window.全屏视图.IsOpen());
  CHECK_EQ(c.Shown(), "middle");
  CHECK_EQ(c.Count(), "推送总数：2");
  c.running.window.全屏视图.Close();
}

// Asked over the view, the question holds the window behind it too; and
// should the picture on show change meanwhile all the same (a step that
// reached the window), the picture deleted is the one the user was asked
// about, and the one on show stays.
TEST_CASE("ADeleteOverTheViewHoldsTheWindowAndDeletesThePictureAsked") {
  Collection c;
  REQUIRE(c.running.window.全屏视图.Open());
  HWND view = c.running.window.全屏视图.hwnd();
  REQUIRE_EQ(c.Shown(), "newest");
  bool windowEnabled = true;
  bool asked = false;
  std::thread user([&] {
    for (int tries = 0; tries < 500; ++tries) {
      HWND box = FindWindowA("#32770", nullptr);
      if (box != nullptr && GetWindow(box, GW_OWNER) == view) {
        asked = true;
        windowEnabled = IsWindowEnabled(c.hwnd()) != FALSE;
        SendMessageA(c.hwnd(), WM_COMMAND, MAKEWPARAM(MainWindow::kButton2Id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(c.running.window.按钮2.hwnd()));
        PostMessageA(box, WM_COMMAND, IDYES, 0);
        return;
      }
      Sleep(10);
    }
  });
  PostMessageA(view, WM_KEYDOWN, VK_DELETE, 1);
  for (int i = 0; i < 200 && !asked; ++i) Pump(&c.running.window, 20);
  user.join();
  Pump(&c.running.window, 50);
  REQUIRE(asked);
  CHECK_FALSE(windowEnabled);
  CHECK(IsWindowEnabled(c.hwnd()));
  CHECK(c.Unwanted() == std::vector<std::uint64_t>{FingerprintOf(c.pictures[2])});
  REQUIRE_EQ(g_shell.operations.size(), 1u);
  CHECK(g_shell.operations[0] == std::vector<std::string>{c.kept / "2024-05-03 080000 newest.jpg"});
  CHECK_EQ(c.Shown(), "middle");
  CHECK_EQ(c.Count(), "推送总数：2");
  CHECK_EQ(g_catalog->EntryAt(g_catalog->cursor()).name, "middle");
  CHECK_EQ(g_catalog->EntryAt(1).name, "older");
  c.running.window.全屏视图.Close();
}

// A kept folder that is Windows' own asset folder (remembered before such
// folders were refused): the picture is only left out, and no file of
// Windows' goes to the Recycle Bin.
TEST_CASE("ADeleteNeverRecyclesAFileOfWindowsOwn") {
  Collection c;
  const std::string assets = c.assets;
  c.running.window.set_kept_folder_source([assets] { return assets; });
  User user(c.hwnd(), {IDYES});
  c.Choose(MainWindow::kDeletePictureCommand);
  user.Join();
  REQUIRE_EQ(user.boxes.size(), 1u);
  CHECK(user.boxes[0].text.find("回收站") == std::string::npos);
  CHECK(g_shell.operations.empty());
  CHECK(FileBytes(assets + "\\newest") == c.pictures[2]);
  CHECK_EQ(c.Unwanted().size(), 1u);
  CHECK_EQ(c.Shown(), "middle");
}

// The index held by another process: the delete does not wait for it. The
// list is written once the other lets go, and nothing is said.
TEST_CASE("TheDeleteDoesNotWaitForTheIndex") {
  Collection c;
  sqlite3* other = nullptr;
  const std::string file = c.indexFolder / "catalog.sqlite3";
  REQUIRE_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  REQUIRE_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  User user(c.hwnd(), {IDYES, IDOK});
  c.Choose(MainWindow::kDeletePictureCommand);
  // Done in the window while the index is still held.
  CHECK_EQ(c.Shown(), "middle");
  CHECK_EQ(c.Count(), "推送总数：2");
  CHECK(c.running.window.recording());
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  c.Settle();
  user.Join();
  CHECK_EQ(user.boxes.size(), 1u);
  CHECK(c.Unwanted() == std::vector<std::uint64_t>{FingerprintOf(c.pictures[2])});
}

// The gallery's delete of several tiles: one question for all, their kept
// copies to the Recycle Bin in one go, every fingerprint on the list, the
// count and the tiles after; the picture on show, not one of them, stays.
TEST_CASE("GalleryDeletesSeveralPicturesAskedOnce") {
  Collection c;
  MainWindow& w = c.running.window;
  REQUIRE_EQ(c.Shown(), "newest");
  REQUIRE(w.画廊.Open());
  HWND list = w.画廊.list();
  REQUIRE_EQ(ListView_GetItemCount(list), 3);
  // Newest first: the middle one and the older one.
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
  ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
  ListView_SetItemState(list, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SetFocus(list);
  User user(w.画廊.hwnd(), {IDYES, IDOK});
  PostMessageA(list, WM_KEYDOWN, VK_DELETE, 1);
  Pump(&w, 300);
  c.Settle();
  user.Join();

  REQUIRE(!user.boxes.empty());
  CHECK_EQ(user.boxes[0].caption, "删除此图片");
  CHECK(user.boxes[0].text.find("删除这 2 张图片吗") != std::string::npos);
  CHECK(user.boxes[0].text.find("2 个副本将移到回收站") != std::string::npos);
  CHECK_EQ(user.boxes.size(), 1u);  // asked once, and nothing to report
  REQUIRE_EQ(g_shell.operations.size(), 1u);
  CHECK(g_shell.operations[0] ==
        std::vector<std::string>{c.kept / "2024-05-02 080000 middle.jpg", c.kept / "again.jpg"});
  std::vector<std::uint64_t> gone = {FingerprintOf(c.pictures[0]), FingerprintOf(c.pictures[1])};
  std::sort(gone.begin(), gone.end());
  CHECK(c.Unwanted() == gone);
  CHECK_EQ(c.Shown(), "newest");
  CHECK_EQ(c.Count(), "推送总数：1");
  CHECK_EQ(ListView_GetItemCount(list), 1);
  CHECK_EQ(PartText(w.画廊.status(), 0), "共 1 张");
  CHECK(FileBytes(c.assets + "\\older") == c.pictures[0]);
}
