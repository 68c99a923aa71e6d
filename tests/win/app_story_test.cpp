// The picture's story in the window: read beside the message loop, shown in
// 图片框1's tooltip, over the full-screen view (I hides and shows it, a
// choice kept in the registry), and 了解此图片 in the system menu, which hands
// only an http or https address to the browser.
#include "tests/win/app_test_support.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "app/story_caption.h"
#include "services/settings.h"
#include "services/settings_seam.h"
#include "tests/support/doctest.h"
#include "tests/support/picture_fixtures.h"
#include "tests/win/saved_settings.h"
#include "tests/win/story_folders.h"
#include "tests/win/temp_folder.h"

using namespace app_test;

namespace {

// UTF-8 texts, as Windows writes the stories (the narrow literals of this
// file are code page 936).
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

PictureStory Story(std::string title, std::string description, std::string credit,
                   std::string link) {
  return {std::move(title), std::move(description), std::move(credit), std::move(link)};
}

// A book of stories by path.
class FakeBook final : public StoryBook {
 public:
  explicit FakeBook(std::map<std::string, PictureStory> stories) {
    for (auto& [path, story] : stories)
      stories_[path] = std::make_shared<const PictureStory>(std::move(story));
  }
  std::shared_ptr<const PictureStory> Find(const Text& path, const PictureHash*) const override {
    const auto found = stories_.find(path);
    return found == stories_.end() ? nullptr : found->second;
  }

 private:
  std::map<std::string, std::shared_ptr<const PictureStory>> stories_;
};

// What the tooltip control itself holds for 图片框1, and how many tools.
std::wstring TipText(const MainWindow& w) {
  HWND tip = w.story_tip().hwnd();
  if (tip == nullptr) return L"(no tooltip)";
  wchar_t text[1024] = {};
  TOOLINFOW tool = {};
  tool.cbSize = sizeof tool;
  tool.hwnd = w.hwnd();
  tool.uId = reinterpret_cast<UINT_PTR>(w.图片框1.hwnd());
  tool.lpszText = text;
  SendMessageW(tip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
  return text;
}

int TipTools(const MainWindow& w) {
  HWND tip = w.story_tip().hwnd();
  return tip == nullptr ? 0 : static_cast<int>(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
}

bool LinkItemGreyed(const MainWindow& w) {
  const UINT state =
      GetMenuState(GetSystemMenu(w.hwnd(), FALSE), MainWindow::kStoryLinkCommand, MF_BYCOMMAND);
  return state == static_cast<UINT>(-1) || (state & MF_GRAYED) != 0;
}

// The pointer over 图片框1 until the tooltip shows (true), or 3 s pass; the
// pointer then leaves the window again.
bool TipShowsOnHover(MainWindow& w) {
  HWND tip = w.story_tip().hwnd();
  RECT box;
  GetWindowRect(w.图片框1.hwnd(), &box);
  SetCursorPos(0, 0);
  Pump(&w, 50);
  SetCursorPos((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  const bool shown = tip != nullptr && PumpUntil(
                                           w, [&] { return IsWindowVisible(tip) != 0; }, 3000);
  SetCursorPos(0, 0);
  Pump(&w, 50);
  return shown;
}

// The addresses the browser was handed, through the window's seam.
std::vector<std::wstring> g_opened;
INT_PTR g_openResult = 42;
HINSTANCE WINAPI FakeOpen(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT) {
  CHECK_EQ(std::wstring(verb), std::wstring(L"open"));
  CHECK(parameters == nullptr);
  g_opened.push_back(file);
  SetLastError(g_openResult > 32 ? 0 : ERROR_FILE_NOT_FOUND);
  return reinterpret_cast<HINSTANCE>(g_openResult);
}

PushEntry WithStory(PushEntry entry, const PictureStory& story) {
  entry.story = std::make_shared<const PictureStory>(story);
  return entry;
}

// The monitor's pixels that are not the picture's colour: how many, how many
// white and how many dark, and the rectangle around them.
struct Marks {
  std::size_t count = 0, white = 0, dark = 0;
  RECT around = {LONG_MAX, LONG_MAX, -1, -1};
  int monitorWidth = 0, monitorHeight = 0;
};

Marks MarksOver(HWND view, COLORREF picture) {
  Marks marks;
  UpdateWindow(view);
  RECT monitor;
  GetWindowRect(view, &monitor);
  marks.monitorWidth = monitor.right - monitor.left;
  marks.monitorHeight = monitor.bottom - monitor.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, marks.monitorWidth, marks.monitorHeight);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, marks.monitorWidth, marks.monitorHeight, screen, monitor.left, monitor.top,
         SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = marks.monitorWidth;
  info.bmiHeader.biHeight = -marks.monitorHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(marks.monitorWidth) *
                                    static_cast<std::size_t>(marks.monitorHeight));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(marks.monitorHeight), pixels.data(), &info,
            DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  for (int y = 0; y < marks.monitorHeight; ++y) {
    for (int x = 0; x < marks.monitorWidth; ++x) {
      const std::uint32_t p =
          pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(marks.monitorWidth) +
                 static_cast<std::size_t>(x)];
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      auto alike = [](int one, int other) { return one - other <= 12 && other - one <= 12; };
      if (alike(r, GetRValue(picture)) && alike(g, GetGValue(picture)) &&
          alike(b, GetBValue(picture)))
        continue;
      ++marks.count;
      if (r >= 235 && g >= 235 && b >= 235) ++marks.white;
      if (r <= 60 && g <= 60 && b <= 60) ++marks.dark;
      marks.around.left = std::min<LONG>(marks.around.left, x);
      marks.around.top = std::min<LONG>(marks.around.top, y);
      marks.around.right = std::max<LONG>(marks.around.right, x + 1);
      marks.around.bottom = std::max<LONG>(marks.around.bottom, y + 1);
    }
  }
  return marks;
}

DWORD StoredShowStory() {
  DWORD value = 99, size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, kSettingsKey, kShowStoryValue, RRF_RT_REG_DWORD, nullptr,
                   &value, &size) != ERROR_SUCCESS)
    return 99;
  return value;
}

