// The collection in the window: 包括已保存的图片 and 启动时保存新图片 in the
// system menu, their states across a restart, the kept pictures joining the
// catalogue, and the pictures kept at start, over a lock-screen folder found
// through TMP and a kept folder of the test's own, with the choices in the
// real registry.
#include "tests/support/app_fixtures.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "catalog/catalog_index.h"
#include "catalog/collection_seam.h"
#include "catalog/keep_pictures.h"
#include "services/files.h"
#include "services/settings.h"
#include "services/text_convert.h"
#include "services/settings_seam.h"
#include "tests/support/collection_settings.h"
#include "tests/support/doctest.h"
#include "tests/win/saved_settings.h"
#include "tests/win/temp_folder.h"

using namespace app_test;

namespace {

// TMP pointing into a folder of the test's own whose asset folder holds two
// lock-screen pictures of July 2024; a kept folder beside it holding a copy
// of one of them, and a picture Windows no longer has, named for 2023.
struct Folders : AssetsInTmp {
  std::string kept;
  Folders() : AssetsInTmp("collection") {
    CHECK(PutDated(assets + "\\lock-a", ShadedJpeg(96, 54, 1), 1));
    CHECK(PutDated(assets + "\\lock-b", ShadedJpeg(96, 54, 2), 2));
    kept = root / "我的图片";
    CreateDirectoryA(kept.c_str(), nullptr);
    CHECK(PutDated(kept + "\\2024-07-01 000000 lock-a.jpg", ShadedJpeg(96, 54, 1), 20));
    CHECK(PutDated(kept + "\\2023-03-04 050607 旧图.jpg", ShadedJpeg(128, 72, 3), 21));
  }
};

// Handles the window's messages until the kept pictures have joined.
void WaitJoined(MainWindow& window) {
  for (int tries = 0; tries < 1000 && window.joining(); ++tries) Pump(&window, 10);
  CHECK_FALSE(window.joining());
}

// The window over the globals as start-up makes them, the kept pictures
// joined unless told.
struct JoinedWindow : StartedWindow {
  explicit JoinedWindow(const SettingsPlatform& settings = SettingsPlatform(), bool join = true)
      : StartedWindow(settings) {
    if (created && join) {
      window.JoinKeptPictures();
      WaitJoined(window);
    }
  }
};

UINT State(HWND window, UINT command) {
  return GetMenuState(GetSystemMenu(window, FALSE), command, MF_BYCOMMAND);
}

// "checked", "greyed": the item's state in words.
std::string Item(HWND window, UINT command) {
  const UINT state = State(window, command);
  if (state == static_cast<UINT>(-1)) return "missing";
  std::string words = (state & MF_CHECKED) != 0 ? "checked" : "unchecked";
  if ((state & MF_GRAYED) != 0) words += " greyed";
  return words;
}

std::string Shown(const MainWindow& window) {
  return PartText(window.状态条1.hwnd(), 0) + " " + g_current->name;
}

// The caption and text of the message box the window shows while `act`
// runs and until `done` holds, answered as a user would; empty when none
// shows.
template <typename Act, typename Done>
std::pair<std::string, std::string> MessageWhile(MainWindow& window, Act act, Done done) {
  return app_test::MessageWhile(window.hwnd(), [&] {
    act();
    for (int tries = 0; tries < 1000 && !done(); ++tries) Pump(&window, 10);
    Pump(&window, 100);
  });
}

}  // namespace

