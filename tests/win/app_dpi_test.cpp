// The window at the display's own resolution: the layout, the fonts and the
// icons at a DPI other than 96, after WM_DPICHANGED and in a process started
// at 144 DPI; and the picture drawn into the box's real pixels.
//
// Wine takes the system DPI of a process, once, from LogPixels under
// HKCU\Control Panel\Desktop when it starts. The 144-DPI case sets that value,
// starts this executable again to run DpiChildAt144 there, and puts the value
// back before it ends; ctest runs it alone (RUN_SERIAL), so no other test
// starts while the value is set.
#include "tests/win/app_test_support.h"

#include <cstdio>
#include <cstdlib>

#include "tests/support/doctest.h"
#include "tests/support/picture_fixtures.h"
#include "tests/win/dpi_process.h"

using namespace app_test;

namespace {

struct Expected {
  int dpi;
  SIZE outer;
  RECT pictureBox;
  RECT buttons[5];  // 按钮1 … 按钮5
  int partEdge;     // the right edge of status bar part 0
};

// The layout's figures at 100 %, 125 %, 150 % and 200 %, in the window's
// pixels.
const Expected kExpected[] = {
    {96,
     {596, 434},
     {8, 8, 584, 332},
     {{8, 336, 128, 368},
      {128, 336, 248, 368},
      {248, 336, 368, 368},
      {368, 336, 488, 368},
      {488, 336, 568, 368}},
     100},
    {120,
     {745, 543},
     {10, 10, 730, 415},
     {{10, 420, 160, 460},
      {160, 420, 310, 460},
      {310, 420, 460, 460},
      {460, 420, 610, 460},
      {610, 420, 710, 460}},
     125},
    {144,
     {894, 651},
     {12, 12, 876, 498},
     {{12, 504, 192, 552},
      {192, 504, 372, 552},
      {372, 504, 552, 552},
      {552, 504, 732, 552},
      {732, 504, 852, 552}},
     150},
    {192,
     {1192, 868},
     {16, 16, 1168, 664},
     {{16, 672, 256, 736},
      {256, 672, 496, 736},
      {496, 672, 736, 736},
      {736, 672, 976, 736},
      {976, 672, 1136, 736}},
     200},
};

const Expected& ExpectedAt(int dpi) {
  for (const Expected& row : kExpected) {
    if (row.dpi == dpi) return row;
  }
  FAIL("no expected layout for " << dpi);
  return kExpected[0];
}

int SystemDpiOfScreen() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

int MetricForDpi(int index, int dpi) {
  using Function = int(WINAPI*)(int, UINT);
  auto forDpi = reinterpret_cast<Function>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "GetSystemMetricsForDpi")));
  return forDpi != nullptr ? forDpi(index, static_cast<UINT>(dpi)) : GetSystemMetrics(index);
}

LOGFONTA FontOf(HWND hwnd) {
  LOGFONTA face = {};
  auto font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
  if (font != nullptr) GetObjectA(font, sizeof face, &face);
  return face;
}

