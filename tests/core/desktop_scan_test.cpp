// The desktop's Spotlight pictures in the scan, over a made-up system of
// folders: the downloaded ones below the local application-data folder, the
// shipped ones below the Windows folder, and the lock-screen folder beside
// them. The system records every search, so a test sees which folders the
// scan looked at.
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "tests/support/catalog_checks.h"
#include "tests/support/doctest.h"
#include "tests/support/fatal_throw.h"

namespace {

struct Item {
  std::string name;
  bool directory = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  DateValue date = 0;
  std::string content;  // files with the same content hold the same bytes
  bool reparsePoint = false;
  bool spelled = true;
};

Item File(const std::string& name, std::int32_t width, std::int32_t height, DateValue date,
          const std::string& content = "") {
  Item file;
  file.name = name;
  file.width = width;
  file.height = height;
  file.date = date;
  file.content = content.empty() ? name : content;
  return file;
}
Item Folder(const std::string& name) {
  Item folder;
  folder.name = name;
  folder.directory = true;
  return folder;
}

const std::string kLocal = "C:\\Users\\a\\AppData\\Local";
const std::string kLock =
    kLocal +
    "\\Packages\\Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy\\LocalState\\Assets\\";
const std::string kIris =
    kLocal +
    "\\Packages\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy\\LocalCache\\Microsoft\\IrisService\\";
const std::string kShipped =
    "C:\\Windows\\SystemApps\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy\\DesktopSpotlight\\Assets\\"
    "Images\\";

struct FakeSystem final : ScanPlatform {
  std::map<std::string, std::vector<Item>> folders;  // by folder, ending in "\"
  mutable std::vector<std::string> searches;         // "A " or "W " and the pattern
  mutable int knownFolderQuestions = 0;
  mutable std::vector<std::pair<std::string, std::string>> compared;
  mutable std::vector<std::string> fingerprinted;
  bool weakFingerprints = false;  // files with other bytes share fingerprints

  struct Search final : DirectorySearch {
    const std::vector<Item>& items;
    std::size_t next = 0;
    bool wide;
    Search(const std::vector<Item>& listed, bool isWide) : items(listed), wide(isWide) {}
    bool Next(ListedItem* item) override {
      if (next >= items.size()) return false;
      const Item& at = items[next++];
      item->name = at.spelled || !wide ? at.name : "";
      item->isDirectory = at.directory;
      item->size = at.content.size();
      item->isLink = wide && at.reparsePoint;
      item->spelled = !wide || at.spelled;
      return true;
    }
  };

  std::unique_ptr<DirectorySearch> Find(const Text& pattern, ListedItem* item, bool wide) const {
    searches.push_back((wide ? "W " : "A ") + pattern);
    const std::string folder = pattern.substr(0, pattern.size() - 3);  // "*.*" off
    auto found = folders.find(folder);
    if (pattern.size() < 3 || found == folders.end() || found->second.empty()) return nullptr;
    auto search = std::make_unique<Search>(found->second, wide);
    search->Next(item);
    return search;
  }

  // Files by path, made at the first question: the folders stay as they are
  // while a scan runs.
  mutable std::map<std::string, const Item*> byPath;
  const Item* ItemAt(const Text& path) const {
    if (byPath.empty()) {
      for (const auto& [folder, items] : folders)
        for (const Item& item : items)
          if (!item.directory) byPath[folder + item.name] = &item;
    }
    auto found = byPath.find(path);
    return found == byPath.end() ? nullptr : found->second;
  }

