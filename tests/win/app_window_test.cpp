// MainWindow as the layout gives it: the window, its controls, their order,
// the status bar parts, the picture box's bytes, the keyboard, and the clicks
// through the handlers.
#include "tests/win/app_test_support.h"

#include <psapi.h>

#include "services/date.h"
#include "tests/support/doctest.h"
#include "tests/support/picture_fixtures.h"
#include "tests/win/temp_folder.h"

using namespace app_test;

// Worked example for the placement checks: on a 1920 x 1080 screen, the outer rectangle must start
// at ((1920 - 596) / 2, (1080 - 434) / 2) = (662, 323).
TEST_CASE("WindowHasItsCaptionStylesSizeAndPlace") {
  RunningWindow running(ThreePictures());
  CHECK(running.created);
  HWND hwnd = running.window.hwnd();
  CHECK_EQ(WindowText(hwnd), std::string("Verandel"));
  auto style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  // The caption, system menu and minimize box are required, while the thick frame and maximize box
  // are absent, so the window cannot be resized; it is neither a child nor a popup.
  DWORD wanted = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  CHECK_EQ(style & wanted, wanted);
  CHECK_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CHILD | WS_POPUP), DWORD{0});
  // The system adds the edge of a captioned window; nothing else is asked for.
  CHECK_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE)) & ~DWORD{WS_EX_WINDOWEDGE},
           DWORD{0});
  // The window must be top-level and have no owner.
  CHECK(GetWindow(hwnd, GW_OWNER) == nullptr);

  RECT outer;
  GetWindowRect(hwnd, &outer);
  CHECK_EQ(outer.right - outer.left, 596L);
  CHECK_EQ(outer.bottom - outer.top, 434L);
  CHECK_EQ(outer.left, static_cast<LONG>((GetSystemMetrics(SM_CXSCREEN) - 596) / 2));
  CHECK_EQ(outer.top, static_cast<LONG>((GetSystemMetrics(SM_CYSCREEN) - 434) / 2));

  CHECK(!IsWindowVisible(hwnd));  // still hidden after the created event
  CHECK(SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0) != 0);
  CHECK(SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0) != 0);
  // The window's font is the stock GUI font, and its class background brush is the system
  // button-face brush, so unpainted areas take COLOR_BTNFACE.
  CHECK_EQ(SendMessageA(hwnd, WM_GETFONT, 0, 0),
           reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
  CHECK_EQ(GetClassLongPtrA(hwnd, GCLP_HBRBACKGROUND),
           reinterpret_cast<ULONG_PTR>(GetSysColorBrush(COLOR_BTNFACE)));
}

