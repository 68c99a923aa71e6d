// The full-screen view of the real program: a double-click on the picture
// box opens it over the screen, the keys step in it, and Esc gives the
// window back showing the picture the view showed last.
#include <string>
#include <vector>

#include "tests/e2e/driver.h"
#include "tests/support/doctest.h"

using namespace e2e;

namespace {

// Two 4:3 pictures, oldest first, and what the status bar shows for each
// (the program runs with TZ=UTC).
struct Shot {
  const char* name;
  Rgb left, right;
  FILETIME written;
  const char* date_text;
};
const Shot kOlder{"1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e0f1a2b",
                  {220, 30, 30},
                  {230, 200, 20},
                  UtcFileTime(2024, 3, 1, 6, 5, 0),
                  "推送日期：2024年3月1日6时5分"};
const Shot kNewer{"2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e0f1a2b3c",
                  {30, 60, 200},
                  {30, 160, 60},
                  UtcFileTime(2024, 5, 20, 12, 0, 0),
                  "推送日期：2024年5月20日12时"};

HWND ViewOf(const Program& app) {
  for (HWND hwnd : TopLevelWindows()) {
    if (ClassOf(hwnd) == "VerandelFullScreenView" && IsWindowVisible(hwnd) &&
        OwnerOf(hwnd) == app.main())
      return hwnd;
  }
  return nullptr;
}

// What is wrong with the view's pixels for a 4:3 split picture fitted to the
// screen's height: the halves of the picture, and black bars beside it.
std::string ViewShows(HWND view, const Shot& shot) {
  const Pixels p = CaptureClient(view);
  if (p.width == 0) return "no view";
  const int picture = p.height * 4 / 3;
  const int bar = (p.width - picture) / 2;
  const Rgb black{0, 0, 0};
  struct Point {
    int x, y;
    Rgb want;
  } points[] = {
      {bar / 2, p.height / 2, black},
      {p.width - bar / 2, p.height / 2, black},
      {bar + picture / 4, p.height / 2, shot.left},
      {bar + picture / 4, 2, shot.left},
      {bar + picture * 3 / 4, p.height - 3, shot.right},
  };
  std::string wrong;
  for (const Point& point : points) {
    const Rgb got = p.At(point.x, point.y);
    if (!Near(got, point.want))
      wrong += " (" + std::to_string(point.x) + "," + std::to_string(point.y) + ")=" + Show(got) +
               " want " + Show(point.want);
  }
  return wrong;
}

}  // namespace

TEST_CASE("double_click_shows_the_picture_full_screen_and_esc_gives_the_window_back") {
  Fixture fx("view");
  for (const Shot* s : {&kNewer, &kOlder})
    fx.Add(s->name, SplitBmp(64, 48, s->left, s->right), s->written);
  Program app;
  CHECK(app.Start(Exe(), fx.tmp(), fx.root()));
  if (!app.main()) return;
  SetForegroundWindow(app.main());
  CHECK(WaitFor([&] { return app.Focus() == app.Button("取最近推送"); }, 3000));

  PostMessageA(app.PictureBox(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 30));
  HWND view = nullptr;
  CHECK(WaitFor([&] { return (view = ViewOf(app)) != nullptr; }, 5000));
  if (!view) return;
  RECT covered;
  GetWindowRect(view, &covered);
  CHECK_EQ(covered.left, 0L);
  CHECK_EQ(covered.top, 0L);
  CHECK_EQ(covered.right, static_cast<LONG>(GetSystemMetrics(SM_CXSCREEN)));
  CHECK_EQ(covered.bottom, static_cast<LONG>(GetSystemMetrics(SM_CYSCREEN)));
  std::string wrong;
  WaitFor([&] { return (wrong = ViewShows(view, kNewer)).empty(); }, 5000);
  CHECK_EQ(wrong, std::string());

  // Right wraps from the newest to the oldest, as 取下一次推送 does.
  SetForegroundWindow(view);
  Type({VK_RIGHT});
  WaitFor([&] { return (wrong = ViewShows(view, kOlder)).empty(); }, 5000);
  CHECK_EQ(wrong, std::string());
  Type({VK_ESCAPE});
  CHECK(WaitFor([&] { return !IsWindow(view); }, 5000));
  CHECK(!app.Exited());
  const remote_status::Seen seen = Status(app.StatusBar(), 1, kOlder.date_text);
  CHECK_EQ(seen.seen, seen.want);
  CHECK(WaitFor([&] { return app.Focus() == app.Button("取最近推送"); }, 3000));
  PostMessageA(app.main(), WM_CLOSE, 0, 0);
  CHECK_EQ(app.WaitExit(10000), 0UL);
}
