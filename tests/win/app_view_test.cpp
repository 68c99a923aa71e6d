// The full-screen view: opened by a double-click on 图片框1 or from the
// system menu, it covers the monitor and shows the picture whole on black;
// its keys and wheel step through the catalogue as the buttons do, and on
// closing the window shows what the view showed last. Left and Right step in
// the window too. The on-screen cases run at 96 DPI here and again in a
// process started at 144 DPI (tests/win/dpi_process.h).
#include "tests/win/app_test_support.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/picture_paint.h"
#include "services/date.h"
#include "tests/support/doctest.h"
#include "tests/support/gif_builder.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/picture_fixtures.h"
#include "tests/win/dpi_process.h"
#include "tests/win/temp_folder.h"

using namespace app_test;

namespace {

int SystemDpiOfScreen() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// A GIF that loops through three solid colours, 200 ms each.
std::vector<std::uint8_t> ThreeColourGif() {
  GifBuilder gif(32, 24, {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}});
  gif.Loop(0);
  for (std::uint8_t f = 0; f < 3; ++f) {
    gif.Control(20, 1).Image(0, 0, 32, 24, std::vector<std::uint8_t>(32 * 24, f));
  }
  return gif.Finish();
}

PushEntry FileEntry(const std::string& path, int width, int height, DateValue date) {
  PushEntry entry;
  entry.path = path;
  entry.name = path.substr(path.rfind('\\') + 1);
  entry.width = width;
  entry.height = height;
  entry.date = date;
  return entry;
}

// The screen's pixels in rect, as COLORREFs, row by row.
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  COLORREF At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

Screen Capture(const RECT& rect) {
  Screen shot;
  shot.width = rect.right - rect.left;
  shot.height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, shot.width, shot.height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, shot.width, shot.height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = shot.width;
  info.bmiHeader.biHeight = -shot.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(shot.height), shot.pixels.data(), &info,
            DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  for (COLORREF& p : shot.pixels) p = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  return shot;
}

bool Near(COLORREF a, COLORREF b) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(GetRValue(a), GetRValue(b)) <= 12 && d(GetGValue(a), GetGValue(b)) <= 12 &&
         d(GetBValue(a), GetBValue(b)) <= 12;
}

RECT MonitorOf(HWND hwnd) {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcMonitor;
}