void PostKey(HWND hwnd, WPARAM key, MainWindow& w) {
  PostMessageA(hwnd, WM_KEYDOWN, key, 1);
  PostMessageA(hwnd, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  Pump(&w, 50);
}

}  // namespace

TEST_CASE("TooltipTextIsTitleDescriptionAndCreditLineByLine") {
  struct Row {
    const char* what;
    PictureStory story;
    std::wstring text;
  } rows[] = {
      {"all three",
       Story(U8(u8"冰岛斯奈山半岛的教堂"), U8(u8"一座小教堂"), U8(u8"© Jane Doe/Getty Images"),
             "https://www.bing.com/"),
       L"冰岛斯奈山半岛的教堂\r\n一座小教堂\r\n© Jane Doe/Getty Images"},
      {"no description", Story("Title", "", "Credit", ""), L"Title\r\nCredit"},
      {"only a credit", Story("", "", "Credit", ""), L"Credit"},
      {"letters code page 936 has not, and beyond the 16-bit plane",
       Story(U8(u8"Þingvellir 𝄞 Ísland"), "", "", ""), L"Þingvellir \U0001D11E Ísland"},
      {"invalid UTF-8 stands out as such",
       Story("A\xFF"
             "B",
             "", "", ""),
       L"A\uFFFDB"},
      {"only a link: nothing to tell", Story("", "", "", "https://www.bing.com/"), L""},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    CHECK(StoryTipText(&row.story) == row.text);
  }
  CHECK(StoryTipText(nullptr).empty());
}