  Text GetEnvironmentText(const Text&) const override { return Text(); }
  bool FolderExists(const Text&) const override { return false; }
  std::unique_ptr<DirectorySearch> FindFirst(const Text& pattern, ListedItem* item) const override {
    return Find(pattern, item, false);
  }
  std::unique_ptr<DirectorySearch> FindFirstSpelled(const Text& pattern,
                                                    ListedItem* item) const override {
    return Find(pattern, item, true);
  }
  Text LocalAppDataFolder() const override {
    ++knownFolderQuestions;
    return kLocal;
  }
  Text WindowsFolder() const override {
    ++knownFolderQuestions;
    return "C:\\Windows\\";
  }
  PictureSize MeasurePicture(const Text& path) const override {
    const Item* item = ItemAt(path);
    return item ? PictureSize{item->width, item->height} : PictureSize{};
  }
  DateValue GetFileDate(const Text& path) const override {
    const Item* item = ItemAt(path);
    return item ? item->date : kMinDate;
  }
  int MeasuringThreads() const override { return 1; }
  std::optional<std::uint64_t> Fingerprint(const Text& path) const override {
    const Item* item = ItemAt(path);
    if (item == nullptr) return std::nullopt;
    fingerprinted.push_back(path);
    const std::size_t hash = std::hash<std::string>()(item->content);
    return weakFingerprints ? hash % 2 : hash;
  }
  bool SameBytes(const Text& a, const Text& b) const override {
    compared.emplace_back(a, b);
    const Item* first = ItemAt(a);
    const Item* second = ItemAt(b);
    return first && second && first->content == second->content;
  }

  // A lock-screen folder, downloaded pictures at several depths, and shipped
  // ones; portrait, square and unreadable files in each.
  void FillUsualFolders() {
    folders[kLock] = {File("lock-old", 1920, 1080, 44000), File("lock-tall", 1080, 1920, 44000),
                      File("lock-new", 1920, 1080, 44010)};
    folders[kIris] = {Folder("."), Folder(".."), Folder("1234"),
                      File("top.jpg", 3840, 2160, 44005)};
    folders[kIris + "1234\\"] = {Folder("."),
                                 Folder(".."),
                                 Folder("deeper"),
                                 File("image_001.jpg", 3840, 2160, 44002),
                                 File("image_002.jpg", 2160, 3840, 44003),
                                 File("notes.txt", 0, 0, 44004)};
    folders[kIris + "1234\\deeper\\"] = {File("image_003.jpg", 3840, 2160, 44020)};
    folders[kShipped] = {File("img100.jpg", 1920, 1200, 43000), File("img101.jpg", 64, 64, 43000),
                         Folder("sub")};
    folders[kShipped + "sub\\"] = {File("below.jpg", 1920, 1200, 43000)};
  }
};

PushCatalog Scanned(const FakeSystem& fake, bool withDesktop) {
  PushCatalog catalog(fake);
  catalog.set_with_desktop_pictures(withDesktop);
  Text folder = kLock;
  catalog.Scan(folder);
  return catalog;
}

}  // namespace

// Off, the scan asks for no desktop folder and lists the lock-screen folder
// alone, as it always has; a new catalogue is off.
TEST_CASE("WithoutDesktopPicturesOnlyTheLockScreenFolderIsListed") {
  FakeSystem fake;
  fake.FillUsualFolders();
  CHECK_FALSE(PushCatalog(fake).with_desktop_pictures());
  const PushCatalog catalog = Scanned(fake, false);
  CHECK_EQ(Names(catalog), std::string("lock-old lock-new "));
  CHECK_EQ(fake.searches, std::vector<std::string>{"A " + kLock + "*.*"});
  CHECK_EQ(fake.knownFolderQuestions, 0);
  CHECK(fake.compared.empty());

  fake.searches.clear();
  const std::unique_ptr<PushCatalog> created = PushCatalog::CreateFromAssetFolder(fake);
  CHECK_FALSE(created->with_desktop_pictures());
  for (const std::string& search : fake.searches)
    CHECK_EQ(search.rfind("W ", 0), std::string::npos);
  CHECK_EQ(fake.knownFolderQuestions, 0);
}