// Shows the window and opens the view as a double-click on 图片框1 does.
HWND OpenByDoubleClick(MainWindow& w) {
  SendMessageA(w.图片框1.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
  Pump(&w, 100);
  return w.全屏视图.hwnd();
}

void PostKey(HWND hwnd, WPARAM key, MainWindow& w) {
  PostMessageA(hwnd, WM_KEYDOWN, key, 1);
  PostMessageA(hwnd, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  Pump(&w, 30);
}

// Keys through the system's input queue, as typed; a modifier key (VK_MENU,
// VK_SHIFT, VK_CONTROL) held around it where one is given.
void Type(MainWindow& w, WORD key, WORD modifier = 0) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD vk, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  if (modifier != 0) add(modifier, false);
  add(key, false);
  add(key, true);
  if (modifier != 0) add(modifier, true);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  Pump(&w, 150);
}

// The picture on the screen: the view over the whole monitor, the 4:3
// picture fitted to its height and centred with black bars beside it, a file
// that cannot be drawn as black alone. Gives what it checked, for the output.
std::string CheckViewOnScreen() {
  TempFolder folder("view");
  const fixtures::Bgr kColour = {40, 160, 220};
  const COLORREF colour = RGB(kColour.red, kColour.green, kColour.blue);
  const std::string picture = folder / "four-by-three.bmp";
  CHECK(PutFile(picture, fixtures::SolidColourBmp(800, 600, kColour)));
  const std::string text = folder / "no-picture.bmp";
  CHECK(PutFile(text, std::vector<std::uint8_t>(100, 'x')));
  RunningWindow running(
      {FileEntry(text, 800, 600, 43891.0), FileEntry(picture, 800, 600, 43892.0)});
  MainWindow& w = running.window;
  REQUIRE(running.created);
  w.Show();
  Pump(&w, 100);

  HWND view = OpenByDoubleClick(w);
  REQUIRE(view != nullptr);
  CHECK(IsWindowVisible(view));
  CHECK(GetWindow(view, GW_OWNER) == w.hwnd());
  CHECK(GetForegroundWindow() == view);
  const auto style = static_cast<DWORD>(GetWindowLongA(view, GWL_STYLE));
  CHECK_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_CHILD), DWORD{0});
  RECT monitor = MonitorOf(w.hwnd()), covered;
  GetWindowRect(view, &covered);
  CHECK(EqualRect(&covered, &monitor));
  UpdateWindow(view);
  Pump(&w, 200);

  const Screen shot = Capture(monitor);
  const int width = shot.width, height = shot.height;
  const int pictureWidth = height * 4 / 3;
  const int bar = (width - pictureWidth) / 2;
  struct Point {
    const char* where;
    int x, y;
    COLORREF colour;
  } points[] = {
      {"centre", width / 2, height / 2, colour},
      {"top of the picture", width / 2, 1, colour},
      {"bottom of the picture", width / 2, height - 2, colour},
      {"inside its left edge", bar + 3, height / 2, colour},
      {"inside its right edge", width - bar - 4, height / 2, colour},
      {"left bar", bar / 2, height / 2, RGB(0, 0, 0)},
      {"beside its left edge", bar - 3, height / 2, RGB(0, 0, 0)},
      {"right bar", width - bar / 2, height / 2, RGB(0, 0, 0)},
      {"beside its right edge", width - bar + 2, 3, RGB(0, 0, 0)},
  };
  for (const Point& point : points) {
    INFO(point.where << " (" << point.x << ", " << point.y << ")");
    CHECK(Near(shot.At(point.x, point.y), point.colour));
  }

  // Left: the file that is no picture, black from edge to edge.
  PostKey(view, VK_LEFT, w);
  UpdateWindow(view);
  Pump(&w, 100);
  const Screen black = Capture(monitor);
  std::size_t lit = 0;
  for (COLORREF p : black.pixels) lit += p == RGB(0, 0, 0) ? 0 : 1;
  CHECK_EQ(lit, std::size_t{0});
  PostKey(view, VK_ESCAPE, w);
  CHECK(!w.全屏视图.IsOpen());
  return "view " + std::to_string(width) + " x " + std::to_string(height) + ", bars of " +
         std::to_string(bar);
}

}  // namespace