// The book comes from the worker after the window is up; from then on the
// picture on show and each one stepped to carries its story, in the
// tooltip (none without a story) and in 了解此图片's state.
TEST_CASE("TooltipAndLinkItemFollowThePictureOnShow") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  REQUIRE(running.created);
  w.story_loader().set_reader([](const Text&, bool) -> std::shared_ptr<const StoryBook> {
    return std::make_shared<FakeBook>(std::map<std::string, PictureStory>{
        {kFlower, Story(U8(u8"冰岛斯奈山半岛的教堂"), U8(u8"一座小教堂"),
                        U8(u8"© Jane Doe/Getty Images"), "https://www.bing.com/search?q=x")},
        {kPng, Story("Lake", "", "Credit", "")},
    });
  });
  w.Show();
  Pump(&w, 50);
  // Before the book: the window as it always was.
  CHECK(w.story_tip().hwnd() == nullptr);
  CHECK(LinkItemGreyed(w));
  w.ReadStories();
  REQUIRE(PumpUntil(w, [] { return g_current->story != nullptr; }));

  struct Row {
    const char* what;
    void (MainWindow::*step)();
    std::wstring tip;  // empty: no tool at all
    bool greyed;
  } rows[] = {
      {"the newest, with a link", nullptr,
       L"冰岛斯奈山半岛的教堂\r\n一座小教堂\r\n© Jane Doe/Getty Images", false},
      {"one without a story", &MainWindow::OnPreviousClicked, L"", true},
      {"a story without a link", &MainWindow::OnPreviousClicked, L"Lake\r\nCredit", true},
      {"wrapped back to the newest", &MainWindow::OnPreviousClicked,
       L"冰岛斯奈山半岛的教堂\r\n一座小教堂\r\n© Jane Doe/Getty Images", false},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    if (row.step != nullptr) (w.*row.step)();
    Pump(&w, 20);
    CHECK_EQ(TipTools(w), row.tip.empty() ? 0 : 1);
    if (!row.tip.empty()) CHECK(TipText(w) == row.tip);
    CHECK_EQ(LinkItemGreyed(w), row.greyed);
    CHECK_EQ(TipShowsOnHover(w), !row.tip.empty());
  }
}

// Only an http or https address reaches the browser, as it stands (a
// microsoft-edge: before one dropped); any other link greys the item and
// choosing it anyway hands nothing on.
TEST_CASE("LinkItemHandsOnlyHttpAddressesToTheBrowser") {
  struct Row {
    const char* what;
    std::string link;
    std::wstring handed;  // empty: greyed, nothing handed on
  } rows[] = {
      {"http", "http://example.com/a?b=c", L"http://example.com/a?b=c"},
      {"https with UTF-8", U8(u8"https://www.bing.com/search?q=冰岛"),
       L"https://www.bing.com/search?q=冰岛"},
      {"microsoft-edge before https", "microsoft-edge:https://www.bing.com/search?q=x",
       L"https://www.bing.com/search?q=x"},
      {"file", "file:///C:/Windows/System32/cmd.exe", L""},
      {"cmd", "cmd /c calc.exe", L""},
      {"a program's path", "C:\\Windows\\System32\\cmd.exe", L""},
      {"microsoft-edge before file", "microsoft-edge:file:///C:/x.html", L""},
      {"none", "", L""},
  };
  std::vector<PushEntry> entries;
  for (const Row& row : rows)
    entries.push_back(WithStory(Entry(kPng, 43891.0), Story("Title", "", "", row.link)));
  RunningWindow running(entries);
  MainWindow& w = running.window;
  REQUIRE(running.created);
  w.set_link_opener(FakeOpen);
  g_openResult = 42;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    INFO(row.what);
    w.ShowEntry(g_catalog->EntryAt(static_cast<std::int32_t>(i) + 1));
    CHECK_EQ(LinkItemGreyed(w), row.handed.empty());
    g_opened.clear();
    SendMessageA(w.hwnd(), WM_SYSCOMMAND, MainWindow::kStoryLinkCommand | 0x2, 0);
    if (row.handed.empty()) {
      CHECK(g_opened.empty());
    } else {
      REQUIRE_EQ(g_opened.size(), std::size_t{1});
      CHECK(g_opened[0] == row.handed);
    }
  }

  // A browser that cannot be started: the user is told, with the address.
  w.ShowEntry(g_catalog->EntryAt(1));
  g_openResult = SE_ERR_NOASSOC;
  std::wstring caption, text;
  HWND owner = w.hwnd();
  std::thread user([&] {
    for (int tries = 0; tries < 500; ++tries) {
      HWND box = FindWindowW(L"#32770", nullptr);
      if (box != nullptr && GetWindow(box, GW_OWNER) == owner) {
        wchar_t buffer[512] = {};
        GetWindowTextW(box, buffer, 512);
        caption = buffer;
        GetWindowTextW(GetDlgItem(box, 0xFFFF), buffer, 512);
        text = buffer;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(10);
    }
  });
  SendMessageA(owner, WM_SYSCOMMAND, MainWindow::kStoryLinkCommand, 0);
  user.join();
  CHECK(caption == L"了解此图片");
  CHECK(text.find(L"http://example.com/a?b=c") != std::wstring::npos);
  g_openResult = 42;
}