// On, every landscape picture of the three sources is one entry, in one date
// order; the lock-screen folder is listed as before, the desktop ones by
// their own names. A clone keeps the choice.
TEST_CASE("DesktopPicturesJoinTheDateOrder") {
  FakeSystem fake;
  fake.FillUsualFolders();
  const PushCatalog catalog = Scanned(fake, true);
  CHECK_EQ(Names(catalog),
           std::string("img100.jpg lock-old image_001.jpg top.jpg lock-new image_003.jpg "));
  CHECK_EQ(catalog.EntryAt(3).path, kIris + "1234\\image_001.jpg");
  CHECK_EQ(catalog.EntryAt(3).width, 3840);
  CHECK_EQ(catalog.EntryAt(3).height, 2160);
  CHECK_EQ(catalog.EntryAt(3).date, 44002);
  CHECK_EQ(catalog.EntryAt(1).path, kShipped + "img100.jpg");
  CHECK_EQ(fake.searches.front(), "A " + kLock + "*.*");
  // The shipped pictures are those of the folder itself: its subfolder is not listed.
  for (const std::string& search : fake.searches) CHECK_NE(search, "W " + kShipped + "sub\\*.*");
  CHECK(catalog.Clone()->with_desktop_pictures());

  // Nothing landscape anywhere: the placeholder, as ever.
  FakeSystem empty;
  empty.folders[kIris] = {File("tall.jpg", 1080, 1920, 44000)};
  CheckPlaceholder(Scanned(empty, true));
}

// Only a kept picture is dated by a name that begins with a date and a time:
// a desktop picture so named, downloaded or shipped, is dated by its file
// and takes its place in the order by that date.
TEST_CASE("ADesktopPictureNamedLikeAKeptOneIsDatedByItsFile") {
  FakeSystem fake;
  fake.folders[kLock] = {File("lock", 1920, 1080, 44005)};
  fake.folders[kIris] = {Folder("1234")};
  fake.folders[kIris + "1234\\"] = {File("2024-05-20 235959 5e6f7a8b.jpg", 3840, 2160, 44000)};
  fake.folders[kShipped] = {File("2019-01-01 000000 img.jpg", 1920, 1200, 44010)};
  const PushCatalog catalog = Scanned(fake, true);
  CHECK_EQ(Names(catalog), "2024-05-20 235959 5e6f7a8b.jpg lock 2019-01-01 000000 img.jpg ");
  CHECK_EQ(catalog.EntryAt(1).date, 44000);
  CHECK_EQ(catalog.EntryAt(3).date, 44010);
}

// The walk below IrisService: files down to four folders deep, no reparse
// point followed or taken, names code page 936 cannot spell passed over, and
// a folder that cannot be listed adds nothing.
TEST_CASE("TheDownloadedPicturesAreWalkedWithinLimits") {
  FakeSystem fake;
  Item junction = Folder("junction");
  junction.reparsePoint = true;
  Item linkedFile = File("linked.jpg", 1920, 1080, 44000);
  linkedFile.reparsePoint = true;
  Item unspelledFile = File("unspelled.jpg", 1920, 1080, 44000);
  unspelledFile.spelled = false;
  Item unspelledFolder = Folder("unspelled");
  unspelledFolder.spelled = false;
  fake.folders[kIris] = {Folder("a"),
                         junction,
                         linkedFile,
                         unspelledFile,
                         unspelledFolder,
                         Folder("locked"),
                         File("d0.jpg", 1920, 1080, 44000)};
  fake.folders[kIris + "a\\"] = {Folder("b"), File("d1.jpg", 1920, 1080, 44001)};
  fake.folders[kIris + "a\\b\\"] = {Folder("c"), File("d2.jpg", 1920, 1080, 44002)};
  fake.folders[kIris + "a\\b\\c\\"] = {Folder("d"), File("d3.jpg", 1920, 1080, 44003)};
  fake.folders[kIris + "a\\b\\c\\d\\"] = {Folder("e"), File("d4.jpg", 1920, 1080, 44004)};
  fake.folders[kIris + "a\\b\\c\\d\\e\\"] = {File("d5.jpg", 1920, 1080, 44005)};
  fake.folders[kIris + "junction\\"] = {File("beyond.jpg", 1920, 1080, 44006)};
  // "locked" is in the listing but has no entry of its own: it cannot be listed.

  const PushCatalog catalog = Scanned(fake, true);
  CHECK_EQ(Names(catalog), std::string("d0.jpg d1.jpg d2.jpg d3.jpg d4.jpg "));
  const std::set<std::string> searched(fake.searches.begin(), fake.searches.end());
  CHECK(searched.count("W " + kIris + "a\\b\\c\\d\\*.*") == 1);
  CHECK(searched.count("W " + kIris + "a\\b\\c\\d\\e\\*.*") == 0);
  CHECK(searched.count("W " + kIris + "junction\\*.*") == 0);
  CHECK(searched.count("W " + kIris + "locked\\*.*") == 1);
  for (const std::string& search : fake.searches)
    CHECK_EQ(search.find("unspelled"), std::string::npos);
}

