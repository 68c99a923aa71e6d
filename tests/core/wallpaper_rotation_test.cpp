// The order "/wallpaper" goes through the pictures: the window's, newest
// first and wrapping; the present wallpaper found by its path, or by its
// bytes where its file was moved or kept, and bytes compared only where the
// sizes agree; a favourite at random, never the one on the desktop.
#include <set>
#include <string>
#include <vector>

#include "catalog/scan_platform.h"
#include "catalog/wallpaper_rotation.h"
#include "tests/support/doctest.h"

namespace {

// Four pictures, oldest first as the catalogue keeps them: a.jpg (100
// bytes), b.jpg (200), c.jpg (100), d.jpg (300).
std::vector<PushEntry> Four() {
  std::vector<PushEntry> entries;
  const std::pair<const char*, std::uint64_t> files[] = {
      {"a.jpg", 100}, {"b.jpg", 200}, {"c.jpg", 100}, {"d.jpg", 300}};
  for (const auto& [name, size] : files) {
    PushEntry entry;
    entry.name = name;
    entry.path = Text("C:\\Assets\\") + name;
    entry.size = size;
    entry.width = 1920;
    entry.height = 1080;
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace

TEST_CASE("NextGoesToTheOlderPictureAndWrapsToTheNewest") {
  struct Row {
    std::int32_t count, present, next;
  } rows[] = {
      {4, 4, 3},             // the newest: the one before it
      {4, 2, 1}, {4, 1, 4},  // the oldest: round to the newest
      {4, 0, 4},             // none recognised: the newest
      {4, 9, 4},             // out of range counts as none
      {1, 1, 1},             // one picture: itself again
      {1, 0, 1}, {0, 0, 0},  // nothing to set
  };
  for (const Row& row : rows) {
    INFO(row.count << " pictures, present " << row.present);
    CHECK_EQ(NextWallpaperPosition(row.count, row.present), row.next);
  }
}

TEST_CASE("ThePresentWallpaperIsFoundByItsPathOrByItsBytes") {
  const std::vector<PushEntry> entries = Four();
  struct Row {
    const char* what;
    PresentWallpaper present;
    std::set<std::int32_t> same;      // the positions whose bytes are the present file's
    std::int32_t found;               // 0: none
    std::set<std::int32_t> compared;  // the positions whose bytes were read
  } rows[] = {
      {"by path", {"C:\\Assets\\b.jpg", 200}, {}, 2, {}},
      {"by path, letter case aside", {"c:\\assets\\B.JPG", 200}, {}, 2, {}},
      {"by path, even where the file is gone", {"C:\\Assets\\d.jpg", std::nullopt}, {}, 4, {}},
      {"moved: by its bytes, same-sized entries only, newest first",
       {"D:\\Kept\\2024-05-20 235959 a.jpg", 100},
       {1},
       1,
       {3, 1}},
      {"kept copy of the newest", {"D:\\Kept\\x.jpg", 300}, {4}, 4, {4}},
      {"same size, other bytes: none", {"D:\\Kept\\y.jpg", 100}, {}, 0, {3, 1}},
      {"no entry of its size: nothing read", {"D:\\Kept\\z.jpg", 555}, {}, 0, {}},
      {"a file not there is not compared", {"D:\\Kept\\gone.jpg", std::nullopt}, {}, 0, {}},
      {"no wallpaper", {"", std::nullopt}, {}, 0, {}},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    std::set<std::int32_t> compared;
    const std::int32_t found =
        FindPresentWallpaper(entries, row.present, [&](std::int32_t position) {
          compared.insert(position);
          return row.same.count(position) == 1;
        });
    CHECK_EQ(found, row.found);
    CHECK_EQ(compared, row.compared);
  }
}

TEST_CASE("ThePlaceholderIsNeverThePresentWallpaper") {
  PushEntry placeholder;
  placeholder.name = kNoPushFound;
  placeholder.path = kNoPushFound;
  const std::vector<PushEntry> entries{placeholder};
  CHECK_EQ(FindPresentWallpaper(entries, {kNoPushFound, 0}, [](std::int32_t) { return true; }), 0);
}

TEST_CASE("AFavouriteIsNeverTheOneOnTheDesktopWhereThereAreTwoOrMore") {
  struct Row {
    const char* what;
    std::vector<std::int32_t> favourites;
    std::int32_t present;
    std::set<std::int32_t> possible;
  } rows[] = {
      {"none", {}, 0, {0}},
      {"one, not on the desktop", {3}, 0, {3}},
      {"one, on the desktop: it stays", {3}, 3, {3}},
      {"two, one on the desktop: the other", {1, 3}, 3, {1}},
      {"three, one on the desktop", {4, 1, 3}, 1, {3, 4}},
      {"none on the desktop: any", {4, 1, 3}, 2, {1, 3, 4}},
      {"the same picture twice counts once", {3, 3}, 3, {3}},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    std::set<std::int32_t> picked;
    for (std::uint32_t random = 0; random < 12; ++random)
      picked.insert(FavouriteWallpaperPosition(row.favourites, row.present, random));
    // Every choice allowed comes up, and no other.
    CHECK_EQ(picked, row.possible);
  }
}