// Over the full-screen view, the title and the credit: white letters with a
// dark shadow at the bottom-left of the picture, inside the bottom sixth. I
// hides them and shows them again, and the choice is kept as ShowStory.
TEST_CASE("ViewWritesTheStoryInTheBottomSixthAndIHidesIt") {
  const SavedSettings saved(kShowStoryValue);
  RegDeleteKeyA(HKEY_CURRENT_USER, kSettingsKey);
  TempFolder folder("story-view");
  const fixtures::Bgr kColour = {160, 90, 40};
  const COLORREF colour = RGB(kColour.red, kColour.green, kColour.blue);
  const std::string wide = folder / "wide.bmp";
  const std::string plain = folder / "plain.bmp";
  CHECK(PutFile(wide, fixtures::SolidColourBmp(640, 360, kColour)));
  CHECK(PutFile(plain, fixtures::SolidColourBmp(640, 360, kColour)));
  PushEntry told = Entry(wide.c_str(), 43892.0);
  PushEntry untold = Entry(plain.c_str(), 43891.0);
  told.width = untold.width = 640;
  told.height = untold.height = 360;
  told = WithStory(told, Story(U8(u8"冰岛斯奈山半岛的教堂 Þingvellir"), "A description",
                               U8(u8"© Jane Doe/Getty Images"), ""));
  RunningWindow running({untold, told});
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 50);
  w.OnFullScreenChosen();
  HWND view = w.全屏视图.hwnd();
  REQUIRE(view != nullptr);
  Pump(&w, 100);

  const Marks shown = MarksOver(view, colour);
  const int width = shown.monitorWidth, height = shown.monitorHeight;
  INFO("caption at " << shown.around.left << ", " << shown.around.top << " - " << shown.around.right
                     << ", " << shown.around.bottom);
  CHECK(shown.white > 200);
  CHECK(shown.dark > 100);
  CHECK(shown.around.top >= height - height / 6);
  CHECK(shown.around.bottom < height);
  CHECK(shown.around.left > 0);
  CHECK(shown.around.left < width / 20);
  // Two lines: the title's letters are taller than the credit's alone.
  CHECK(shown.around.bottom - shown.around.top > 40);
  CHECK(StoredShowStory() == 99);  // nothing stored until the user chooses

  struct Step {
    const char* what;
    bool shown;
  } steps[] = {{"I hides it", false}, {"I shows it again", true}, {"and hides it", false}};
  for (const Step& step : steps) {
    INFO(step.what);
    PostKey(view, 'I', w);
    const Marks now = MarksOver(view, colour);
    CHECK_EQ(now.count > 0, step.shown);
    CHECK_EQ(StoredShowStory(), step.shown ? 1UL : 0UL);
    CHECK_EQ(w.全屏视图.story_shown(), step.shown);
  }
  // A key held down changes nothing more.
  PostMessageA(view, WM_KEYDOWN, 'I', static_cast<LPARAM>(0x40000001));
  Pump(&w, 50);
  CHECK_FALSE(w.全屏视图.story_shown());

  // Shown again, the picture without a story has nothing over it.
  PostKey(view, 'I', w);
  PostKey(view, VK_LEFT, w);
  CHECK(g_current->path == plain);
  CHECK_EQ(MarksOver(view, colour).count, std::size_t{0});
  PostKey(view, VK_ESCAPE, w);
}