TEST_CASE("ControlsFollowTheLayoutInTheirZOrder") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  constexpr DWORD kButton = BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE | WS_CHILD |
                            WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;
  struct Row {
    const char* name;
    HWND hwnd;
    const char* className;
    RECT rect;
    const char* text;
    DWORD style;
  };
  // Top of the z-order first, which is also the order of creation.
  const Row rows[] = {
      {"按钮5", w.按钮5.hwnd(), "Button", {488, 336, 568, 368}, "保存图片", kButton},
      {"按钮4", w.按钮4.hwnd(), "Button", {368, 336, 488, 368}, "设置桌面壁纸", kButton},
      {"按钮3", w.按钮3.hwnd(), "Button", {248, 336, 368, 368}, "取下一次推送", kButton},
      {"状态条1",
       w.状态条1.hwnd(),
       "msctls_statusbar32",
       {},
       nullptr,
       WS_CHILD | WS_VISIBLE | CCS_BOTTOM | SBT_TOOLTIPS},
      {"按钮2", w.按钮2.hwnd(), "Button", {128, 336, 248, 368}, "取上一次推送", kButton},
      {"图片框1",
       w.图片框1.hwnd(),
       PictureBox::kClassName,
       {8, 8, 584, 332},
       "",
       WS_CHILD | WS_VISIBLE | WS_BORDER},
      {"按钮1", w.按钮1.hwnd(), "Button", {8, 336, 128, 368}, "取最近推送", kButton},
  };
  // GW_CHILD gives the topmost child and each GW_HWNDNEXT steps one place down, so the rows must
  // match the z-order exactly.
  HWND child = GetWindow(w.hwnd(), GW_CHILD);
  for (const Row& row : rows) {
    INFO(row.name);
    CHECK(child == row.hwnd);
    child = GetWindow(child, GW_HWNDNEXT);
    CHECK_EQ(ClassName(row.hwnd), std::string(row.className));
    auto style = static_cast<DWORD>(GetWindowLongA(row.hwnd, GWL_STYLE));
    // Only the listed bits must be set; the system may add others.
    CHECK_EQ(style & row.style, row.style);
    CHECK_EQ(style & DWORD{WS_DISABLED}, DWORD{0});
    if (row.hwnd == w.状态条1.hwnd()) {
      CHECK_EQ(style & DWORD{SBARS_SIZEGRIP}, DWORD{0});
    } else if (std::string(row.className) == "Button") {
      CHECK_EQ(style & DWORD{BS_TYPEMASK}, DWORD{BS_PUSHBUTTON});  // none is a default button
    }
    // The picture box alone has no font, so WM_GETFONT returns 0 for it.
    CHECK_EQ(SendMessageA(row.hwnd, WM_GETFONT, 0, 0),
             row.hwnd == w.图片框1.hwnd()
                 ? LRESULT{0}
                 : reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
    // The status bar row carries no text because its text lives in its parts, read below.
    if (row.text != nullptr) CHECK_EQ(WindowText(row.hwnd), std::string(row.text));
    // The status bar places itself along the bottom, so its rectangle is checked against the
    // client area after the loop.
    if (row.hwnd == w.状态条1.hwnd()) continue;
    // Worked example of the layout: the first four buttons are 120 wide (8 to 128, 128 to 248, 248
    // to 368, 368 to 488), the last is 80 wide (488 to 568), and all span 336 to 368.
    RECT rect = ChildRect(row.hwnd);
    CHECK_EQ(rect.left, row.rect.left);
    CHECK_EQ(rect.top, row.rect.top);
    CHECK_EQ(rect.right, row.rect.right);
    CHECK_EQ(rect.bottom, row.rect.bottom);
  }
  CHECK(child == nullptr);  // nothing else: the file dialog has no window

  // The status bar is docked along the bottom, the client's full width.
  RECT client, bar = ChildRect(w.状态条1.hwnd());
  GetClientRect(w.hwnd(), &client);
  CHECK_EQ(bar.left, 0L);
  CHECK_EQ(bar.right, client.right);
  CHECK_EQ(bar.bottom, client.bottom);
  int edges[4] = {};
  // SB_GETPARTS fills up to 4 right edges and returns the count, here 2. The first part ends at x
  // = 100, and -1 makes the second part reach the right edge.
  CHECK_EQ(SendMessageA(w.状态条1.hwnd(), SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)),
           LRESULT{2});
  CHECK_EQ(edges[0], 100);
  CHECK_EQ(edges[1], -1);

  // The picture box shows its picture inside a one-pixel border.
  RECT inside;
  GetClientRect(w.图片框1.hwnd(), &inside);
  // Worked example: the box is 584 - 8 = 576 by 332 - 8 = 324 outside, and a one-pixel border on
  // each side leaves 574 by 322.
  CHECK_EQ(inside.right, 574L);
  CHECK_EQ(inside.bottom, 322L);
}

// The created event must fill both status parts and load the newest entry's bytes, leaving the
// cursor on entry 3 of 3, all before Show is called.
TEST_CASE("CreatedEventShowsTheNewestBeforeTheWindowIsSeen") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  CHECK(!IsWindowVisible(w.hwnd()));
  CHECK_EQ(PartText(w.状态条1.hwnd(), 0), std::string("推送总数：3"));
  // Both checks are kept so that DateToText and the literal text agree on the same date value.
  CHECK_EQ(PartText(w.状态条1.hwnd(), 1), "推送日期：" + DateToText(43893.25));
  CHECK_EQ(PartText(w.状态条1.hwnd(), 1), std::string("推送日期：2020年3月3日6时"));
  CHECK(BufferBytes(w.图片框1.GetPicture()) == CorpusBytes(kFlower));
  CHECK_EQ(g_current->path, std::string(kFlower));
  CHECK_EQ(g_catalog->cursor(), 3);
}