TEST_CASE("PicturePlacedWholeOrStretched") {
  struct Row {
    const char* name;
    int width, height, areaWidth, areaHeight;
    PictureFit fit;
    RECT placed;
  };
  const Row rows[] = {
      {"4:3 in 16:9: bars beside", 800, 600, 1920, 1080, PictureFit::Whole, {240, 0, 1680, 1080}},
      {"16:9 in 16:9: edge to edge", 3840, 2160, 1920, 1080, PictureFit::Whole, {0, 0, 1920, 1080}},
      {"wider: bars above and below",
       3840,
       1080,
       1920,
       1080,
       PictureFit::Whole,
       {0, 270, 1920, 810}},
      {"smaller: enlarged", 160, 90, 1920, 1080, PictureFit::Whole, {0, 0, 1920, 1080}},
      {"odd sizes round", 1000, 999, 1366, 768, PictureFit::Whole, {298, 0, 1067, 768}},
      {"a line stays one pixel", 1, 5000, 1920, 1080, PictureFit::Whole, {959, 0, 960, 1080}},
      {"stretched", 800, 600, 574, 322, PictureFit::Stretch, {0, 0, 574, 322}},
      {"no picture", 0, 600, 1920, 1080, PictureFit::Whole, {0, 0, 0, 0}},
      {"no area", 800, 600, 0, 1080, PictureFit::Whole, {0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    const RECT got = PlacePicture(row.width, row.height, row.areaWidth, row.areaHeight, row.fit);
    CHECK_EQ(got.left, row.placed.left);
    CHECK_EQ(got.top, row.placed.top);
    CHECK_EQ(got.right, row.placed.right);
    CHECK_EQ(got.bottom, row.placed.bottom);
  }
}

TEST_CASE("ViewCoversTheMonitorAndShowsThePictureWholeOnBlack") {
  REQUIRE_EQ(SystemDpiOfScreen(), 96);
  MESSAGE(CheckViewOnScreen());
}

TEST_CASE("KeysAndWheelStepAsTheButtonsAndEscGivesTheWindowBack") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 100);
  SetFocus(w.按钮4.hwnd());
  HWND view = OpenByDoubleClick(w);
  REQUIRE(view != nullptr);
  CHECK(GetFocus() == view);

  enum class Input { Key, Wheel };
  struct Row {
    const char* name;
    Input input;
    int value;  // a key, or the wheel's movement
    const char* path;
    DateValue date;
    int cursor;
  };
  const Row rows[] = {
      {"Left", Input::Key, VK_LEFT, kAnimated, 43892.5, 2},
      {"Left", Input::Key, VK_LEFT, kPng, 43891.0, 1},
      {"Left wraps", Input::Key, VK_LEFT, kFlower, 43893.25, 3},
      {"Right wraps", Input::Key, VK_RIGHT, kPng, 43891.0, 1},
      {"Right", Input::Key, VK_RIGHT, kAnimated, 43892.5, 2},
      {"Home", Input::Key, VK_HOME, kFlower, 43893.25, 3},
      {"Home again", Input::Key, VK_HOME, kFlower, 43893.25, 3},
      {"wheel down is newer, wrapping", Input::Wheel, -WHEEL_DELTA, kPng, 43891.0, 1},
      {"wheel up is older, wrapping", Input::Wheel, WHEEL_DELTA, kFlower, 43893.25, 3},
      {"half a notch is no step", Input::Wheel, WHEEL_DELTA / 2, kFlower, 43893.25, 3},
      {"the other half is", Input::Wheel, WHEEL_DELTA / 2, kAnimated, 43892.5, 2},
      {"two notches at once", Input::Wheel, -2 * WHEEL_DELTA, kPng, 43891.0, 1},
      {"Tab is nothing", Input::Key, VK_TAB, kPng, 43891.0, 1},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    if (row.input == Input::Key) {
      PostKey(view, static_cast<WPARAM>(row.value), w);
    } else {
      PostMessageA(view, WM_MOUSEWHEEL, MAKEWPARAM(0, row.value), MAKELPARAM(500, 500));
      Pump(&w, 30);
    }
    CHECK_EQ(g_catalog->cursor(), row.cursor);
    CHECK_EQ(g_current->path, std::string(row.path));
    CHECK(BufferBytes(w.图片框1.GetPicture()) == CorpusBytes(row.path));
    CHECK_EQ(PartText(w.状态条1.hwnd(), 1), "推送日期：" + DateToText(row.date));
    CHECK(w.全屏视图.IsOpen());
  }

  // Each way out: the window shows the last picture of the view, its status
  // bar says so, and 按钮4 has the focus again.
  struct Way {
    const char* name;
    int steps;  // Right presses before closing
    const char* path;
    DateValue date;
  };
  const Way ways[] = {
      {"Esc", 1, kAnimated, 43892.5},
      {"a double-click", 1, kFlower, 43893.25},
      {"Alt+F4", 2, kAnimated, 43892.5},
  };
  for (const Way& way : ways) {
    INFO(way.name);
    if (!w.全屏视图.IsOpen()) view = OpenByDoubleClick(w);
    REQUIRE(view != nullptr);
    for (int i = 0; i < way.steps; ++i) PostKey(view, VK_RIGHT, w);
    if (std::string(way.name) == "Esc") {
      Type(w, VK_ESCAPE);
    } else if (std::string(way.name) == "Alt+F4") {
      Type(w, VK_F4, VK_MENU);
    } else {
      SendMessageA(view, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(100, 100));
      Pump(&w, 100);
    }
    CHECK(!w.全屏视图.IsOpen());
    CHECK(!IsWindow(view));
    CHECK(IsWindowVisible(w.hwnd()));
    CHECK(GetFocus() == w.按钮4.hwnd());
    CHECK_EQ(g_current->path, std::string(way.path));
    CHECK(BufferBytes(w.图片框1.GetPicture()) == CorpusBytes(way.path));
    CHECK_EQ(PartText(w.状态条1.hwnd(), 1), "推送日期：" + DateToText(way.date));
    CHECK_EQ(PartText(w.状态条1.hwnd(), 0), std::string("推送总数：3"));
    view = nullptr;
  }
}

