// The gallery (全部图片) through its real controls: opened from the system
// menu and Ctrl+F, its tiles newest first with the window's dates, the
// picture on show selected, the search narrowing the list and the count, Esc,
// Enter and Space acting on a tile, Ctrl+C's clipboard formats, thumbnails
// made on the workers without leaking, the stories told by hash, and the
// hostile pictures end to end.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/file_drag.h"
#include "catalog/favourites.h"
#include "services/date.h"
#include "services/settings.h"
#include "services/settings_seam.h"
#include "services/story_sources.h"
#include "tests/support/doctest.h"
#include "tests/win/app_test_support.h"
#include "tests/win/saved_settings.h"
#include "tests/win/temp_folder.h"

using namespace app_test;

namespace {

std::string ItemText(HWND list, int item) {
  char text[256] = {};
  LVITEMA lv = {};
  lv.iSubItem = 0;
  lv.pszText = text;
  lv.cchTextMax = sizeof text;
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
  return text;
}

int Count(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

std::vector<int> Selected(HWND list) {
  std::vector<int> items;
  for (int i = ListView_GetNextItem(list, -1, LVNI_SELECTED); i >= 0;
       i = ListView_GetNextItem(list, i, LVNI_SELECTED))
    items.push_back(i);
  return items;
}

void Select(HWND list, std::initializer_list<int> items) {
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  for (int item : items)
    ListView_SetItemState(list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// A key as the message loop gets it, Ctrl held where asked.
void Key(MainWindow& w, HWND target, WPARAM key, bool control = false) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = control ? 0x80 : 0;
  SetKeyboardState(keys);
  PostMessageA(target, WM_KEYDOWN, key, 1);
  PostMessageA(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  Pump(&w, 50);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
}

std::string FullPath(const char* path) {
  char full[MAX_PATH] = {};
  GetFullPathNameA(path, MAX_PATH, full, nullptr);
  return full;
}

// The files of the clipboard's file list, and whether it holds a bitmap.
struct Clipboard {
  std::vector<std::string> files;
  bool bitmap = false;
};
Clipboard ReadClipboard() {
  Clipboard seen;
  if (!OpenClipboard(nullptr)) return seen;
  if (HANDLE drop = GetClipboardData(CF_HDROP)) {
    auto* files = static_cast<HDROP>(drop);
    const UINT count = DragQueryFileA(files, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      char name[MAX_PATH] = {};
      DragQueryFileA(files, i, name, MAX_PATH);
      seen.files.push_back(name);
    }
  }
  seen.bitmap = IsClipboardFormatAvailable(CF_DIB) != FALSE;
  CloseClipboard();
  return seen;
}

void EmptyTheClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

struct Gallery {
  explicit Gallery(const std::vector<PushEntry>& entries) : running(entries) {
    running.window.Show();
    Pump(&running.window, 50);
  }
  MainWindow& w() { return running.window; }
  GalleryWindow& g() { return running.window.画廊; }
  void Open() {
    SendMessageA(w().hwnd(), WM_SYSCOMMAND, MainWindow::kGalleryCommand, 0);
    Pump(&w(), 50);
  }
  std::string Status() { return PartText(g().status(), 0); }
  RunningWindow running;
};

}  // namespace

TEST_CASE("GalleryOpensAfterTheViewInTheMenuWithItsTilesNewestFirst") {
  Gallery gallery(ThreePictures());
  MainWindow& w = gallery.w();
  HMENU menu = GetSystemMenu(w.hwnd(), FALSE);
  int at = -1;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (GetMenuItemID(menu, i) == UINT{MainWindow::kFullScreenCommand}) at = i;
  }
  REQUIRE(at > 0);
  CHECK_EQ(GetMenuItemID(menu, at + 1), UINT{MainWindow::kGalleryCommand});
  char text[64] = {};
  GetMenuStringA(menu, static_cast<UINT>(at + 1), text, sizeof text, MF_BYPOSITION);
  CHECK_EQ(std::string(text), "浏览全部图片\tCtrl+F");
  CHECK_EQ(MainWindow::kGalleryCommand & 0xF, 0u);

  gallery.Open();
  GalleryWindow& g = gallery.g();
  REQUIRE(g.IsOpen());
  CHECK_EQ(WindowText(g.hwnd()), "全部图片");
  CHECK(GetWindow(g.hwnd(), GW_OWNER) == w.hwnd());
  CHECK(GetFocus() == g.search());
  CHECK_EQ(ClassName(g.search()), "Edit");
  CHECK_EQ(ClassName(g.list()), "SysListView32");
  CHECK_EQ(ClassName(g.status()), "msctls_statusbar32");
  const LONG style = GetWindowLongA(g.list(), GWL_STYLE);
  CHECK((style & LVS_OWNERDATA) != 0);
  CHECK_EQ(style & LVS_TYPEMASK, LVS_ICON);
  wchar_t cue[64] = {};
  SendMessageW(g.search(), EM_GETCUEBANNER, reinterpret_cast<WPARAM>(cue), 64);
  CHECK(std::wstring(cue) == L"搜索标题、地点、说明、作者或日期");

  REQUIRE_EQ(Count(g.list()), 3);
  // The window's dates without their label, newest first.
  CHECK_EQ(ItemText(g.list(), 0), DateToText(43893.25));
  CHECK_EQ(ItemText(g.list(), 1), DateToText(43892.5));
  CHECK_EQ(ItemText(g.list(), 2), DateToText(43891.0));
  CHECK_EQ(gallery.Status(), "共 3 张");
  // The picture on show (the newest) is the one selected.
  CHECK_EQ(Selected(g.list()), std::vector<int>{0});

  // Ctrl+F in the window while it is open: the same gallery, its search kept.
  SetWindowTextA(g.search(), "2020-03-02");
  Pump(&w, 20);
  HWND first = g.hwnd();
  Key(w, w.按钮1.hwnd(), 'F', true);
  CHECK(g.hwnd() == first);
  CHECK_EQ(WindowText(g.search()), "2020-03-02");
  CHECK_EQ(Count(g.list()), 1);
  CHECK(GetFocus() == g.search());
  // And in the view.
  g.Close();
  REQUIRE_FALSE(g.IsOpen());
  w.OnFullScreenChosen();
  Pump(&w, 50);
  REQUIRE(w.全屏视图.IsOpen());
  Key(w, w.全屏视图.hwnd(), 'F', true);
  CHECK(g.IsOpen());
}

TEST_CASE("SearchNarrowsAsTypedAndEscClearsItThenCloses") {
  Gallery gallery(ThreePictures());
  MainWindow& w = gallery.w();
  gallery.Open();
  GalleryWindow& g = gallery.g();
  REQUIRE(g.IsOpen());
  struct Case {
    const char* search;
    int found;
    const char* status;
  };
  const Case cases[] = {
      {"2020-03-0", 3, "找到 3 张，共 3 张"},
      {"2020-03-02", 1, "找到 1 张，共 3 张"},
      {"3月3日 2020", 1, "找到 1 张，共 3 张"},
      {"Patagonia", 0, "找到 0 张，共 3 张"},
      {"  ", 3, "共 3 张"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.search);
    SetWindowTextA(g.search(), c.search);  // as typed: the list follows each change
    CHECK_EQ(Count(g.list()), c.found);
    CHECK_EQ(gallery.Status(), c.status);
  }
  SetWindowTextA(g.search(), "2020-03-02");
  CHECK_EQ(ItemText(g.list(), 0), DateToText(43892.5));
  Key(w, g.list(), VK_ESCAPE);
  CHECK(g.IsOpen());
  CHECK_EQ(WindowText(g.search()), "");
  CHECK_EQ(Count(g.list()), 3);
  CHECK_EQ(gallery.Status(), "共 3 张");
  RECT before;
  GetWindowRect(g.hwnd(), &before);
  Key(w, g.search(), VK_ESCAPE);
  CHECK_FALSE(g.IsOpen());
  // Its place is remembered, and it opens there again.
  const std::optional<WindowPlace> place = ReadGalleryPlace();
  REQUIRE(place);
  CHECK_EQ(place->left, before.left);
  CHECK_EQ(place->bottom, before.bottom);
  gallery.Open();
  RECT again;
  GetWindowRect(g.hwnd(), &again);
  CHECK(EqualRect(&before, &again));
}

TEST_CASE("EnterShowsTheTileInTheWindowAndSpaceOpensTheView") {
  Gallery gallery(ThreePictures());
  MainWindow& w = gallery.w();
  gallery.Open();
  GalleryWindow& g = gallery.g();
  REQUIRE(g.IsOpen());
  SetFocus(g.list());
  Select(g.list(), {2});  // the oldest
  Key(w, g.list(), VK_RETURN);
  CHECK_EQ(g_catalog->cursor(), 1);
  CHECK_EQ(PartText(w.状态条1.hwnd(), 1), "推送日期：" + DateToText(43891.0));
  CHECK_EQ(PartText(w.状态条1.hwnd(), 0), "推送总数：3");
  CHECK(BufferBytes(w.图片框1.GetPicture()) == CorpusBytes(kPng));
  CHECK(g.IsOpen());
  // A double-click does as Enter.
  Select(g.list(), {1});
  NMITEMACTIVATE click = {};
  click.hdr.hwndFrom = g.list();
  click.hdr.idFrom = GalleryWindow::kListId;
  click.hdr.code = NM_DBLCLK;
  click.iItem = 1;
  SendMessageA(g.hwnd(), WM_NOTIFY, GalleryWindow::kListId, reinterpret_cast<LPARAM>(&click));
  CHECK_EQ(g_catalog->cursor(), 2);
  // Space: the view, at that picture.
  SetFocus(g.list());
  Select(g.list(), {0});
  Key(w, g.list(), VK_SPACE);
  CHECK(w.全屏视图.IsOpen());
  CHECK_EQ(g_catalog->cursor(), 3);
  CHECK(g.IsOpen());
}

TEST_CASE("CtrlCPutsTheFilesAndOnePictureAsABitmapOnTheClipboard") {
  Gallery gallery(ThreePictures());
  MainWindow& w = gallery.w();
  gallery.Open();
  GalleryWindow& g = gallery.g();
  REQUIRE(g.IsOpen());
  SetFocus(g.list());
  EmptyTheClipboard();
  Select(g.list(), {1});
  Key(w, g.list(), 'C', true);
  Clipboard one = ReadClipboard();
  CHECK_EQ(one.files, std::vector<std::string>{FullPath(kAnimated)});
  CHECK(one.bitmap);
  // Ctrl+A selects every tile; several are files alone.
  Key(w, g.list(), 'A', true);
  CHECK_EQ(Selected(g.list()).size(), 3u);
  Key(w, g.list(), 'C', true);
  Clipboard all = ReadClipboard();
  CHECK_EQ(all.files,
           (std::vector<std::string>{FullPath(kFlower), FullPath(kAnimated), FullPath(kPng)}));
  CHECK_FALSE(all.bitmap);
  // In the window, the picture on show.
  g.Close();
  EmptyTheClipboard();
  Key(w, w.按钮1.hwnd(), 'C', true);
  Clipboard shown = ReadClipboard();
  CHECK_EQ(shown.files, std::vector<std::string>{FullPath(g_current->path.c_str())});
  CHECK(shown.bitmap);
}

// Every tile gets its thumbnail (or its placeholder) from the workers;
// twenty openings and closings with thumbnails under way leave no GDI object
// behind.
TEST_CASE("ThumbnailsComeFromTheWorkersAndOpeningsLeaveNothing") {
  Gallery gallery(ThreePictures());
  MainWindow& w = gallery.w();
  GalleryWindow& g = gallery.g();
  gallery.Open();
  REQUIRE(g.IsOpen());
  CHECK(PumpUntil(w, [&] { return g.delivered() >= 3; }));
  CHECK_EQ(g.held(), 3u);
  g.Close();
  Pump(&w, 20);
  const std::size_t slots = FreeGdiSlots();
  for (int i = 0; i < 20; ++i) {
    gallery.Open();
    Pump(&w, i % 2 == 0 ? 0 : 30);
    g.Close();
  }
  Pump(&w, 20);
  CHECK_EQ(FreeGdiSlots(), slots);
}

// The hostile pictures as tiles: the gallery opens and scrolls from the
// first to the last, every tile there, every one given a thumbnail or a
// placeholder, and no crash.
TEST_CASE("HostilePicturesOpenAndScrollEndToEnd") {
  std::vector<PushEntry> entries;
  DateValue date = 43000.0;
  for (const corpus::Row& row : corpus::Manifest()) {
    std::string path = "..\\shared\\corpora\\" + row.path;
    std::replace(path.begin(), path.end(), '/', '\\');
    entries.push_back(Entry(path.c_str(), date));
    date += 1.0;
  }
  REQUIRE(entries.size() > 100);
  Gallery gallery(entries);
  MainWindow& w = gallery.w();
  GalleryWindow& g = gallery.g();
  gallery.Open();
  REQUIRE(g.IsOpen());
  const int count = Count(g.list());
  CHECK_EQ(count, static_cast<int>(entries.size()));
  CHECK_EQ(gallery.Status(), "共 " + std::to_string(entries.size()) + " 张");
  // Tile by tile, each waited for: its thumbnail, or the placeholder of a
  // picture that cannot be shown.
  for (int item = 0; item < count; ++item) {
    CAPTURE(item);
    ListView_EnsureVisible(g.list(), item, FALSE);
    UpdateWindow(g.list());
    REQUIRE(PumpUntil(
        w, [&] { return g.TileReady(item); }, 20000));
  }
  // Only those near the visible ones are held.
  CHECK(g.held() <= static_cast<std::size_t>(GalleryWindow::kHeldThumbnails));
  CHECK_EQ(ItemText(g.list(), count - 1), DateToText(43000.0));
}

// What a drag out of the gallery hands over: the files as a file list,
// whole paths, and nothing else.
TEST_CASE("DraggedTilesGiveTheirFilesAsAFileList") {
  IDataObject* data = MakeFileDataObject({kFlower, kPng});
  REQUIRE(data != nullptr);
  FORMATETC files = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  FORMATETC text = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  CHECK_EQ(data->QueryGetData(&files), S_OK);
  CHECK(data->QueryGetData(&text) != S_OK);
  STGMEDIUM medium = {};
  REQUIRE_EQ(data->GetData(&files, &medium), S_OK);
  auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
  std::vector<std::string> names;
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    char name[MAX_PATH] = {};
    DragQueryFileA(drop, i, name, MAX_PATH);
    names.push_back(name);
  }
  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  CHECK_EQ(names, (std::vector<std::string>{FullPath(kFlower), FullPath(kPng)}));
  CHECK_EQ(data->Release(), 0u);
}

// ---- Favourites in the gallery -------------------------------------------

namespace {

// The three pictures with their sizes, as a scan lists them: a favourite is
// looked for among the files of its size.
std::vector<PushEntry> ThreeListed() {
  std::vector<PushEntry> entries = ThreePictures();
  for (PushEntry& entry : entries) entry.size = CorpusBytes(entry.path).size();
  return entries;
}

// Code page 936, as the tiles write it.
const std::string kStar = "★ ";

// A kept folder remembered and no favourite, each put back afterwards.
struct FavouritesScope {
  FavouritesScope() {
    WriteKeepFolder(kept.path(), nullptr);
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kSettingsKey, kFavouritesValue);
  }
  SavedSettings savedFolder{kKeepFolderValue};
  SavedSettings savedFavourites{kFavouritesValue};
  TempFolder kept{"gallery-favourites"};
};

std::vector<std::string> Texts(HWND list) {
  std::vector<std::string> texts;
  for (int i = 0; i < Count(list); ++i) texts.push_back(ItemText(list, i));
  return texts;
}

}  // namespace