TEST_CASE("PlaceholderLeavesTheBoxEmpty") {
  RunningWindow running(PlaceholderOnly());
  MainWindow& w = running.window;
  CHECK_EQ(PartText(w.状态条1.hwnd(), 0), std::string("推送总数：1"));
  // The placeholder's date text has no hour part, unlike the 6 o'clock shown for 43893.25.
  CHECK_EQ(PartText(w.状态条1.hwnd(), 1), std::string("推送日期：1899年12月30日"));
  CHECK(w.图片框1.GetPicture().empty());
  // Stepping keeps showing the one entry.
  SendMessageA(w.按钮2.hwnd(), BM_CLICK, 0, 0);
  SendMessageA(w.按钮3.hwnd(), BM_CLICK, 0, 0);
  CHECK_EQ(g_catalog->cursor(), 1);
  CHECK_EQ(g_current->path, std::string("未搜索到推送"));
}

namespace {

// Returns "(none)" when the value cannot be read as a string of at most 1024 bytes, so the restore
// step can tell it apart from a real setting.
std::string DesktopSetting(const char* name) {
  char value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", name, RRF_RT_REG_SZ, nullptr, value,
                   &size) != ERROR_SUCCESS)
    return "(none)";
  return value;
}

void SetDesktopSetting(const char* name, const std::string& value) {
  // The size counts the terminating null, as REG_SZ data requires.
  RegSetKeyValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", name, REG_SZ, value.c_str(),
                  static_cast<DWORD>(value.size() + 1));
}

// EnumWindows callback: it looks for a visible window of the standard dialog class in this process
// and returns FALSE to stop at the first one found.
BOOL CALLBACK FindOwnDialog(HWND hwnd, LPARAM found) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd) && ClassName(hwnd) == "#32770") {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// The placeholder names no file: setting it as the wallpaper fails quietly,
// with nothing shown and the desktop settings as they were.
TEST_CASE("WallpaperButtonOnThePlaceholderFailsQuietly") {
  const char* names[] = {"Wallpaper", "WallpaperStyle", "TileWallpaper"};
  std::string before[3];
  for (int i = 0; i < 3; ++i) {
    before[i] = DesktopSetting(names[i]);
    // Each value is seeded with a marker, so any write by the click shows even if it wrote the
    // value that was there before.
    SetDesktopSetting(names[i], "untouched");
  }
  {
    RunningWindow running(PlaceholderOnly());
    MainWindow& w = running.window;
    // The click is posted rather than sent, so a modal dialog could not block the test. Pump then
    // runs the loop for 300 ms, giving any dialog time to appear before the search.
    PostMessageA(w.按钮4.hwnd(), BM_CLICK, 0, 0);
    Pump(&w, 300);
    bool dialog = false;
    EnumWindows(FindOwnDialog, reinterpret_cast<LPARAM>(&dialog));
    CHECK(!dialog);
    CHECK(IsWindow(w.hwnd()));
    for (const char* name : names) {
      INFO(name);
      CHECK_EQ(DesktopSetting(name), std::string("untouched"));
    }
  }
  for (int i = 0; i < 3; ++i) {
    // Values read as "(none)" before the test are not written back.
    if (before[i] != "(none)") SetDesktopSetting(names[i], before[i]);
  }
}

namespace {

// The client area of a window as the screen shows it.
std::vector<COLORREF> ScreenPixels(HWND hwnd, int& width, int& height) {
  RECT client;
  GetClientRect(hwnd, &client);
  width = client.right;
  height = client.bottom;
  POINT origin = {0, 0};
  ClientToScreen(hwnd, &origin);
  // The copy is taken from the screen DC at the client's screen origin, so it sees what is
  // actually displayed; the window must be shown and not covered.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  // The bitmap is taken out of the memory DC before GetDIBits, which requires that the bitmap not
  // be selected into a DC.
  SelectObject(memory, old);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height asks for top-down rows, so pixel (x, y) sits at index y * width + x.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<COLORREF> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // Blue, green, red in memory: 0x00RRGGBB read as one number.
  for (COLORREF& p : pixels) p = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  return pixels;
}

// Colours match when every channel is within 12 of the expected value.
bool Near(COLORREF a, COLORREF b) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(GetRValue(a), GetRValue(b)) <= 12 && d(GetGValue(a), GetGValue(b)) <= 12 &&
         d(GetBValue(a), GetBValue(b)) <= 12;
}

}  // namespace