// Esc closes one thing a press. Held past the repeat delay, its repeats
// (bit 30 of lParam set) close nothing: not the view, and once the first
// press has closed the view, not the program behind it.
TEST_CASE("HeldEscClosesTheViewAndNothingMore") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 100);
  SetFocus(w.按钮3.hwnd());
  HWND view = OpenByDoubleClick(w);
  REQUIRE(view != nullptr);
  const auto repeat = static_cast<LPARAM>(0x40000001u);
  struct Row {
    const char* what;
    bool toView;  // else to the window's control that has the focus
    LPARAM lparam;
    bool viewOpenAfter;
  } rows[] = {
      {"a repeat reaching the view", true, repeat, true},
      {"the press", true, 1, false},
      {"a repeat reaching the window", false, repeat, false},
      {"another", false, repeat, false},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    HWND target = row.toView ? view : GetFocus();
    REQUIRE(target != nullptr);
    PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, row.lparam);
    Pump(&w, 30);
    CHECK_EQ(w.全屏视图.IsOpen(), row.viewOpenAfter);
    REQUIRE(IsWindow(w.hwnd()));
    CHECK(IsWindowVisible(w.hwnd()));
  }
  CHECK(GetFocus() == w.按钮3.hwnd());
  // A press of its own still closes the window.
  Type(w, VK_ESCAPE);
  CHECK(!IsWindow(w.hwnd()));
}

// With the view open, the window can still be clicked where the view does
// not cover it (on another monitor): the view then takes the activation
// back, and keys that reach the window go to the view. Esc closes the view,
// never the program.
TEST_CASE("WithTheViewOpenTheWindowTakesNoKeys") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 100);
  SetFocus(w.按钮4.hwnd());
  HWND view = OpenByDoubleClick(w);
  REQUIRE(view != nullptr);

  // Activated as a click activates it.
  SetForegroundWindow(w.hwnd());
  SetFocus(w.按钮2.hwnd());
  Pump(&w, 100);
  CHECK(GetForegroundWindow() == view);
  CHECK(GetFocus() == view);
  Type(w, VK_RIGHT);  // steps once, in the view
  CHECK_EQ(g_catalog->cursor(), 1);
  Type(w, VK_ESCAPE);
  CHECK(!w.全屏视图.IsOpen());
  REQUIRE(IsWindow(w.hwnd()));
  CHECK(GetFocus() == w.按钮4.hwnd());

  // Keys the window's controls get while the view is open are the view's
  // (Home, which the window does not know, steps to the newest).
  view = OpenByDoubleClick(w);
  REQUIRE(view != nullptr);
  struct Row {
    WPARAM key;
    int cursor;
    bool viewOpenAfter;
  } rows[] = {{VK_HOME, 3, true}, {VK_LEFT, 2, true}, {VK_TAB, 2, true}, {VK_ESCAPE, 2, false}};
  for (const Row& row : rows) {
    INFO("key " << row.key);
    PostKey(w.按钮4.hwnd(), row.key, w);
    CHECK_EQ(g_catalog->cursor(), row.cursor);
    CHECK_EQ(w.全屏视图.IsOpen(), row.viewOpenAfter);
    REQUIRE(IsWindow(w.hwnd()));
  }
  CHECK(GetFocus() == w.按钮4.hwnd());
}

TEST_CASE("LeftAndRightStepInTheWindowWhicheverButtonHasTheFocus") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 100);
  // From the newest: Left to the one before, Right back to the newest.
  for (int i = 0; i < MainWindow::kFocusCount; ++i) {
    INFO("focus on button " << i + 1);
    HWND button = w.FocusOrder(i);
    SetFocus(button);
    Type(w, VK_LEFT);
    CHECK_EQ(g_catalog->cursor(), 2);
    CHECK(BufferBytes(w.图片框1.GetPicture()) == CorpusBytes(kAnimated));
    CHECK_EQ(PartText(w.状态条1.hwnd(), 1), "推送日期：" + DateToText(43892.5));
    Type(w, VK_RIGHT);
    CHECK_EQ(g_catalog->cursor(), 3);
    CHECK_EQ(PartText(w.状态条1.hwnd(), 1), "推送日期：" + DateToText(43893.25));
    CHECK(GetFocus() == button);
    CHECK(!w.全屏视图.IsOpen());
  }
  // Right wraps from the newest to the oldest, as 取下一次推送 does.
  Type(w, VK_RIGHT);
  CHECK_EQ(g_catalog->cursor(), 1);
}