// Ctrl+D (and 收藏 of the context menu) on several tiles: all marked where
// one of them is not a favourite yet, all unmarked where every one is; each
// marked picture kept at once; the stars follow at once, and so does the
// window's own check.
TEST_CASE("CtrlDMarksOrUnmarksEverySelectedTile") {
  const FavouritesScope scope;
  Gallery gallery(ThreeListed());
  MainWindow& w = gallery.w();
  gallery.Open();
  GalleryWindow& g = gallery.g();
  REQUIRE(g.IsOpen());
  const std::string flower = DateToText(43893.25), chi = DateToText(43892.5),
                    png = DateToText(43891.0);
  SetFocus(g.list());

  Select(g.list(), {0, 2});
  Key(w, g.list(), 'D', true);
  CHECK_EQ(FavouritesFromBytes(ReadFavourites()).size(), 2u);
  CHECK_EQ(Texts(g.list()), (std::vector<std::string>{kStar + flower, chi, kStar + png}));
  CHECK_EQ(TempFolder::NamesIn(scope.kept.path()).size(), 2u);
  CHECK(w.shown_favourite());  // the flower, on show in the window

  // One of two not a favourite: both marked.
  Select(g.list(), {1, 2});
  SendMessageA(g.hwnd(), WM_COMMAND, GalleryWindow::kFavouriteItem, 0);
  CHECK_EQ(FavouritesFromBytes(ReadFavourites()).size(), 3u);
  CHECK_EQ(Texts(g.list()), (std::vector<std::string>{kStar + flower, kStar + chi, kStar + png}));
  CHECK_EQ(TempFolder::NamesIn(scope.kept.path()).size(), 3u);

  // Every one a favourite: all unmarked, their kept copies left.
  Key(w, g.list(), 'A', true);
  Key(w, g.list(), 'D', true);
  CHECK(ReadFavourites().empty());
  CHECK_EQ(Texts(g.list()), (std::vector<std::string>{flower, chi, png}));
  CHECK_FALSE(w.shown_favourite());
  CHECK_EQ(TempFolder::NamesIn(scope.kept.path()).size(), 3u);
  CHECK_EQ(Selected(g.list()).size(), 3u);
}