// On the screen: a picture larger than the box is shrunk into it whole, each
// quarter of it in the same quarter of the box; when the next entry shows no
// picture, nothing of the last one is left in the box.
TEST_CASE("PictureOnTheScreenIsShrunkIntoTheBoxAndClearedAfter") {
  TempFolder folder("screen");
  // Both sides exceed the 574 x 322 box, so the picture must shrink. The corner points one pixel
  // in require it to cover the whole client area, scaled 1200 to 574 and 700 to 322.
  const int width = 1200, height = 700;
  const fixtures::Bgr kTopLeft = {40, 30, 220}, kTopRight = {60, 170, 30},
                      kBottomLeft = {200, 60, 30}, kBottomRight = {20, 200, 230};
  std::vector<fixtures::ByteVector> rows;
  for (int y = 0; y < height; ++y) {
    fixtures::ByteVector row;
    for (int x = 0; x < width; ++x) {
      const fixtures::Bgr c = y < height / 2 ? (x < width / 2 ? kTopLeft : kTopRight)
                                             : (x < width / 2 ? kBottomLeft : kBottomRight);
      row.insert(row.end(), {c.blue, c.green, c.red});
    }
    rows.push_back(std::move(row));
  }
  fixtures::BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bits = 24;
  const std::string picture = folder / "large.bmp";
  CHECK(PutFile(picture, fixtures::MakeBmp(layout, rows)));

  PushEntry large;
  large.name = "large.bmp";
  large.path = picture;
  large.width = width;
  large.height = height;
  large.date = 43891.0;
  PushEntry gone = large;
  gone.name = "gone.bmp";
  // No file is ever written at this path. Its date differs from the large entry's, so the status
  // text shows which entry is current.
  gone.path = folder / "gone.bmp";
  gone.date = 43892.0;
  RunningWindow running({large, gone});
  MainWindow& w = running.window;
  // The window is shown because ScreenPixels reads the real screen.
  w.Show();
  HWND box = w.图片框1.hwnd();
  // The top byte is masked off so the value can be compared directly with the pixels ScreenPixels
  // builds.
  const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
  auto rgb = [](fixtures::Bgr c) { return RGB(c.red, c.green, c.blue); };

  // The created event left the cursor on the last entry, gone.bmp, so one step back reaches
  // large.bmp.
  SendMessageA(w.按钮2.hwnd(), BM_CLICK, 0, 0);  // the large picture
  // UpdateWindow paints the box at once, and the pump gives the screen time to show it before it
  // is read.
  UpdateWindow(box);
  Pump(&w, 300);
  int boxWidth = 0, boxHeight = 0;
  std::vector<COLORREF> shown = ScreenPixels(box, boxWidth, boxHeight);
  CHECK_EQ(boxWidth, 574);
  CHECK_EQ(boxHeight, 322);
  struct Point {
    const char* where;
    int x, y;
    COLORREF colour;
  } points[] = {
      {"top left corner", 1, 1, rgb(kTopLeft)},
      {"top left quarter", boxWidth / 4, boxHeight / 4, rgb(kTopLeft)},
      {"top right corner", boxWidth - 2, 1, rgb(kTopRight)},
      {"top right quarter", boxWidth * 3 / 4, boxHeight / 4, rgb(kTopRight)},
      {"bottom left corner", 1, boxHeight - 2, rgb(kBottomLeft)},
      {"bottom left quarter", boxWidth / 4, boxHeight * 3 / 4, rgb(kBottomLeft)},
      {"bottom right corner", boxWidth - 2, boxHeight - 2, rgb(kBottomRight)},
      {"bottom right quarter", boxWidth * 3 / 4, boxHeight * 3 / 4, rgb(kBottomRight)},
  };
  for (const Point& point : points) {
    INFO(point.where);
    const COLORREF got =
        shown[static_cast<std::size_t>(point.y) * static_cast<std::size_t>(boxWidth) +
              static_cast<std::size_t>(point.x)];
    CHECK(Near(got, point.colour));
    // The actual colour is printed to diagnose a mismatch, since the check alone does not show it.
    if (!Near(got, point.colour)) std::printf("  got 0x%06lX\n", got);
  }

  // One step forward from large.bmp reaches the entry whose file does not exist.
  SendMessageA(w.按钮3.hwnd(), BM_CLICK, 0, 0);  // the file that is gone
  UpdateWindow(box);
  Pump(&w, 300);
  std::vector<COLORREF> cleared = ScreenPixels(box, boxWidth, boxHeight);
  std::size_t left = 0;
  // Every pixel must equal the button face; any other pixel is left over from the previous
  // picture.
  for (COLORREF p : cleared) left += p == face ? 0 : 1;
  CHECK_EQ(left, std::size_t{0});
  // The date part still changes even though no picture could be shown.
  CHECK_EQ(PartText(w.状态条1.hwnd(), 1), "推送日期：" + DateToText(43892.0));
}