TEST_CASE("SystemMenuOpensTheViewFromBeforeTheKeepCommands") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 50);
  HMENU menu = GetSystemMenu(w.hwnd(), FALSE);
  REQUIRE(menu != nullptr);
  int at = -1;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (GetMenuItemID(menu, i) == UINT{MainWindow::kFullScreenCommand}) at = i;
  }
  REQUIRE(at > 0);
  char text[64] = {};
  GetMenuStringA(menu, static_cast<UINT>(at), text, sizeof text, MF_BYPOSITION);
  CHECK_EQ(std::string(text), std::string("全屏查看"));
  CHECK_EQ(UINT{MainWindow::kFullScreenCommand}, 0x0130u);
  // Set apart from the system's own commands and, with 浏览全部图片
  // (app_gallery_test) and 了解此图片 after it (greyed: these pictures have
  // no story), from the keep commands.
  CHECK_EQ(GetMenuState(menu, static_cast<UINT>(at - 1), MF_BYPOSITION) & MF_SEPARATOR,
           UINT{MF_SEPARATOR});
  CHECK_EQ(GetMenuItemID(menu, at + 1), UINT{MainWindow::kGalleryCommand});
  CHECK_EQ(GetMenuItemID(menu, at + 2), UINT{MainWindow::kStoryLinkCommand});
  GetMenuStringA(menu, static_cast<UINT>(at + 2), text, sizeof text, MF_BYPOSITION);
  CHECK_EQ(std::string(text), std::string("了解此图片"));
  CHECK_EQ(GetMenuState(menu, static_cast<UINT>(at + 2), MF_BYPOSITION) & MF_GRAYED,
           UINT{MF_GRAYED});
  CHECK_EQ(GetMenuState(menu, static_cast<UINT>(at + 3), MF_BYPOSITION) & MF_SEPARATOR,
           UINT{MF_SEPARATOR});
  CHECK_EQ(GetMenuItemID(menu, at + 4), UINT{MainWindow::kSaveAllPicturesCommand});

  SetFocus(w.按钮2.hwnd());
  SendMessageA(w.hwnd(), WM_SYSCOMMAND, MainWindow::kFullScreenCommand | 0x2, 0);
  Pump(&w, 100);
  REQUIRE(w.全屏视图.IsOpen());
  // Chosen again while open: still the one view.
  SendMessageA(w.hwnd(), WM_SYSCOMMAND, MainWindow::kFullScreenCommand, 0);
  HWND view = w.全屏视图.hwnd();
  int views = 0;
  for (HWND top = GetTopWindow(nullptr); top != nullptr; top = GetWindow(top, GW_HWNDNEXT)) {
    views += ClassName(top) == FullScreenView::kClassName ? 1 : 0;
  }
  CHECK_EQ(views, 1);
  PostKey(view, VK_ESCAPE, w);
  CHECK(!w.全屏视图.IsOpen());
  CHECK(GetFocus() == w.按钮2.hwnd());
}

// With no picture found, the view shows the placeholder's name centred, in
// the window's colours.
TEST_CASE("PlaceholderShowsItsNameCentredInTheWindowColours") {
  RunningWindow running(PlaceholderOnly());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 50);
  HWND view = OpenByDoubleClick(w);
  REQUIRE(view != nullptr);
  UpdateWindow(view);
  Pump(&w, 100);
  const Screen shot = Capture(MonitorOf(w.hwnd()));
  const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
  const COLORREF ink = GetSysColor(COLOR_BTNTEXT) & 0xFFFFFF;
  LONG left = shot.width, right = -1, top = shot.height, bottom = -1;
  std::size_t inked = 0, marked = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const COLORREF p = shot.At(x, y);
      if (p == face) continue;
      ++marked;
      if (Near(p, ink)) ++inked;
      left = std::min<LONG>(left, x);
      right = std::max<LONG>(right, x);
      top = std::min<LONG>(top, y);
      bottom = std::max<LONG>(bottom, y);
    }
  }
  INFO("text at " << left << ", " << top << " - " << right << ", " << bottom);
  // The glyphs in the text colour, their edges smoothed towards the face.
  CHECK(inked > 0);
  CHECK(marked > 100);
  CHECK(right - left < shot.width / 4);
  CHECK(bottom - top < shot.height / 10);
  CHECK(std::abs((left + right) / 2 - shot.width / 2) <= 2);
  CHECK(std::abs((top + bottom) / 2 - shot.height / 2) <= 2);
  PostKey(view, VK_ESCAPE, w);
}