int IconWidth(HWND hwnd, WPARAM which) {
  auto icon = reinterpret_cast<HICON>(SendMessageA(hwnd, WM_GETICON, which, 0));
  ICONINFO info = {};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap = {};
  GetObjectA(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

void CheckRect(const char* what, RECT got, RECT wanted) {
  INFO(what);
  CHECK_EQ(got.left, wanted.left);
  CHECK_EQ(got.top, wanted.top);
  CHECK_EQ(got.right, wanted.right);
  CHECK_EQ(got.bottom, wanted.bottom);
}

// Everything the layout sets, at the DPI of `wanted`, with the outer
// rectangle's top left corner at `at`.
void CheckLayout(MainWindow& w, const Expected& wanted, POINT at) {
  INFO("at " << wanted.dpi << " DPI");
  CHECK_EQ(w.dpi(), wanted.dpi);
  RECT outer;
  GetWindowRect(w.hwnd(), &outer);
  CheckRect("outer rectangle", outer, {at.x, at.y, at.x + wanted.outer.cx, at.y + wanted.outer.cy});
  CheckRect("图片框1", ChildRect(w.图片框1.hwnd()), wanted.pictureBox);
  RECT inside;
  GetClientRect(w.图片框1.hwnd(), &inside);
  CHECK_EQ(inside.right, wanted.pictureBox.right - wanted.pictureBox.left - 2);
  CHECK_EQ(inside.bottom, wanted.pictureBox.bottom - wanted.pictureBox.top - 2);
  const HWND buttons[] = {w.按钮1.hwnd(), w.按钮2.hwnd(), w.按钮3.hwnd(), w.按钮4.hwnd(),
                          w.按钮5.hwnd()};
  const char* names[] = {"按钮1", "按钮2", "按钮3", "按钮4", "按钮5"};
  for (int i = 0; i < 5; ++i) CheckRect(names[i], ChildRect(buttons[i]), wanted.buttons[i]);

  // The bar docks along the bottom at the client's width; its parts scale.
  RECT client, bar = ChildRect(w.状态条1.hwnd());
  GetClientRect(w.hwnd(), &client);
  CHECK_EQ(bar.left, 0L);
  CHECK_EQ(bar.right, client.right);
  CHECK_EQ(bar.bottom, client.bottom);
  int edges[4] = {};
  CHECK_EQ(SendMessageA(w.状态条1.hwnd(), SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)),
           LRESULT{2});
  CHECK_EQ(edges[0], wanted.partEdge);
  CHECK_EQ(edges[1], -1);

  // The buttons and the bar share one font: DEFAULT_GUI_FONT's face, at its
  // size for the system's DPI scaled to the window's.
  HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTA base = {};
  GetObjectA(stock, sizeof base, &base);
  const LRESULT font = SendMessageA(w.按钮1.hwnd(), WM_GETFONT, 0, 0);
  if (wanted.dpi == SystemDpiOfScreen()) CHECK_EQ(font, reinterpret_cast<LRESULT>(stock));
  for (HWND control : {w.按钮1.hwnd(), w.按钮5.hwnd(), w.状态条1.hwnd(), w.hwnd()}) {
    CHECK_EQ(SendMessageA(control, WM_GETFONT, 0, 0), font);
  }
  const LOGFONTA face = FontOf(w.按钮1.hwnd());
  CHECK_EQ(std::string(face.lfFaceName), std::string(base.lfFaceName));
  CHECK_EQ(face.lfHeight, MulDiv(base.lfHeight, wanted.dpi, SystemDpiOfScreen()));

  // At 100 % the icon file's own rule makes both icons from its last, 16-pixel
  // image (no entry has a colour count); at other scales each icon has the
  // size the system asks for.
  const bool atBase = wanted.dpi == 96;
  CHECK_EQ(IconWidth(w.hwnd(), ICON_BIG), atBase ? 16 : MetricForDpi(SM_CXICON, wanted.dpi));
  CHECK_EQ(IconWidth(w.hwnd(), ICON_SMALL), atBase ? 16 : MetricForDpi(SM_CXSMICON, wanted.dpi));
}

// 1920 x 1080 in black and white columns three pixels wide: 640 stripes,
// more than the box's 574 columns at 96 DPI can show apart, fewer than its
// 862 at 144 DPI. (Stripes of one pixel only beat with the stretch's sampling
// at both sizes.)
constexpr int kStripes = 640;
std::vector<std::uint8_t> FineStripes() {
  const int width = 1920, height = 1080;
  fixtures::ByteVector row;
  for (int x = 0; x < width; ++x) {
    const std::uint8_t v = (x / 3) % 2 == 0 ? 0 : 255;
    row.insert(row.end(), {v, v, v});
  }
  fixtures::BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bits = 24;
  return fixtures::MakeBmp(layout, std::vector<fixtures::ByteVector>(height, row));
}

// How many dark and light runs the middle row of the box shows on the screen.
int StripesOnScreen(HWND box) {
  RECT client;
  GetClientRect(box, &client);
  const int width = client.right;
  POINT origin = {0, client.bottom / 2};
  ClientToScreen(box, &origin);
  HDC screen = GetDC(nullptr);
  std::vector<COLORREF> row(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    row[static_cast<std::size_t>(x)] = GetPixel(screen, origin.x + x, origin.y);
  }
  ReleaseDC(nullptr, screen);
  int runs = 0;
  int last = -1;
  for (COLORREF p : row) {
    const int dark = GetGValue(p) < 128 ? 1 : 0;
    if (dark != last) ++runs;
    last = dark;
  }
  return runs;
}

// The stripes picture shown in a visible window; the number of runs.
int ShowStripes(MainWindow& w) {
  std::vector<std::uint8_t> stripes = FineStripes();
  w.图片框1.SetPicture(ByteBuffer::FromBytes(stripes));
  w.Show();
  UpdateWindow(w.hwnd());
  Pump(&w, 300);
  return StripesOnScreen(w.图片框1.hwnd());
}

}  // namespace

