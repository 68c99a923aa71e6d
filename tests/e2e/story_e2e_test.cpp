// The pictures' stories in the real program, read from the lock screen's
// files in the prefix's own local application-data folder: the tooltip over
// the picture, the caption of the full-screen view and its I, kept from one
// start to the next, and a prompt end while the stories are being read.
#include <string>
#include <vector>

#include "tests/e2e/driver.h"
#include "tests/support/doctest.h"
#include "tests/win/saved_settings.h"
#include "tests/win/story_folders.h"

using namespace e2e;

namespace {

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

const Rgb kColour{40, 90, 160};

// A visible tooltip of the program's.
bool TipVisible(const Program& app) {
  DWORD program = 0;
  GetWindowThreadProcessId(app.main(), &program);
  for (HWND hwnd : TopLevelWindows()) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == program && ClassOf(hwnd) == "tooltips_class32" && IsWindowVisible(hwnd)) return true;
  }
  return false;
}

// The pointer over the picture until its tooltip shows, or ms pass; the
// pointer then leaves the window.
bool TipShowsOnHover(const Program& app, DWORD ms) {
  RECT box;
  GetWindowRect(app.PictureBox(), &box);
  const ULONGLONG end = GetTickCount64() + ms;
  bool shown = false;
  while (!shown && GetTickCount64() < end) {
    SetCursorPos(0, 0);
    Sleep(50);
    SetCursorPos((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    shown = WaitFor([&] { return TipVisible(app); }, 1500);
  }
  SetCursorPos(0, 0);
  Sleep(100);
  return shown;
}

HWND OpenView(const Program& app) {
  PostMessageA(app.PictureBox(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 20));
  HWND view = nullptr;
  WaitFor(
      [&] {
        for (HWND hwnd : TopLevelWindows())
          if (ClassOf(hwnd) == "VerandelFullScreenView" && IsWindowVisible(hwnd) &&
              OwnerOf(hwnd) == app.main())
            view = hwnd;
        return view != nullptr;
      },
      5000);
  Sleep(800);
  return view;
}

// White letters over the picture: in the bottom sixth of the view, and
// anywhere above it.
struct Letters {
  int below = 0, above = 0;
};

Letters LettersOver(HWND view) {
  const Pixels p = CaptureClient(view);
  Letters letters;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const Rgb c = p.At(x, y);
      if (c.r < 235 || c.g < 235 || c.b < 235) continue;
      (y >= p.height - p.height / 6 ? letters.below : letters.above) += 1;
    }
  return letters;
}

DWORD StoredShowStory() {
  DWORD value = 99, size = sizeof value;
  RegGetValueA(HKEY_CURRENT_USER, "Software\\Verandel", "ShowStory", RRF_RT_REG_DWORD, nullptr,
               &value, &size);
  return value;
}

void PressInView(HWND view, WPARAM key) {
  PostMessageA(view, WM_KEYDOWN, key, 1);
  PostMessageA(view, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  Sleep(600);
}

}  // namespace

TEST_CASE("TooltipAndCaptionFromTheLockScreenFilesAndIKeptFromStartToStart") {
  const SavedSettings saved("ShowStory");
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Verandel");
  StoryFolders folders;
  const Bytes picture = SplitBmp(640, 360, kColour, kColour);
  folders.AddPicture("untold", picture, 1);
  const std::string told = folders.AddPicture("told", SplitBmp(640, 360, kColour, kColour), 2);
  folders.AddStory(
      "0123456789", told,
      {U8(u8"冰岛斯奈山半岛的教堂"), U8(u8"一座小教堂。"), U8(u8"© Jane Doe/Getty Images")});

  {
    Program app;
    REQUIRE(app.Start(Exe(), folders.temp(), folders.temp()));
    CHECK(TipShowsOnHover(app, 15000));
    PostMessageA(app.Button("取上一次推送"), BM_CLICK, 0, 0);
    Sleep(300);
    CHECK_FALSE(TipShowsOnHover(app, 2500));
    PostMessageA(app.Button("取最近推送"), BM_CLICK, 0, 0);
    Sleep(300);

    HWND view = OpenView(app);
    REQUIRE(view != nullptr);
    const Letters shown = LettersOver(view);
    CHECK(shown.below > 100);
    CHECK_EQ(shown.above, 0);
    PressInView(view, 'I');
    CHECK_EQ(LettersOver(view).below, 0);
    CHECK_EQ(StoredShowStory(), 0UL);
    PressInView(view, VK_ESCAPE);
    PostMessageA(app.main(), WM_CLOSE, 0, 0);
    CHECK_EQ(app.WaitExit(10000), 0UL);
  }
  {
    // The next start keeps the story hidden until I shows it again.
    Program app;
    REQUIRE(app.Start(Exe(), folders.temp(), folders.temp()));
    CHECK(TipShowsOnHover(app, 15000));  // the stories are in
    HWND view = OpenView(app);
    REQUIRE(view != nullptr);
    CHECK_EQ(LettersOver(view).below, 0);
    PressInView(view, 'I');
    CHECK(LettersOver(view).below > 100);
    CHECK_EQ(StoredShowStory(), 1UL);
    PressInView(view, VK_ESCAPE);
    PostMessageA(app.main(), WM_CLOSE, 0, 0);
    CHECK_EQ(app.WaitExit(10000), 0UL);
  }
}

// Closed as soon as its window shows, while the worker reads sixty story
// files, the program ends at once and cleanly.
TEST_CASE("EndsAtOnceWhileTheStoriesAreRead") {
  StoryFolders folders;
  const Bytes picture = SplitBmp(64, 36, kColour, kColour);
  for (int i = 0; i < 60; ++i) {
    const std::string path = folders.AddPicture("p" + std::to_string(i), picture, 1 + i % 28);
    folders.AddStory("f" + std::to_string(i), path,
                     {"Title " + std::to_string(i), std::string(3000, 'd'), "Credit"});
  }
  for (int round = 0; round < 3; ++round) {
    INFO("round " << round);
    Program app;
    REQUIRE(app.Start(Exe(), folders.temp(), folders.temp()));
    const ULONGLONG closed = GetTickCount64();
    PostMessageA(app.main(), WM_CLOSE, 0, 0);
    CHECK_EQ(app.WaitExit(10000), 0UL);
    CHECK(GetTickCount64() - closed < 5000);
  }
}