// A folder that holds itself (a loop the system does not report as a
// reparse point) is walked four folders deep and no further; its pictures
// are one entry each. Thousands of files are no burden either.
TEST_CASE("ALoopAndThousandsOfFilesEndTheWalk") {
  FakeSystem fake;
  std::vector<Item> many;
  for (int i = 0; i < 10000; ++i)
    many.push_back(File("f" + std::to_string(i) + ".jpg", 1920, 1080, 40000 + (i * 7919) % 5000));
  fake.folders[kIris] = many;
  fake.folders[kIris].push_back(Folder("loop"));
  std::string folder = kIris;
  for (int depth = 1; depth <= 8; ++depth) {
    folder += "loop\\";
    fake.folders[folder] = {Folder("loop"), File("same.jpg", 1920, 1080, 45000 + depth, "same")};
  }
  const PushCatalog catalog = Scanned(fake, true);
  CHECK_EQ(catalog.Count(), 10001);
  // The lock-screen folder, IrisService, four loops and the shipped pictures.
  CHECK_EQ(fake.searches.size(), 1u + 1 + 4 + 1);
  CHECK_EQ(catalog.EntryAt(catalog.Count()).path, kIris + "loop\\loop\\loop\\loop\\same.jpg");
  CHECK_EQ(fake.compared.size(), 3u);  // the copies of same.jpg, against the first
  bool ordered = true;
  for (std::int32_t p = 1; p < catalog.Count(); ++p)
    ordered = ordered && catalog.EntryAt(p).date <= catalog.EntryAt(p + 1).date;
  CHECK(ordered);
}

// The same bytes found twice are one entry: the lock-screen picture where
// there is one (even when a desktop copy is newer), else the newest desktop
// copy. Pictures of the same size with other bytes all stay, and so do two
// equal lock-screen pictures, as without the desktop pictures. Only files of
// the same size are compared.
TEST_CASE("TheSamePictureFoundTwiceIsOneEntry") {
  FakeSystem fake;
  fake.folders[kLock] = {File("asset-a", 1920, 1080, 44000, "AAAA"),
                         File("asset-b", 1920, 1080, 44001, "BBBBBB"),
                         File("asset-b2", 1920, 1080, 44001, "BBBBBB"),
                         File("asset-c", 1920, 1080, 44002, "CCCCCCCC")};
  fake.folders[kIris] = {Folder("x"), File("copy-of-a.jpg", 1920, 1080, 44100, "AAAA"),
                         File("other-4.jpg", 1920, 1080, 44003, "ZZZZ"),
                         File("twin-old.jpg", 1920, 1080, 44004, "TTTTTTTTTT"),
                         File("twin-new.jpg", 1920, 1080, 44006, "TTTTTTTTTT")};
  fake.folders[kIris + "x\\"] = {File("twin-mid.jpg", 1920, 1080, 44005, "TTTTTTTTTT")};
  fake.folders[kShipped] = {File("copy-of-a-too.jpg", 1920, 1080, 42000, "AAAA"),
                            File("tall-twin.jpg", 1080, 1920, 44007, "TTTTTTTTTT")};

  fake.weakFingerprints = true;
  const PushCatalog catalog = Scanned(fake, true);
  CHECK_EQ(Names(catalog),
           std::string("asset-a asset-b asset-b2 asset-c other-4.jpg twin-new.jpg "));
  for (const std::string& path : fake.fingerprinted)
    CHECK_EQ(path.find("asset-c"), std::string::npos);
  for (const auto& pair : fake.compared) {
    const std::string what = pair.first + " / " + pair.second;
    INFO(what);
    CHECK_EQ(fake.ItemAt(pair.first)->content.size(), fake.ItemAt(pair.second)->content.size());
  }
}