// The two items follow 包括桌面聚焦图片, greyed while no folder is
// remembered; with one, each is checked as stored, and choosing it switches
// and stores it, so that the next start shows it the same.
TEST_CASE("TheCollectionItemsAndTheirStatesAcrossARestart") {
  const SavedCollection saved;
  {
    RunningWindow running(ThreePictures());
    REQUIRE(running.created);
    HWND hwnd = running.window.hwnd();
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    // Up to the collection's two: the deleting commands follow them
    // (app_delete_test), and the favourites' and the sign-in's after those
    // (app_favourite_test, app_sign_in_test).
    int count = GetMenuItemCount(menu);
    while (count > 0 && GetMenuItemID(menu, count - 1) != UINT{MainWindow::kRestoreDeletedCommand})
      --count;
    count -= 2;
    REQUIRE(count >= 3);
    CHECK_EQ(GetMenuItemID(menu, count - 3), UINT{MainWindow::kDesktopSpotlightCommand});
    CHECK_EQ(GetMenuItemID(menu, count - 2), UINT{MainWindow::kIncludeKeptCommand});
    CHECK_EQ(GetMenuItemID(menu, count - 1), UINT{MainWindow::kKeepAtStartCommand});
    char text[64] = {};
    GetMenuStringA(menu, static_cast<UINT>(count - 2), text, sizeof text, MF_BYPOSITION);
    CHECK_EQ(std::string(text), std::string("包括已保存的图片"));
    GetMenuStringA(menu, static_cast<UINT>(count - 1), text, sizeof text, MF_BYPOSITION);
    CHECK_EQ(std::string(text), std::string("启动时保存新图片"));
    for (UINT id : {UINT{MainWindow::kIncludeKeptCommand}, UINT{MainWindow::kKeepAtStartCommand}}) {
      CHECK(id < 0xF000);
      CHECK_EQ(id & 0xF, 0u);
      CHECK_EQ(Item(hwnd, id), "unchecked greyed");
    }
    // Greyed, choosing it does nothing.
    SendMessageA(hwnd, WM_SYSCOMMAND, MainWindow::kKeepAtStartCommand, 0);
    CHECK_FALSE(ReadKeepAtStart());
  }
  const Folders folders;
  REQUIRE(WriteKeepFolder(folders.kept, nullptr));
  StoreDword(kKeepAtStartValue, 1);
  {
    JoinedWindow started;
    REQUIRE(started.created);
    HWND hwnd = started.window.hwnd();
    CHECK_EQ(Item(hwnd, MainWindow::kIncludeKeptCommand), "unchecked");
    CHECK_EQ(Item(hwnd, MainWindow::kKeepAtStartCommand), "checked");
    SendMessageA(hwnd, WM_SYSCOMMAND, MainWindow::kKeepAtStartCommand | 0x2, 0);
    SendMessageA(hwnd, WM_SYSCOMMAND, MainWindow::kIncludeKeptCommand, 0);
    CHECK_EQ(Item(hwnd, MainWindow::kIncludeKeptCommand), "checked");
    CHECK_EQ(Item(hwnd, MainWindow::kKeepAtStartCommand), "unchecked");
    CHECK(ReadIncludeKept());
    CHECK_FALSE(ReadKeepAtStart());
  }
  JoinedWindow restarted;
  REQUIRE(restarted.created);
  CHECK_EQ(Item(restarted.window.hwnd(), MainWindow::kIncludeKeptCommand), "checked");
  CHECK_EQ(Item(restarted.window.hwnd(), MainWindow::kKeepAtStartCommand), "unchecked");
}