// The view takes the choice as the registry keeps it when it opens.
TEST_CASE("ViewOpensWithTheStoryHiddenWhereShowStoryIsZero") {
  const SavedSettings saved(kShowStoryValue);
  CHECK(WriteShowStory(false, nullptr));
  RunningWindow running({WithStory(Entry(kFlower, 43891.0), Story("Title", "", "Credit", ""))});
  MainWindow& w = running.window;
  w.Show();
  w.OnFullScreenChosen();
  REQUIRE(w.全屏视图.IsOpen());
  CHECK_FALSE(w.全屏视图.story_shown());
  PostKey(w.全屏视图.hwnd(), 'I', w);
  CHECK(w.全屏视图.story_shown());
  CHECK(ReadShowStory());
  PostKey(w.全屏视图.hwnd(), VK_ESCAPE, w);
}

// The window never waits for the stories: asking returns at once while the
// reader is still busy, and a second request (the desktop pictures' choice
// changed meanwhile) is the one whose book is shown; the first is dropped.
TEST_CASE("StoriesAreReadBesideTheWindowAndOnlyTheLatestCounts") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> reads = 0;
  w.story_loader().set_reader(
      [&](const Text&, bool withDesktop) -> std::shared_ptr<const StoryBook> {
        ++reads;
        WaitForSingleObject(release, 10000);
        return std::make_shared<FakeBook>(std::map<std::string, PictureStory>{
            {kFlower, Story(withDesktop ? "second" : "first", "", "", "")}});
      });
  w.Show();
  const DWORD start = GetTickCount();
  w.ReadStories();
  PumpUntil(w, [&] { return reads == 1; });
  g_catalog->set_with_desktop_pictures(true);
  w.ReadStories();
  const DWORD asked = GetTickCount() - start;
  CHECK(asked < 1000);
  Pump(&w, 200);
  CHECK(g_current->story == nullptr);
  // Steps while it reads are the window's as always.
  w.OnPreviousClicked();
  w.OnLatestClicked();
  CHECK_EQ(g_catalog->cursor(), 3);
  SetEvent(release);
  REQUIRE(PumpUntil(w, [] { return g_current->story != nullptr; }));
  CHECK_EQ(g_current->story->title, std::string("second"));
  CHECK_EQ(reads.load(), 2);
  Pump(&w, 100);
  CHECK_EQ(g_current->story->title, std::string("second"));
  CloseHandle(release);
}