// Moved to a display of another scale: the window goes where the system
// suggests at the layout's size for the new DPI, with the controls, font and
// icons for it; the picture, the status texts and the focus stay. Back at 96
// DPI everything is as it was, DEFAULT_GUI_FONT itself included, and the fonts
// and icons of the round trips are all freed.
TEST_CASE("DpiChangeLaysTheWindowOutAgainAndKeepsWhatItShows") {
  REQUIRE_EQ(SystemDpiOfScreen(), 96);
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 100);
  SetFocus(w.按钮3.hwnd());
  const std::vector<std::uint8_t> picture = BufferBytes(w.图片框1.GetPicture());
  const std::string texts[] = {PartText(w.状态条1.hwnd(), 0), PartText(w.状态条1.hwnd(), 1)};
  RECT first;
  GetWindowRect(w.hwnd(), &first);
  CheckLayout(w, ExpectedAt(96), {first.left, first.top});

  auto change = [&](int dpi, POINT at) {
    const Expected& wanted = ExpectedAt(dpi);
    // The system suggests the rectangle; a window keeps to its layout's size.
    RECT suggested = {at.x, at.y, at.x + wanted.outer.cx + 3, at.y + wanted.outer.cy - 2};
    SendMessageA(w.hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    Pump(&w, 50);
  };
  for (int dpi : {144, 120, 96}) {
    const POINT at = {40 + dpi, 30};
    change(dpi, at);
    CheckLayout(w, ExpectedAt(dpi), at);
    INFO("after the change to " << dpi);
    CHECK(IsWindowVisible(w.hwnd()));
    CHECK(BufferBytes(w.图片框1.GetPicture()) == picture);
    CHECK_EQ(PartText(w.状态条1.hwnd(), 0), texts[0]);
    CHECK_EQ(PartText(w.状态条1.hwnd(), 1), texts[1]);
    CHECK(GetFocus() == w.按钮3.hwnd());
  }

  const std::size_t before = FreeGdiSlots();
  for (int i = 0; i < 20; ++i) {
    change(144, {100, 50});
    change(96, {100, 50});
  }
  CHECK_EQ(FreeGdiSlots(), before);
}