// Included, the kept pictures join: the copy of a lock-screen picture once,
// as Windows' own; the one Windows no longer has, dated by its name. The
// toggle scans again as 包括桌面聚焦图片 does, and the next start takes the
// stored choice. A kept folder that is gone or cannot be listed leaves
// Windows' pictures and says nothing.
TEST_CASE("TheKeptPicturesJoinTheCatalogue") {
  const SavedCollection saved;
  const Folders folders;
  // A picture whose name code page 936 cannot spell (Thai letters) is left
  // out: its name would name no file.
  const std::vector<std::uint8_t> thai = ShadedJpeg(128, 72, 9);
  HANDLE file =
      CreateFileW((WideFromText(folders.kept) + L"\\2022-01-01 000000 \x0E01\x0E02.jpg").c_str(),
                  GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  REQUIRE(file != INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, thai.data(), static_cast<DWORD>(thai.size()), &written, nullptr);
  CloseHandle(file);
  REQUIRE(WriteKeepFolder(folders.kept, nullptr));
  {
    JoinedWindow started;
    REQUIRE(started.created);
    CHECK_EQ(Shown(started.window), "推送总数：2 lock-b");
    SendMessageA(started.window.hwnd(), WM_SYSCOMMAND, MainWindow::kIncludeKeptCommand, 0);
    WaitJoined(started.window);
    CHECK_EQ(Shown(started.window), "推送总数：3 lock-b");
    CHECK_EQ(g_catalog->EntryAt(1).path, folders.kept + "\\2023-03-04 050607 旧图.jpg");
    CHECK_EQ(g_catalog->EntryAt(1).date, *DateFromFields(2023, 3, 4, 5, 6, 7));
    CHECK_EQ(g_catalog->EntryAt(2).path, folders.assets + "\\lock-a");
    SendMessageA(started.window.hwnd(), WM_SYSCOMMAND, MainWindow::kIncludeKeptCommand, 0);
    CHECK_EQ(Shown(started.window), "推送总数：2 lock-b");
    SendMessageA(started.window.hwnd(), WM_SYSCOMMAND, MainWindow::kIncludeKeptCommand, 0);
    WaitJoined(started.window);
  }
  {
    JoinedWindow restarted;
    REQUIRE(restarted.created);
    CHECK_EQ(Shown(restarted.window), "推送总数：3 lock-b");
  }
  for (const std::string& gone :
       {folders.root / "nowhere", std::string("Q:\\Kept"), folders.assets + "\\lock-a"}) {
    INFO(gone);
    REQUIRE(WriteKeepFolder(gone, nullptr));
    JoinedWindow started;
    REQUIRE(started.created);
    const auto [caption, text] = MessageWhile(
        started.window, [] {}, [] { return true; });
    CHECK_EQ(text, std::string());
    CHECK_EQ(Shown(started.window), "推送总数：2 lock-b");
  }
}

// A start with the collection included shows Windows' own pictures first;
// the kept pictures the index does not hold yet join as they are measured,
// the count growing and the picture on show staying on show; the next start
// has them from the index at once.
TEST_CASE("AtAColdStartTheKeptPicturesJoinAfterWindowsOwn") {
  const SavedCollection saved;
  const Folders folders;
  for (int n = 0; n < 40; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "\\2020-01-01 0000%02d extra.jpg", n);
    CHECK(PutFile(folders.kept + name, ShadedJpeg(64, 36, 10 + n)));
  }
  // Cold: no index.
  const std::wstring index = CatalogIndexPath();
  for (const wchar_t* tail : {L"", L"-wal", L"-shm"}) DeleteFileW((index + tail).c_str());
  REQUIRE(WriteKeepFolder(folders.kept, nullptr));
  StoreDword(kIncludeKeptValue, 1);
  {
    JoinedWindow started(SettingsPlatform(), false);
    REQUIRE(started.created);
    MainWindow& window = started.window;
    CHECK_EQ(Shown(window), "推送总数：2 lock-b");
    SendMessageA(window.按钮2.hwnd(), BM_CLICK, 0, 0);
    CHECK_EQ(Shown(window), "推送总数：2 lock-a");
    window.JoinKeptPictures();
    CHECK(window.joining());
    WaitJoined(window);
    CHECK_EQ(Shown(window), "推送总数：43 lock-a");
    CHECK_EQ(g_catalog->EntryAt(g_catalog->cursor()).path, folders.assets + "\\lock-a");
    SendMessageA(window.按钮3.hwnd(), BM_CLICK, 0, 0);
    CHECK_EQ(g_current->name, "lock-b");
  }
  JoinedWindow again(SettingsPlatform(), false);
  REQUIRE(again.created);
  CHECK_EQ(Shown(again.window), "推送总数：43 lock-b");
  again.window.JoinKeptPictures();
  CHECK_FALSE(again.window.joining());
}

