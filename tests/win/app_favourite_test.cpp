// Favourites in the window: marking keeps the picture in the kept folder at
// once and puts ★ before its title (or its date) in the tooltip and the
// view's caption; the list lives with the user's settings, so a new window
// knows it, by the picture's bytes wherever they are; unmarking leaves the
// kept copy.
#include "tests/win/app_test_support.h"

#include <string>
#include <vector>

#include "app/favourite_story.h"
#include "catalog/favourites.h"
#include "services/settings.h"
#include "services/settings_seam.h"
#include "services/text_convert.h"
#include "tests/support/doctest.h"
#include "tests/win/saved_settings.h"
#include "tests/win/temp_folder.h"

using namespace app_test;

namespace {

const std::string kStar = "\xE2\x98\x85 ";
// UTF-8, as Windows writes the stories: a title code page 936 cannot spell.
const std::string kThingvellir = "\xC3\x9Eingvellir";

// The files of the folder that hold exactly these bytes.
int CopiesIn(const std::string& folder, const std::vector<std::uint8_t>& bytes) {
  int copies = 0;
  for (const std::string& name : TempFolder::NamesIn(folder)) {
    if (FileBytes(folder + "\\" + name) == bytes) ++copies;
  }
  return copies;
}

std::string TipText(const MainWindow& w) {
  return Utf8FromWide(w.story_tip().text()).value_or("(not UTF-8)");
}

}  // namespace

TEST_CASE("MarkingKeepsThePictureAndShowsTheStar") {
  const SavedSettings savedFolder(kKeepFolderValue);
  const SavedSettings savedFavourites(kFavouritesValue);
  TempFolder kept("favourites");
  REQUIRE(WriteKeepFolder(kept.path(), nullptr));
  RegDeleteKeyValueA(HKEY_CURRENT_USER, kSettingsKey, kFavouritesValue);
  const std::vector<std::uint8_t> flower = CorpusBytes(kFlower);

  {
    RunningWindow running(ThreePictures());
    MainWindow& w = running.window;
    REQUIRE(running.created);
    CHECK_EQ(g_current->name, std::string("flower.jpg"));  // the newest
    CHECK_FALSE(w.shown_favourite());
    CHECK(TipText(w).empty());  // Windows tells nothing of it

    w.OnFavouriteChosen();
    CHECK(w.shown_favourite());
    // Kept at once, as 保存全部图片… keeps it.
    CHECK_EQ(CopiesIn(kept.path(), flower), 1);
    CHECK_EQ(FavouritesFromBytes(ReadFavourites()).size(), 1u);
    // No title: the star goes before the date, in the tooltip and the view.
    const std::string starred = kStar + *Utf8FromWide(WideFromText(DateToText(g_current->date)));
    CHECK_EQ(TipText(w), starred);
    REQUIRE(g_current->story != nullptr);
    CHECK_EQ(g_current->story->title, starred);

    // Another picture is no favourite; back on this one, the star is back.
    w.OnPreviousClicked();
    CHECK_FALSE(w.shown_favourite());
    CHECK(TipText(w).empty());
    w.OnLatestClicked();
    CHECK(w.shown_favourite());
    CHECK_EQ(TipText(w), starred);
  }

  // The list outlives the window and knows the picture by its bytes: here
  // its kept copy, in another place, is the one on show.
  {
    PushEntry copy = Entry(kFlower, 43893.25);
    copy.path = kept.path() + "\\" + TempFolder::NamesIn(kept.path()).front();
    copy.name = copy.path.substr(copy.path.rfind('\\') + 1);
    RunningWindow running({Entry(kPng, 43891.0), copy});
    MainWindow& w = running.window;
    CHECK(w.shown_favourite());
    // Unmarked: off the list, the kept copy stays where it is.
    w.OnFavouriteChosen();
    CHECK_FALSE(w.shown_favourite());
    CHECK(ReadFavourites().empty());
    CHECK(TipText(w).empty());
    CHECK_EQ(CopiesIn(kept.path(), flower), 1);
  }
}

// A title keeps its place after the star, the rest of the story as it was.
TEST_CASE("TheStarGoesBeforeTheTitle") {
  const std::shared_ptr<const PictureStory> none = FavouriteStory(nullptr, 0.0);
  PictureStory story;
  story.title = kThingvellir;
  story.credit = "\xC2\xA9 Someone";
  const std::shared_ptr<const PictureStory> starred = FavouriteStory(&story, 45000.0);
  CHECK_EQ(starred->title, kStar + kThingvellir);
  CHECK_EQ(starred->credit, story.credit);
  CHECK_EQ(story.title, kThingvellir);  // the story itself unchanged
  CHECK(none->title.rfind(kStar, 0) == 0);
}

namespace {

// Ctrl held down for this thread, as GetKeyState reads it, while it lives.
class ControlHeld {
 public:
  ControlHeld() {
    GetKeyboardState(before_);
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_CONTROL] = 0x80;
    SetKeyboardState(state);
  }
  ~ControlHeld() { SetKeyboardState(before_); }
  ControlHeld(const ControlHeld&) = delete;
  ControlHeld& operator=(const ControlHeld&) = delete;

 private:
  BYTE before_[256] = {};
};

}  // namespace

// Ctrl+D marks and unmarks, in the window (whichever button has the focus)
// and in the full-screen view; held down, it acts once.
TEST_CASE("CtrlDMarksInTheWindowAndInTheView") {
  const SavedSettings savedFolder(kKeepFolderValue);
  const SavedSettings savedFavourites(kFavouritesValue);
  TempFolder kept("favourites-keys");
  REQUIRE(WriteKeepFolder(kept.path(), nullptr));
  RegDeleteKeyValueA(HKEY_CURRENT_USER, kSettingsKey, kFavouritesValue);
  RunningWindow running(ThreePictures());
  MainWindow& w = running.window;
  REQUIRE(running.created);
  const ControlHeld control;

  PostMessageA(w.按钮4.hwnd(), WM_KEYDOWN, 'D', 1);
  Pump(&w, 50);
  CHECK(w.shown_favourite());
  // A repeat (the key held down) changes nothing.
  PostMessageA(w.按钮4.hwnd(), WM_KEYDOWN, 'D', 1 | (LPARAM{1} << 30));
  Pump(&w, 50);
  CHECK(w.shown_favourite());

  REQUIRE(w.全屏视图.Open());
  PostMessageA(w.全屏视图.hwnd(), WM_KEYDOWN, 'D', 1);
  Pump(&w, 50);
  CHECK_FALSE(w.shown_favourite());
  CHECK(w.全屏视图.IsOpen());
  w.全屏视图.Close();
  CHECK(ReadFavourites().empty());
}