// The rows run in sequence, each starting from the parts the previous row left. That is why the
// last row expects part 1 to stay empty.
TEST_CASE("SetPartTextIgnoresIndexesOutsideTheParts") {
  RunningWindow running(PlaceholderOnly());
  StatusBar& bar = running.window.状态条1;
  bar.SetPartText(0, "a");
  bar.SetPartText(1, "b");
  struct Row {
    int index;
    const char* text;
    const char* part0;
    const char* part1;
  };
  const Row rows[] = {
      {2, "x", "a", "b"},
      {-1, "x", "a", "b"},
      {100, "x", "a", "b"},
      {1, "", "a", ""},
      {0, "推送总数：7", "推送总数：7", ""},
  };
  for (const Row& row : rows) {
    INFO(("index " + std::to_string(row.index)));
    bar.SetPartText(row.index, row.text);
    CHECK_EQ(PartText(bar.hwnd(), 0), std::string(row.part0));
    CHECK_EQ(PartText(bar.hwnd(), 1), std::string(row.part1));
    // The wrapper's own PartText must read back the same text as the control.
    CHECK_EQ(bar.PartText(0), std::string(row.part0));
    CHECK_EQ(bar.PartText(1), std::string(row.part1));
  }
}

TEST_CASE("PictureBoxGivesBackExactlyItsBytes") {
  RunningWindow running(PlaceholderOnly());
  PictureBox box;
  // A standalone box, child id 999 and 40 x 30, separate from the window's own box.
  CHECK(box.Create(running.window.hwnd(), 999, 0, 0, 40, 30));
  CHECK(box.GetPicture().empty());

  const std::string text = "not a picture, only text\r\n";
  const std::vector<std::uint8_t> textBytes(text.begin(), text.end());
  std::vector<std::uint8_t> flower = CorpusBytes(kFlower);
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Row rows[] = {
      {"text", textBytes}, {"jpeg", flower}, {"empty", {}}, {"text again", textBytes}};
  for (const Row& row : rows) {
    INFO(row.name);
    ByteBuffer given = ByteBuffer::FromBytes(row.bytes);
    box.SetPicture(given);
    given = ByteBuffer();  // the box keeps its own copy
    // SW_SHOWNA shows the box without activating it, so painting runs on bytes that are not a
    // picture; the stored bytes must still come back unchanged.
    ShowWindow(box.hwnd(), SW_SHOWNA);
    UpdateWindow(box.hwnd());
    CHECK(BufferBytes(box.GetPicture()) == row.bytes);
    CHECK(!box.IsAnimating());
  }
}