// At a start with 启动时保存新图片 on, the new pictures are kept in the
// remembered folder on a thread of their own, named as 保存全部图片… names
// them, the collection's own pictures not again; nothing is said when all
// are kept. A folder that cannot take them is reported with the system's
// reason, as 保存全部图片… reports it.
TEST_CASE("KeepingAtStart") {
  const SavedCollection saved;
  const Folders folders;
  REQUIRE(WriteKeepFolder(folders.kept, nullptr));
  StoreDword(kKeepAtStartValue, 1);
  StoreDword(kIncludeKeptValue, 1);
  {
    JoinedWindow started;
    REQUIRE(started.created);
    CHECK_EQ(Shown(started.window), "推送总数：3 lock-b");
    MainWindow& window = started.window;
    const auto [caption, text] = MessageWhile(
        window, [&] { window.KeepAtStartIfChosen(); }, [&] { return !window.keeping(); });
    CHECK_EQ(text, std::string());
    CHECK_FALSE(window.keeping());
    std::vector<std::string> names = TempFolder::NamesIn(folders.kept);
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"2023-03-04 050607 旧图.jpg",
                                               "2024-07-01 000000 lock-a.jpg",
                                               "2024-07-02 000000 lock-b.jpg"};
    CHECK_EQ(names, expected);
    CHECK_EQ(Shown(window), "推送总数：3 lock-b");
  }

  const std::string missing = folders.root / "gone";
  REQUIRE(WriteKeepFolder(missing, nullptr));
  StoreDword(kIncludeKeptValue, 0);
  JoinedWindow started;
  REQUIRE(started.created);
  MainWindow& window = started.window;
  const auto [caption, text] = MessageWhile(
      window, [&] { window.KeepAtStartIfChosen(); }, [&] { return !window.keeping(); });
  CHECK_EQ(caption, std::string("保存全部图片"));
  CHECK_EQ(text.rfind("新保存 0 张，已在文件夹中 0 张，失败 2 张。", 0), 0u);
  CHECK_NE(text.find(missing), std::string::npos);
  CHECK_NE(text.find(SystemErrorText(ERROR_PATH_NOT_FOUND)), std::string::npos);
}

namespace {

LSTATUS WINAPI SetFailsForQuota(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) {
  return ERROR_NOT_ENOUGH_QUOTA;
}

}  // namespace

// A choice that cannot be stored still holds until the program ends, and
// the user is told so with the system's reason.
TEST_CASE("ACollectionChoiceThatCannotBeStoredIsReported") {
  const SavedCollection saved;
  const Folders folders;
  REQUIRE(WriteKeepFolder(folders.kept, nullptr));
  SettingsPlatform settings;
  settings.RegSetValueExA = SetFailsForQuota;
  JoinedWindow started(settings);
  REQUIRE(started.created);
  MainWindow& window = started.window;
  struct Row {
    UINT command;
    const char* item;
  } rows[] = {{MainWindow::kIncludeKeptCommand, "包括已保存的图片"},
              {MainWindow::kKeepAtStartCommand, "启动时保存新图片"}};
  for (const Row& row : rows) {
    INFO(row.item);
    for (const bool on : {true, false}) {
      const auto [caption, text] = MessageWhile(
          window, [&] { SendMessageA(window.hwnd(), WM_SYSCOMMAND, row.command, 0); },
          [] { return true; });
      CHECK_EQ(Item(window.hwnd(), row.command), on ? "checked" : "unchecked");
      CHECK_EQ(caption, std::string(row.item));
      CHECK_EQ(text, std::string(on ? "已选择“" : "已取消“") + row.item +
                         "”，但这个选择无法保存，下次启动时不会记住。\r\n\r\n" +
                         SystemErrorText(ERROR_NOT_ENOUGH_QUOTA));
    }
  }
  CHECK_FALSE(ReadIncludeKept());
  CHECK_FALSE(ReadKeepAtStart());
}

// Closed while the kept pictures are still joining, the window keeps what
// was measured: the index takes it in, and the next start shows them at once.
TEST_CASE("ClosingWhileTheKeptPicturesJoinKeepsWhatWasMeasured") {
  const SavedCollection saved;
  const Folders folders;
  const std::wstring index = CatalogIndexPath();
  for (const wchar_t* tail : {L"", L"-wal", L"-shm"}) DeleteFileW((index + tail).c_str());
  REQUIRE(WriteKeepFolder(folders.kept, nullptr));
  StoreDword(kIncludeKeptValue, 1);
  {
    JoinedWindow started(SettingsPlatform(), false);
    REQUIRE(started.created);
    CHECK_EQ(Shown(started.window), "推送总数：2 lock-b");
    started.window.JoinKeptPictures();
    // Measured, but not yet joined: the window has handled no message since.
    Sleep(2000);
    CHECK_EQ(Shown(started.window), "推送总数：2 lock-b");
  }
  JoinedWindow again(SettingsPlatform(), false);
  REQUIRE(again.created);
  CHECK_EQ(Shown(again.window), "推送总数：3 lock-b");
  again.window.JoinKeptPictures();
  CHECK_FALSE(again.window.joining());
}