TEST_CASE("AnimatedGifPlaysInTheView") {
  TempFolder folder("view-gif");
  const std::string path = folder / "frames.gif";
  CHECK(PutFile(path, ThreeColourGif()));
  RunningWindow running({FileEntry(path, 32, 24, 43891.0)});
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 50);
  HWND view = OpenByDoubleClick(w);
  REQUIRE(view != nullptr);
  const RECT monitor = MonitorOf(w.hwnd());
  const COLORREF frames[] = {RGB(250, 0, 0), RGB(0, 250, 0), RGB(0, 0, 250)};
  bool seen[3] = {};
  for (int i = 0; i < 30; ++i) {
    Pump(&w, 50);
    HDC screen = GetDC(nullptr);
    const COLORREF centre =
        GetPixel(screen, (monitor.left + monitor.right) / 2, (monitor.top + monitor.bottom) / 2);
    ReleaseDC(nullptr, screen);
    for (int f = 0; f < 3; ++f) seen[f] = seen[f] || Near(centre, frames[f]);
  }
  CHECK(seen[0]);
  CHECK(seen[1]);
  CHECK(seen[2]);
  PostKey(view, VK_ESCAPE, w);
}

TEST_CASE("TwentyRoundsInTheViewLeaveGdiObjectsAsTheyWere") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 50);
  auto round = [&] {
    HWND view = OpenByDoubleClick(w);
    REQUIRE(view != nullptr);
    for (WPARAM key : {WPARAM{VK_RIGHT}, WPARAM{VK_LEFT}, WPARAM{VK_HOME}}) {
      PostKey(view, key, w);
      UpdateWindow(view);  // every picture is drawn
    }
    PostMessageA(view, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    Pump(&w);
    UpdateWindow(view);
    PostKey(view, VK_ESCAPE, w);
    UpdateWindow(w.图片框1.hwnd());
    CHECK(!w.全屏视图.IsOpen());
  };
  round();  // the system's caches come to their size
  const std::size_t before = FreeGdiSlots();
  for (int i = 0; i < 20; ++i) round();
  CHECK_EQ(FreeGdiSlots(), before);
}

// Shift or Ctrl with an arrow or Home is no step in the view: only the keys
// alone step, as in the window.
TEST_CASE("ArrowsAndHomeWithShiftOrCtrlDoNotStepInTheView") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 100);
  HWND view = OpenByDoubleClick(w);
  REQUIRE(view != nullptr);
  // From the middle picture, where each of the keys would move.
  Type(w, VK_LEFT);
  REQUIRE_EQ(g_catalog->cursor(), 2);
  struct Row {
    const char* name;
    WORD modifier, key;
  } rows[] = {
      {"Shift+Left", VK_SHIFT, VK_LEFT},    {"Shift+Right", VK_SHIFT, VK_RIGHT},
      {"Shift+Home", VK_SHIFT, VK_HOME},    {"Ctrl+Left", VK_CONTROL, VK_LEFT},
      {"Ctrl+Right", VK_CONTROL, VK_RIGHT}, {"Ctrl+Home", VK_CONTROL, VK_HOME},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    const std::int32_t cursor = g_catalog->cursor();
    const std::string path = g_current->path;
    Type(w, row.key, row.modifier);
    CHECK_EQ(g_catalog->cursor(), cursor);
    CHECK_EQ(g_current->path, path);
    CHECK(w.全屏视图.IsOpen());
  }
  CHECK_EQ(g_catalog->cursor(), 2);
  Type(w, VK_HOME);
  CHECK_EQ(g_catalog->cursor(), 3);
  Type(w, VK_ESCAPE);
  CHECK(!w.全屏视图.IsOpen());
}

// Where the control that had the focus cannot take it back (none had it, or
// it was switched off or hidden while the view was open), closing the view
// gives the focus to the first control of the focus order.
TEST_CASE("WithNoControlToGoBackToTheFocusGoesToTheFirst") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 100);
  enum class Meanwhile { Nothing, Disabled, Hidden };
  struct Row {
    const char* name;
    int focus;  // in the focus order; -1: no control
    Meanwhile meanwhile;
  } rows[] = {
      {"no control had it", -1, Meanwhile::Nothing},
      {"its control was switched off", 2, Meanwhile::Disabled},
      {"its control was hidden", 3, Meanwhile::Hidden},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    HWND had = row.focus < 0 ? nullptr : w.FocusOrder(row.focus);
    SetFocus(had);
    REQUIRE(GetFocus() == had);
    HWND view = OpenByDoubleClick(w);
    REQUIRE(view != nullptr);
    if (row.meanwhile == Meanwhile::Disabled) EnableWindow(had, FALSE);
    if (row.meanwhile == Meanwhile::Hidden) ShowWindow(had, SW_HIDE);
    Type(w, VK_ESCAPE);
    CHECK(!w.全屏视图.IsOpen());
    CHECK(GetFocus() == w.FocusOrder(0));
    if (had != nullptr) {
      EnableWindow(had, TRUE);
      ShowWindow(had, SW_SHOW);
    }
  }
}