// A mark in the window or the view shows on the tile at once: ★ before the
// title, or before the date where there is none, as the view writes it.
TEST_CASE("AMarkInTheWindowOrTheViewStarsTheTile") {
  const FavouritesScope scope;
  std::vector<PushEntry> entries = ThreeListed();
  auto story = std::make_shared<PictureStory>();
  story->title = "Danmark";
  entries[1].story = story;  // chi.gif
  Gallery gallery(entries);
  MainWindow& w = gallery.w();
  gallery.Open();
  GalleryWindow& g = gallery.g();
  REQUIRE(g.IsOpen());
  const std::string chi = DateToText(43892.5) + " Danmark";
  CHECK_EQ(ItemText(g.list(), 1), chi);

  w.OnFavouriteChosen();  // the flower, on show
  CHECK_EQ(ItemText(g.list(), 0), kStar + DateToText(43893.25));
  Select(g.list(), {1});
  Key(w, g.list(), 'D', true);
  CHECK_EQ(ItemText(g.list(), 1), DateToText(43892.5) + " " + kStar + "Danmark");
  // Unmarked in the view.
  REQUIRE(w.全屏视图.Open());
  Key(w, w.全屏视图.hwnd(), 'D', true);
  w.全屏视图.Close();
  CHECK_FALSE(w.shown_favourite());
  CHECK_EQ(ItemText(g.list(), 0), DateToText(43893.25));
  CHECK_EQ(ItemText(g.list(), 1), DateToText(43892.5) + " " + kStar + "Danmark");
}