namespace {

// The keep's file calls, paced as the test asks: a read of the picture at
// holdAt waits until `go` is set (`reached` is set when it begins), and each
// read below slowUnder takes `delay` milliseconds more.
struct KeepPace {
  std::string holdAt;
  HANDLE reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::string slowUnder;
  DWORD delay = 0;
  void Reset() {
    holdAt.clear();
    slowUnder.clear();
    delay = 0;
    ResetEvent(reached);
    ResetEvent(go);
  }
} g_pace;

HANDLE WINAPI PacedOpen(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                        DWORD creation, DWORD attributes, HANDLE model) {
  const std::string path = name;
  if ((access & GENERIC_WRITE) == 0) {
    if (!g_pace.holdAt.empty() && path == g_pace.holdAt) {
      SetEvent(g_pace.reached);
      WaitForSingleObject(g_pace.go, 10000);
    }
    if (g_pace.delay != 0 && path.rfind(g_pace.slowUnder, 0) == 0) Sleep(g_pace.delay);
  }
  return ::CreateFileA(name, access, share, security, creation, attributes, model);
}

std::unique_ptr<CollectionPlatform> PacedPlatform() {
  FilePlatform files;
  files.CreateFileA = PacedOpen;
  return MakeWin32CollectionPlatform(files);
}

// The program's index removed before and after: a test that deletes a
// picture leaves no fingerprint on the unwanted list for those after it.
struct FreshIndex {
  FreshIndex() { Remove(); }
  ~FreshIndex() { Remove(); }
  static void Remove() {
    const std::wstring index = CatalogIndexPath();
    for (const wchar_t* tail : {L"", L"-wal", L"-shm", L".unwanted"})
      DeleteFileW((index + tail).c_str());
  }
};

// Answers the next message box the window owns with `answer`.
std::thread Answer(HWND owner, int answer) {
  return std::thread([owner, answer] {
    for (int tries = 0; tries < 1000; ++tries) {
      HWND box = FindWindowA("#32770", nullptr);
      if (box != nullptr && GetWindow(box, GW_OWNER) == owner) {
        PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
        return;
      }
      Sleep(10);
    }
  });
}

}  // namespace

// The keep at start is reading the newest picture when the user deletes it:
// once the keep is done, no copy of it is in the kept folder.
TEST_CASE("APictureDeletedWhileTheKeepAtStartRunsIsNotKeptAgain") {
  const SavedCollection saved;
  const FreshIndex fresh;
  const Folders folders;
  REQUIRE(WriteKeepFolder(folders.kept, nullptr));
  StoreDword(kKeepAtStartValue, 1);
  g_pace.Reset();
  g_pace.holdAt = folders.assets + "\\lock-b";
  JoinedWindow started;
  REQUIRE(started.created);
  MainWindow& window = started.window;
  window.set_collection_platform(PacedPlatform());
  REQUIRE_EQ(g_current->name, "lock-b");
  window.KeepAtStartIfChosen();
  REQUIRE_EQ(WaitForSingleObject(g_pace.reached, 10000), WAIT_OBJECT_0);
  std::thread user = Answer(window.hwnd(), IDYES);
  SendMessageA(window.hwnd(), WM_SYSCOMMAND, MainWindow::kDeletePictureCommand, 0);
  user.join();
  CHECK_EQ(g_current->name, "lock-a");
  SetEvent(g_pace.go);
  CHECK(PumpUntil(
      window, [&] { return !window.keeping() && !window.recording(); }, 10000));
  std::vector<std::string> names = TempFolder::NamesIn(folders.kept);
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {"2023-03-04 050607 旧图.jpg",
                                             "2024-07-01 000000 lock-a.jpg"};
  CHECK_EQ(names, expected);
  g_pace.Reset();
}