TEST_CASE("ButtonsStepThroughTheCatalogue") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  struct Row {
    HWND button;
    const char* path;
    DateValue date;
    int cursor;
  };
  // Worked example from cursor 3: 按钮2 goes to 2, then 1, then wraps to 3; 按钮3 wraps from 3 to 1,
  // then goes to 2; 按钮1 jumps to the newest, 3.
  const Row rows[] = {
      {w.按钮2.hwnd(), kAnimated, 43892.5, 2}, {w.按钮2.hwnd(), kPng, 43891.0, 1},
      {w.按钮2.hwnd(), kFlower, 43893.25, 3},  {w.按钮3.hwnd(), kPng, 43891.0, 1},
      {w.按钮3.hwnd(), kAnimated, 43892.5, 2}, {w.按钮1.hwnd(), kFlower, 43893.25, 3},
  };
  int step = 0;
  for (const Row& row : rows) {
    const std::string context = "click " + std::to_string(++step);
    INFO(context);
    SendMessageA(row.button, BM_CLICK, 0, 0);
    CHECK_EQ(g_catalog->cursor(), row.cursor);
    CHECK_EQ(g_current->path, std::string(row.path));
    CHECK(BufferBytes(w.图片框1.GetPicture()) == CorpusBytes(row.path));
    CHECK_EQ(PartText(w.状态条1.hwnd(), 1), "推送日期：" + DateToText(row.date));
    CHECK_EQ(PartText(w.状态条1.hwnd(), 0), std::string("推送总数：3"));  // set once
  }
}

TEST_CASE("AnimatedGifPlaysOnTheGuiThread") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  SendMessageA(w.按钮2.hwnd(), BM_CLICK, 0, 0);  // chi.gif, 31 frames
  CHECK(w.图片框1.IsAnimating());
  std::size_t before = w.图片框1.FramesShown();
  Pump(&w, 600);
  // Frames only advance while the message loop is pumped, so 600 ms must show more than two new
  // frames.
  CHECK(w.图片框1.FramesShown() > before + 2);
  // One step back from entry 2 is the PNG at entry 1.
  SendMessageA(w.按钮2.hwnd(), BM_CLICK, 0, 0);  // a PNG stops the player
  CHECK(!w.图片框1.IsAnimating());
  std::size_t stopped = w.图片框1.FramesShown();
  Pump(&w, 200);
  CHECK_EQ(w.图片框1.FramesShown(), stopped);

  // A GIF of a single image is a still picture.
  ByteBuffer still =
      ByteBuffer::FromBytes(CorpusBytes("..\\shared\\corpora\\gif\\pillow\\hopper.gif"));
  w.图片框1.SetPicture(still);
  CHECK(!w.图片框1.IsAnimating());
}

TEST_CASE("KeyboardMovesTheFocusAndEscCloses") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 50);
  CHECK(GetFocus() == w.按钮1.hwnd());

  BYTE keys[256] = {};
  // The keyboard state is set so the handler sees Shift and Ctrl as held, then cleared so later
  // rows and tests start with no modifiers down.
  auto press = [&](WPARAM key, bool shift, bool control) {
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = control ? 0x80 : 0;
    keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    MSG message = {};
    message.hwnd = GetFocus();
    message.message = WM_KEYDOWN;
    message.wParam = key;
    bool handled = w.PreTranslateMessage(message);
    keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    return handled;
  };
  struct Row {
    const char* name;
    int from;
    WPARAM key;
    bool shift, control;
    bool handled;
    int to;
  };
  // Focus indexes run 0 to 4 and wrap at both ends. Handled keys are swallowed, including Enter
  // and F1, while Ctrl+Tab and modified Esc are passed on.
  const Row rows[] = {
      {"Tab", 0, VK_TAB, false, false, true, 1},
      {"Tab wraps", 4, VK_TAB, false, false, true, 0},
      {"Shift+Tab", 2, VK_TAB, true, false, true, 1},
      {"Shift+Tab wraps", 0, VK_TAB, true, false, true, 4},
      {"Ctrl+Tab is not ours", 1, VK_TAB, false, true, false, 1},
      {"Enter does nothing", 3, VK_RETURN, false, false, true, 3},
      {"F1 does nothing", 3, VK_F1, false, false, true, 3},
      {"Shift+Esc is not ours", 2, VK_ESCAPE, true, false, false, 2},
      {"Ctrl+Esc is not ours", 2, VK_ESCAPE, false, true, false, 2},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    SetFocus(w.FocusOrder(row.from));
    int cursor = g_catalog->cursor();
    CHECK_EQ(press(row.key, row.shift, row.control), row.handled);
    CHECK(GetFocus() == w.FocusOrder(row.to));
    CHECK_EQ(g_catalog->cursor(), cursor);  // no key clicked a button
    CHECK(IsWindow(w.hwnd()));
  }
  SetFocus(w.按钮3.hwnd());
  // A plain Esc destroys the window, leaving its handle either invalid or reset to null.
  CHECK(press(VK_ESCAPE, false, false));
  CHECK((!IsWindow(w.hwnd()) || w.hwnd() == nullptr));
}