// The stories as Windows keeps them for the lock screen, read from the real
// folders of the system's local application-data folder by the program's
// own reader: each picture's tooltip says what its file tells, whatever the
// letters; a picture no file tells of has none.
TEST_CASE("StoriesOfTheLockScreenFilesReachTheTooltip") {
  StoryFolders folders;
  char savedTmp[MAX_PATH] = {};
  GetEnvironmentVariableA("TMP", savedTmp, MAX_PATH);
  SetEnvironmentVariableA("TMP", folders.temp().c_str());
  const fixtures::Bgr colours[] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {90, 90, 90}};
  struct Row {
    const char* what;
    FixtureStory story;  // no title: no file
    std::wstring tip;
  } rows[] = {
      {"a place in Chinese",
       {U8(u8"冰岛斯奈山半岛的教堂"), U8(u8"斯奈山半岛上的一座教堂。"),
        U8(u8"© Jane Doe/Getty Images")},
       L"冰岛斯奈山半岛的教堂\r\n斯奈山半岛上的一座教堂。\r\n© Jane Doe/Getty Images"},
      {"the characters file names may not hold",
       {"A\\B/C:D*E?F\"G<H>I|J", "", "Credit"},
       L"A\\B/C:D*E?F\"G<H>I|J\r\nCredit"},
      {"letters outside code page 936, sixty of them",
       {U8(u8"Þingvellir ǂ ") + std::string(47, 'x'), "", ""},
       L"Þingvellir ǂ " + std::wstring(47, L'x')},
      {"no story", {"", "", ""}, L""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string name = "picture" + std::to_string(i);
    const std::string path = folders.AddPicture(name, fixtures::SolidColourBmp(64, 36, colours[i]),
                                                static_cast<int>(i) + 1);
    if (!rows[i].story.title.empty())
      folders.AddStory("file" + std::to_string(i), path, rows[i].story);
  }
  {
    CreateGlobals();
    MainWindow w;
    w.set_quit_on_destroy(false);
    REQUIRE(w.Create(GetModuleHandleA(nullptr)));
    w.Show();
    REQUIRE_EQ(g_catalog->Count(), 4);
    w.ReadStories();
    REQUIRE(PumpUntil(w, [&] { return w.stories_read(); }));
    // Newest first: the last row is on show.
    for (std::size_t i = std::size(rows); i-- > 0;) {
      const Row& row = rows[i];
      INFO(row.what);
      CHECK(g_current->name == "picture" + std::to_string(i));
      CHECK_EQ(TipTools(w), row.tip.empty() ? 0 : 1);
      if (!row.tip.empty()) CHECK(TipText(w) == row.tip);
      w.OnPreviousClicked();
    }
    DestroyWindow(w.hwnd());
    Pump(nullptr);
  }
  FreeGlobals();
  SetEnvironmentVariableA("TMP", savedTmp[0] != '\0' ? savedTmp : nullptr);
}

// Where the caption goes: a margin inside the picture's left edge and above
// the view's bottom, in lines as high as the DPI makes them, all of it inside
// the bottom sixth, shrunk where that is lower than the lines.
TEST_CASE("CaptionPlacedAtTheMonitorsDpiInsideTheBottomSixth") {
  struct Row {
    const char* what;
    RECT area, picture;
    int dpi;
    LONG left, right, bottom;
    int title, credit;
  } rows[] = {
      // clang-format off
      {"full screen at 96 DPI", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96, 24, 1896, 1056, 36, 20},
      {"full screen at 144 DPI", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 144, 36, 1884, 1044, 54, 30},
      {"a 4:3 picture between bars", {0, 0, 1920, 1080}, {240, 0, 1680, 1080}, 96, 264, 1656, 1056, 36, 20},
      {"no picture: the view's corner", {0, 0, 1920, 1080}, {0, 0, 0, 0}, 96, 24, 1896, 1056, 36, 20},
      {"a low view at 192 DPI shrinks it all", {0, 0, 800, 240}, {0, 0, 800, 240}, 192, 11, 789, 229, 17, 9},
      // clang-format on
  };
  for (const Row& row : rows) {
    INFO(row.what);
    const StoryCaptionPlace place = PlaceStoryCaption(row.area, row.picture, row.dpi);
    CHECK_EQ(place.band.left, row.left);
    CHECK_EQ(place.band.right, row.right);
    CHECK_EQ(place.band.bottom, row.bottom);
    CHECK_EQ(place.titleHeight, row.title);
    CHECK_EQ(place.creditHeight, row.credit);
    const int sixth = (row.area.bottom - row.area.top) / 6;
    CHECK_EQ(place.band.top, row.area.bottom - sixth);
    CHECK(place.band.bottom + place.shadow <= row.area.bottom);
    CHECK(place.band.bottom - place.titleHeight - place.gap - place.creditHeight >= place.band.top);
  }
}