// 只看收藏: a check box beside the search box; checked, the favourites
// alone, with the search or without it, counted as a search is. Esc clears
// the search and then closes, the box as it was.
TEST_CASE("FavouritesOnlyNarrowsTheListWithAndWithoutASearch") {
  const FavouritesScope scope;
  std::vector<FavouritePicture> marked;
  for (const char* path : {kFlower, kPng}) marked.push_back(*FavouriteOf(CorpusBytes(path)));
  REQUIRE(WriteFavourites(FavouritesToBytes(marked), nullptr));
  Gallery gallery(ThreeListed());
  MainWindow& w = gallery.w();
  gallery.Open();
  GalleryWindow& g = gallery.g();
  REQUIRE(g.IsOpen());
  HWND box = g.favourites_only();
  REQUIRE(box != nullptr);
  CHECK_EQ(ClassName(box), "Button");
  CHECK_EQ(GetWindowLongA(box, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
  CHECK_EQ(WindowText(box), "只看收藏");
  RECT search, check;
  GetWindowRect(g.search(), &search);
  GetWindowRect(box, &check);
  CHECK_EQ(check.top, search.top);  // on the search box's row, after it
  CHECK(check.left >= search.right);

  SendMessageA(box, BM_CLICK, 0, 0);
  CHECK_EQ(Button_GetCheck(box), BST_CHECKED);
  struct Case {
    const char* search;
    int found;
    const char* status;
  };
  const Case cases[] = {
      {"", 2, "找到 2 张，共 3 张"},
      {"2020-03-01", 1, "找到 1 张，共 3 张"},  // the png, a favourite
      {"2020-03-02", 0, "找到 0 张，共 3 张"},  // chi.gif, none
      {"2020-03", 2, "找到 2 张，共 3 张"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.search);
    SetWindowTextA(g.search(), c.search);
    CHECK_EQ(Count(g.list()), c.found);
    CHECK_EQ(gallery.Status(), c.status);
  }
  CHECK_EQ(ItemText(g.list(), 1), kStar + DateToText(43891.0));

  // Unmarked in the window: its tile goes.
  w.OnFavouriteChosen();
  CHECK_EQ(Count(g.list()), 1);
  CHECK_EQ(gallery.Status(), "找到 1 张，共 3 张");

  SetWindowTextA(g.search(), "2020-03-02");
  Key(w, g.list(), VK_ESCAPE);
  CHECK(g.IsOpen());
  CHECK_EQ(WindowText(g.search()), "");
  CHECK_EQ(Button_GetCheck(box), BST_CHECKED);
  CHECK_EQ(Count(g.list()), 1);
  SendMessageA(box, BM_CLICK, 0, 0);
  CHECK_EQ(Count(g.list()), 3);
  CHECK_EQ(gallery.Status(), "共 3 张");
  Key(w, g.list(), VK_ESCAPE);
  CHECK_FALSE(g.IsOpen());
}

// A picture whose story is told only by the hash of its bytes (as those of
// the collection and the desktop's are) gets its title on its tile and is
// found by it, also by a search typed before the stories came; the hashes
// are kept in the index, so that the next opening reads no file for them.
TEST_CASE("StoriesToldByHashNameTheTilesAndAreFoundWithoutReadingAgain") {
  Gallery gallery(ThreePictures());
  MainWindow& w = gallery.w();
  GalleryWindow& g = gallery.g();
  {
    // Nothing kept from an earlier run: the first opening reads the files.
    const std::unique_ptr<ThumbnailStore> store = OpenThumbnailStore();
    REQUIRE(store != nullptr);
    REQUIRE(store->KeepOnly({}));
  }
  auto book = std::make_shared<ListedStories>();
  const std::optional<PictureHash> hash = HashPicture(CorpusBytes(kPng));
  REQUIRE(hash);
  PictureStory story;
  story.title = "Braies Lake";
  story.credit = "A. Photographer";
  book->AddByHash(*hash, StorySource::DesktopValue, std::make_shared<const PictureStory>(story));
  w.story_loader().set_reader(
      [&](const Text&, bool) -> std::shared_ptr<const StoryBook> { return book; });

  gallery.Open();
  REQUIRE(g.IsOpen());
  SetWindowTextA(g.search(), "braies");
  CHECK_EQ(Count(g.list()), 0);
  w.ReadStories();
  REQUIRE(PumpUntil(w, [&] { return w.stories_read(); }));
  // The search in force takes the story in as its hash arrives.
  CHECK(PumpUntil(w, [&] { return Count(g.list()) == 1; }));
  CHECK_EQ(gallery.Status(), "找到 1 张，共 3 张");
  CHECK_EQ(ItemText(g.list(), 0), DateToText(43891.0) + " Braies Lake");
  SetWindowTextA(g.search(), "photographer 2020-03-01");
  CHECK_EQ(Count(g.list()), 1);
  SetWindowTextA(g.search(), "");
  CHECK_EQ(ItemText(g.list(), 2), DateToText(43891.0) + " Braies Lake");
  CHECK_EQ(ItemText(g.list(), 1), DateToText(43892.5));
  CHECK(PumpUntil(w, [&] { return g.hashesKnown() == 3; }));
  CHECK(g.hashesRead() >= 1);

  // Opened again: every hash from the index at once, no file read.
  g.Close();
  Pump(&w, 20);
  gallery.Open();
  REQUIRE(g.IsOpen());
  CHECK(PumpUntil(w, [&] { return g.hashesKnown() == 3; }));
  CHECK_EQ(g.hashesRead(), 0u);
  CHECK_EQ(ItemText(g.list(), 2), DateToText(43891.0) + " Braies Lake");
}