namespace {

// A monitor with a taskbar: its work area is the whole monitor less the
// taskbar's strip, at the edge and of the width g_taskbar gives.
RECT g_taskbar;  // insets from the monitor's left, top, right and bottom
BOOL WINAPI MonitorWithATaskbar(HMONITOR monitor, LPMONITORINFO info) {
  if (!GetMonitorInfoA(monitor, info)) return FALSE;
  info->rcWork.left = info->rcMonitor.left + g_taskbar.left;
  info->rcWork.top = info->rcMonitor.top + g_taskbar.top;
  info->rcWork.right = info->rcMonitor.right - g_taskbar.right;
  info->rcWork.bottom = info->rcMonitor.bottom - g_taskbar.bottom;
  return TRUE;
}

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + ", " + std::to_string(r.top) + " - " + std::to_string(r.right) +
         ", " + std::to_string(r.bottom);
}

}  // namespace

// The view covers the whole monitor, the taskbar's strip too, wherever the
// taskbar is; and again after the display changes.
TEST_CASE("ViewCoversTheTaskbarToo") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 50);
  const RECT monitor = MonitorOf(w.hwnd());
  struct Row {
    const char* name;
    RECT taskbar;
  } rows[] = {
      {"at the bottom", {0, 0, 0, 40}},
      {"at the left", {62, 0, 0, 0}},
      {"at the top, two rows high", {0, 80, 0, 0}},
  };
  ViewPlatform platform;
  platform.GetMonitorInfoA = MonitorWithATaskbar;
  for (const Row& row : rows) {
    INFO(row.name);
    g_taskbar = row.taskbar;
    FullScreenView view(w, platform);
    REQUIRE(view.Open());
    Pump(&w, 50);
    RECT covered;
    GetWindowRect(view.hwnd(), &covered);
    INFO("covers " << RectText(covered) << ", the monitor is " << RectText(monitor));
    CHECK(EqualRect(&covered, &monitor));
    SendMessageA(view.hwnd(), WM_DISPLAYCHANGE, 32, MAKELPARAM(monitor.right, monitor.bottom));
    GetWindowRect(view.hwnd(), &covered);
    CHECK(EqualRect(&covered, &monitor));
    view.Close();
    CHECK(!view.IsOpen());
  }
}