// The same stripes at 144 DPI land on half as many pixels again as at 96, so
// the box shows every one of them apart: the picture is drawn into the box's
// real pixels, not drawn at 96 DPI and enlarged.
TEST_CASE("AtOneHundredAndFortyFourDpiTheWindowIsLaidOutAndDrawnForIt") {
  REQUIRE_EQ(SystemDpiOfScreen(), 96);
  int runsAt96 = 0;
  {
    RunningWindow running(PlaceholderOnly());
    runsAt96 = ShowStripes(running.window);
  }
  CHECK(runsAt96 > 20);
  CHECK(runsAt96 < kStripes);
  SetEnvironmentVariableA("VERANDEL_RUNS_AT_96", std::to_string(runsAt96).c_str());
  // The height of the font the system makes for 96 DPI, for the window the
  // other process moves to a 96-DPI display.
  LOGFONTA stockAt96 = {};
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof stockAt96, &stockAt96);
  SetEnvironmentVariableA("VERANDEL_FONT_HEIGHT_AT_96", std::to_string(stockAt96.lfHeight).c_str());
  std::string output;
  DWORD exitCode = 0;
  {
    LogPixelsSetting dpi(144);
    exitCode = RunCaseInNewProcess("DpiChildAt144", output);
  }
  SetEnvironmentVariableA("VERANDEL_RUNS_AT_96", nullptr);
  SetEnvironmentVariableA("VERANDEL_FONT_HEIGHT_AT_96", nullptr);
  INFO(output);
  CHECK_EQ(exitCode, DWORD{0});
  const std::size_t checked = output.find("checked at 144 DPI");
  CHECK(checked != std::string::npos);
  if (checked != std::string::npos)
    MESSAGE(output.substr(checked, output.find('\n', checked) - checked));
  // Put back: the next process starts at 96 DPI again.
  DWORD value = 0, size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", RRF_RT_REG_DWORD,
                   nullptr, &value, &size) == ERROR_SUCCESS) {
    CHECK_EQ(value, DWORD{96});
  }
}

// Run by the case above in a process started at 144 DPI; on its own it has
// nothing to check.
TEST_CASE("DpiChildAt144") {
  const char* runs = std::getenv("VERANDEL_RUNS_AT_96");
  if (runs == nullptr) return;
  REQUIRE_EQ(SystemDpiOfScreen(), 144);
  RunningWindow running(PlaceholderOnly());
  MainWindow& w = running.window;
  REQUIRE(running.created);
  const Expected& wanted = ExpectedAt(144);
  CheckLayout(w, wanted,
              {(GetSystemMetrics(SM_CXSCREEN) - wanted.outer.cx) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - wanted.outer.cy) / 2});
  CHECK_EQ(PartText(w.状态条1.hwnd(), 0), std::string("推送总数：1"));
  const int runsAt144 = ShowStripes(w);
  const int runsAt96 = std::atoi(runs);
  INFO("runs at 96 DPI: " << runsAt96 << ", at 144 DPI: " << runsAt144);
  CHECK_EQ(runsAt144, kStripes);
  CHECK(runsAt144 > runsAt96);

  // Moved to a display at 100 % and to one at 200 %: the layout for that DPI,
  // and the font scaled from the one made for the system's 144, so that at
  // 96 it is the size the system makes for 96.
  const char* fontAt96 = std::getenv("VERANDEL_FONT_HEIGHT_AT_96");
  const int heightAt96 = fontAt96 != nullptr ? std::atoi(fontAt96) : 0;
  CHECK(heightAt96 < 0);
  HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const int stockHeight = FontOf(w.按钮1.hwnd()).lfHeight;
  int heights[2] = {};
  for (int dpi : {96, 192, 144}) {
    const Expected& moved = ExpectedAt(dpi);
    const POINT at = {60, 40};
    RECT suggested = {at.x, at.y, at.x + moved.outer.cx, at.y + moved.outer.cy};
    SendMessageA(w.hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    Pump(&w, 50);
    CheckLayout(w, moved, at);
    INFO("moved to " << dpi << " DPI");
    const LRESULT font = SendMessageA(w.按钮1.hwnd(), WM_GETFONT, 0, 0);
    CHECK_EQ(font == reinterpret_cast<LRESULT>(stock), dpi == 144);
    const int height = FontOf(w.按钮1.hwnd()).lfHeight;
    if (dpi == 96) CHECK_EQ(height, heightAt96);
    if (dpi == 192) CHECK_EQ(height, 2 * heightAt96);
    if (dpi == 144) CHECK_EQ(height, stockHeight);
    if (dpi != 144) heights[dpi == 96 ? 0 : 1] = height;
  }
  std::printf(
      "checked at 144 DPI: %d runs of stripes, %d at 96 DPI; font height %d, moved to 96 "
      "DPI %d, to 192 DPI %d\n",
      runsAt144, runsAt96, stockHeight, heights[0], heights[1]);
  std::fflush(stdout);
}