namespace {

// Keys through the system's input queue, as typed, then handled by the loop.
void Type(MainWindow& window, WORD key, bool shift = false) {
  std::vector<INPUT> inputs;
  auto add = [&](WORD vk, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  if (shift) add(VK_SHIFT, false);
  add(key, false);
  add(key, true);
  if (shift) add(VK_SHIFT, true);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  Pump(&window, 100);
}

}  // namespace

TEST_CASE("TypedKeysMoveTheFocusPressButtonsAndClose") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  Pump(&w, 100);
  CHECK(GetFocus() == w.按钮1.hwnd());
  Type(w, VK_TAB);
  Type(w, VK_TAB);
  CHECK(GetFocus() == w.按钮3.hwnd());
  // Next from the newest, entry 3, wraps to entry 1.
  Type(w, VK_SPACE);  // 按钮3: from the newest, wrapping to the oldest
  CHECK_EQ(g_catalog->cursor(), 1);
  Type(w, VK_TAB, true);
  CHECK(GetFocus() == w.按钮2.hwnd());
  Type(w, VK_RETURN);  // no default button: nothing is pressed
  CHECK_EQ(g_catalog->cursor(), 1);
  // Shift+Esc must not close the window; only the plain Esc after it does.
  Type(w, VK_ESCAPE, true);
  CHECK(w.hwnd() != nullptr);
  Type(w, VK_ESCAPE);
  CHECK(w.hwnd() == nullptr);
}

TEST_CASE("TwoHundredClicksLeaveGdiObjectsAndMemoryAsTheyWere") {
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  w.Show();
  const HWND buttons[] = {w.按钮1.hwnd(), w.按钮2.hwnd(), w.按钮3.hwnd(), w.按钮2.hwnd(),
                          w.按钮4.hwnd()};
  auto clicks = [&](int count) {
    for (int i = 0; i < count; ++i) {
      // The five handles cycle with i % 5, so each round of 200 clicks presses every listed button
      // in the same order.
      SendMessageA(buttons[i % 5], BM_CLICK, 0, 0);
      UpdateWindow(w.图片框1.hwnd());  // every picture is drawn
      Pump(&w);
    }
  };
  // A first round brings the heap and the system's caches to their steady
  // size; the second must not add to it. Counting the GDI slots fills the
  // handle table once, which grows the heap: it comes before the first
  // memory reading and after the last.
  clicks(200);
  std::size_t slotsBefore = FreeGdiSlots();
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                       sizeof memory);
  SIZE_T committedBefore = memory.PagefileUsage;
  SIZE_T workingSetBefore = memory.WorkingSetSize;

  DWORD started = GetTickCount();
  clicks(200);
  DWORD elapsed = GetTickCount() - started;

  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                       sizeof memory);
  std::size_t slotsAfter = FreeGdiSlots();
  // More than 1000 free slots shows the count measured something, so the equality check below is
  // meaningful.
  CHECK(slotsBefore > 1000);
  CHECK_EQ(slotsAfter, slotsBefore);
  // 200 pictures of up to 480 x 360 went through: a leak of one of them per
  // click would be tens of megabytes.
  auto growth = [](SIZE_T after, SIZE_T before) {
    return static_cast<long long>(after) - static_cast<long long>(before);
  };
  long long committedGrown = growth(memory.PagefileUsage, committedBefore);
  long long workingSetGrown = growth(memory.WorkingSetSize, workingSetBefore);
  std::printf("  200 clicks with their paints in %lu ms\n", static_cast<unsigned long>(elapsed));
  std::printf("  GDI slots %zu -> %zu; committed bytes %+lld, working set %+lld (of %zu)\n",
              slotsBefore, slotsAfter, committedGrown, workingSetGrown,
              static_cast<std::size_t>(memory.WorkingSetSize));
  CHECK(committedGrown < 2 * 1024 * 1024);
  CHECK(workingSetGrown < 2 * 1024 * 1024);
}