// Of desktop copies alone, the newest stays, and of copies of one date the
// first listed: the one a person meets first in the folders.
TEST_CASE("OfDesktopCopiesTheNewestFirstListedStays") {
  struct Row {
    const char* what;
    std::vector<DateValue> dates;  // of copy-0.jpg, copy-1.jpg, ... as listed
    const char* kept;
  } rows[] = {
      {"two of one date", {44000, 44000}, "copy-0.jpg"},
      {"three of one date", {44000, 44000, 44000}, "copy-0.jpg"},
      {"the newest two of one date", {44000, 44005, 44005}, "copy-1.jpg"},
      {"the newest first and last", {44005, 44000, 44005}, "copy-0.jpg"},
      {"the newest alone, last", {44005, 44005, 44009}, "copy-2.jpg"},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    FakeSystem fake;
    std::vector<Item> copies;
    for (std::size_t i = 0; i < row.dates.size(); ++i)
      copies.push_back(
          File("copy-" + std::to_string(i) + ".jpg", 1920, 1080, row.dates[i], "SAME"));
    fake.folders[kIris] = copies;
    fake.folders[kShipped] = {File("other.jpg", 1920, 1080, 43000, "ELSE")};
    const PushCatalog catalog = Scanned(fake, true);
    CHECK_EQ(Names(catalog), "other.jpg " + std::string(row.kept) + " ");
  }
}

// Pictures of one date keep the order they were listed in, the lock-screen
// folder's first, however many there are: the order the window steps
// through never depends on how they were sorted.
TEST_CASE("PicturesOfOneDateKeepTheirListingOrder") {
  // Listed in this order, three dates taking turns, newest first, so that
  // sorting moves nearly every picture; each name starts with its place in
  // the listing.
  FakeSystem fake;
  int listed = 0;
  auto add = [&](const std::string& folder, int count, const char* kind) {
    for (int i = 0; i < count; ++i, ++listed) {
      char name[32];
      std::snprintf(name, sizeof name, "%02d-%s", listed, kind);
      fake.folders[folder].push_back(File(name, 1920, 1080, 44002 - listed % 3));
    }
  };
  add(kLock, 9, "lock");
  add(kIris, 14, "downloaded.jpg");
  add(kShipped, 7, "shipped.jpg");
  const PushCatalog catalog = Scanned(fake, true);
  REQUIRE_EQ(catalog.Count(), listed);
  const auto place = [&](std::int32_t p) {
    return std::stoi(catalog.EntryAt(p).name.substr(0, 2));
  };
  for (std::int32_t p = 1; p < catalog.Count(); ++p) {
    const PushEntry a = catalog.EntryAt(p), b = catalog.EntryAt(p + 1);
    INFO(a.name << " then " << b.name);
    CHECK(a.date <= b.date);
    if (a.date == b.date) CHECK(place(p) < place(p + 1));
  }
  CHECK_EQ(catalog.EntryAt(1).name, "02-lock");
  CHECK_EQ(catalog.EntryAt(catalog.Count()).name, "27-shipped.jpg");
}