// The display made larger while the view is open: the picture on show, a
// JPEG decoded at the eighth that covered the smaller monitor, is decoded
// for the larger one, and the pictures either side are made ready for it.
TEST_CASE("ALargerDisplayWhileTheViewIsOpenGetsThePictureDecodedForIt") {
  TempFolder folder("view-display");
  fixtures::JpegOptions options;
  options.width = 2560;
  options.height = 1440;
  std::vector<PushEntry> entries;
  for (int i = 0; i < 3; ++i) {
    const std::string path = folder / ("wide" + std::to_string(i) + ".jpg");
    CHECK(PutFile(path, fixtures::EncodeJpeg(options, [&](int x, int y, int c) {
                    return static_cast<std::uint8_t>((x / 7 + y / 5 + c * 50 + i * 30) & 0xFF);
                  })));
    entries.push_back(FileEntry(path, 2560, 1440, 43891.0 + i));
  }
  RunningWindow running(entries);
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 50);
  ViewPlatform platform;
  platform.GetMonitorInfoA = MonitorOfTheCase;
  g_monitor = {0, 0, 640, 360};
  FullScreenView view(w, platform);
  REQUIRE(view.Open());
  Pump(&w, 50);
  w.neighbours().WaitIdle();
  REQUIRE(w.图片框1.Shown() != nullptr);
  CHECK_EQ(w.图片框1.Shown()->image.width, 640);  // a quarter covers 640 x 360
  const std::vector<PrepareRequest> before = w.NeighbourRequests();
  REQUIRE_EQ(before.size(), 2u);
  CHECK_EQ(before[0].area, (ShowArea{640, 360, true}));

  g_monitor = {0, 0, 1920, 1080};
  SendMessageA(view.hwnd(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
  Pump(&w, 50);
  w.neighbours().WaitIdle();
  REQUIRE(w.图片框1.Shown() != nullptr);
  CHECK_EQ(w.图片框1.Shown()->image.width, 1920);  // three quarters cover 1920 x 1080
  CHECK_EQ(w.图片框1.CurrentShowArea(), (ShowArea{1920, 1080, true}));
  // Made ready for the larger monitor, and only for it.
  for (const PrepareRequest& request : w.NeighbourRequests()) {
    CAPTURE(request.path);
    std::optional<PreparedPicture> ready = w.neighbours().Take(request);
    REQUIRE(ready.has_value());
    REQUIRE(ready->decoded != nullptr);
    CHECK_EQ(ready->decoded->image.width, 1920);
  }
  CHECK_EQ(w.neighbours().Kept(), 0u);
  view.Close();
}

// The view's copy of the picture at the monitor's size goes with the view:
// once it is closed, the memory the copy took is given back.
TEST_CASE("ClosingTheViewGivesBackItsScreenSizedPicture") {
  TempFolder folder("view-memory");
  const std::string path = folder / "wide.bmp";
  CHECK(PutFile(path, fixtures::SolidColourBmp(320, 180, {200, 120, 40})));
  RunningWindow running({FileEntry(path, 320, 180, 43891.0)});
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 50);
  const RECT monitor = MonitorOf(w.hwnd());
  const RECT placed = PlacePicture(320, 180, monitor.right - monitor.left,
                                   monitor.bottom - monitor.top, PictureFit::Whole);
  const long long pictureBytes = 4LL * (placed.right - placed.left) * (placed.bottom - placed.top);
  auto committed = [] {
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                         sizeof memory);
    return static_cast<long long>(memory.PagefileUsage);
  };
  HWND view = OpenByDoubleClick(w);
  REQUIRE(view != nullptr);
  UpdateWindow(view);
  Pump(&w, 50);
  const long long open = committed();
  PostKey(view, VK_ESCAPE, w);
  REQUIRE(!w.全屏视图.IsOpen());
  Pump(&w, 50);
  const long long closed = committed();
  MESSAGE("closing the view gave back " << (open - closed) << " bytes; the picture took "
                                        << pictureBytes);
  // The rest of the program comes and goes meanwhile by less than a megabyte.
  CHECK(open - closed >= pictureBytes / 2);
}

// The on-screen case and a step, in a process started at 144 DPI.
TEST_CASE("AtOneHundredAndFortyFourDpiTheViewCoversTheMonitorToo") {
  REQUIRE_EQ(SystemDpiOfScreen(), 96);
  std::string output;
  DWORD exitCode = 0;
  SetEnvironmentVariableA("VERANDEL_VIEW_AT_144", "1");
  {
    LogPixelsSetting dpi(144);
    exitCode = RunCaseInNewProcess("ViewChildAt144", output);
  }
  SetEnvironmentVariableA("VERANDEL_VIEW_AT_144", nullptr);
  INFO(output);
  CHECK_EQ(exitCode, DWORD{0});
  const std::size_t checked = output.find("checked at 144 DPI");
  CHECK(checked != std::string::npos);
  if (checked != std::string::npos)
    MESSAGE(output.substr(checked, output.find('\n', checked) - checked));
}

// Run by the case above in a process started at 144 DPI; on its own it has
// nothing to check.
TEST_CASE("ViewChildAt144") {
  if (std::getenv("VERANDEL_VIEW_AT_144") == nullptr) return;
  REQUIRE_EQ(SystemDpiOfScreen(), 144);
  const std::string seen = CheckViewOnScreen();
  {
    RunningWindow running(ThreePictures());
    MainWindow& w = running.window;
    CHECK_EQ(w.dpi(), 144);
    w.Show();
    Pump(&w, 50);
    HWND view = OpenByDoubleClick(w);
    REQUIRE(view != nullptr);
    PostKey(view, VK_LEFT, w);
    PostKey(view, VK_ESCAPE, w);
    CHECK_EQ(g_catalog->cursor(), 2);
    CHECK_EQ(PartText(w.状态条1.hwnd(), 1), "推送日期：" + DateToText(43892.5));
  }
  std::printf("checked at 144 DPI: %s\n", seen.c_str());
  std::fflush(stdout);
}