// Closed while a keep of many pictures runs, the window stops it before its
// next picture: the program does not live on unseen for the rest of it.
TEST_CASE("ClosingDuringAKeepEndsItBeforeItsNextPicture") {
  const SavedCollection saved;
  const Folders folders;
  for (int day = 3; day <= 12; ++day)
    CHECK(PutDated(folders.assets + "\\lock-" + std::to_string(day), ShadedJpeg(96, 54, day), day));
  REQUIRE(WriteKeepFolder(folders.kept, nullptr));
  StoreDword(kKeepAtStartValue, 1);
  g_pace.Reset();
  g_pace.slowUnder = folders.assets;
  g_pace.delay = 300;
  auto started = std::make_unique<JoinedWindow>();
  REQUIRE(started->created);
  started->window.set_collection_platform(PacedPlatform());
  started->window.KeepAtStartIfChosen();
  Sleep(500);
  CHECK(started->window.keeping());
  const DWORD before = GetTickCount();
  started.reset();
  CHECK_LT(GetTickCount() - before, 2000u);
  // 12 pictures at 300 ms each: far from all of them kept.
  CHECK_LT(TempFolder::NamesIn(folders.kept).size(), 8u);
  g_pace.Reset();
}

// 保存全部图片… refuses Windows' own folders, as it refuses a folder it
// cannot name: nothing is written there, and the folder is not remembered.
TEST_CASE("SaveAllRefusesAFolderOfWindowsOwn") {
  const SavedCollection saved;
  const Folders folders;
  JoinedWindow started;
  REQUIRE(started.created);
  MainWindow& window = started.window;
  for (const std::string& folder :
       {folders.assets, folders.assets + "\\",
        folders.root.path() + "\\PACKAGES\\Microsoft.Windows.ContentDeliveryManager_"
                              "cw5n1h2txyewy\\LocalState\\Assets\\Sub"}) {
    CAPTURE(folder);
    window.set_folder_picker([folder](HWND, const Text&, const Text&) {
      return PickedFolder{PickedFolder::Kind::Chosen, folder};
    });
    const auto [caption, text] = MessageWhile(
        window,
        [&] { SendMessageA(window.hwnd(), WM_SYSCOMMAND, MainWindow::kSaveAllPicturesCommand, 0); },
        [] { return true; });
    CHECK_EQ(caption, std::string("保存全部图片"));
    CHECK_EQ(text, std::string(kWindowsFolderRefused) + folder);
    CHECK_FALSE(window.keeping());
  }
  std::vector<std::string> names = TempFolder::NamesIn(folders.assets);
  std::sort(names.begin(), names.end());
  CHECK_EQ(names, std::vector<std::string>{"lock-a", "lock-b"});
  CHECK_FALSE(ReadKeepFolder().has_value());
}

// 保存全部图片… keeps on the collection's keeper: the window answers while
// the pictures (and their stories) are read, and tells what it came to
// once they are kept.
TEST_CASE("SaveAllLeavesTheWindowAnswering") {
  const SavedCollection saved;
  const FreshIndex fresh;
  const Folders folders;
  const std::string target = folders.root / "saved";
  CreateDirectoryA(target.c_str(), nullptr);
  g_pace.Reset();
  g_pace.slowUnder = folders.assets;
  g_pace.delay = 400;
  JoinedWindow started;
  REQUIRE(started.created);
  MainWindow& window = started.window;
  window.set_collection_platform(PacedPlatform());
  window.set_folder_picker([target](HWND, const Text&, const Text&) {
    return PickedFolder{PickedFolder::Kind::Chosen, target};
  });
  bool answering = false;
  const auto [caption, text] = MessageWhile(
      window,
      [&] {
        SendMessageA(window.hwnd(), WM_SYSCOMMAND, MainWindow::kSaveAllPicturesCommand, 0);
        answering = window.keeping();
        // A step meanwhile.
        SendMessageA(window.按钮2.hwnd(), BM_CLICK, 0, 0);
      },
      [&] { return !window.keeping(); });
  CHECK(answering);
  CHECK_EQ(g_current->name, "lock-a");
  CHECK_EQ(caption, std::string("保存全部图片"));
  CHECK_EQ(text, "新保存 2 张，已在文件夹中 0 张，失败 0 张。\r\n文件夹：" + target);
  CHECK_EQ(TempFolder::NamesIn(target).size(), 2u);
  CHECK_EQ(ReadKeepFolder().value_or(""), target);
  g_pace.Reset();
}
