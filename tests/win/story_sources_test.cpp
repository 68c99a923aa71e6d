// The pictures' stories read where Windows keeps them, in this system's own
// folders and registry: the lock screen's cache and downloaded replies beside
// the real asset folder below the local application-data folder, and the
// desktop's value under the current user's key. Each test makes them and
// removes them when it ends.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "catalog/keep_pictures.h"
#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "services/story.h"
#include "services/story_seam.h"
#include "services/story_sources.h"
#include "services/text_convert.h"
#include "tests/support/doctest.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/win/temp_folder.h"

namespace {

// UTF-8 as the files hold it, the same in every build (narrow literals are
// code page 936 in this one).
std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

std::vector<std::uint8_t> Jpeg(int shade) {
  fixtures::JpegOptions options;
  options.width = 64;
  options.height = 36;
  options.quality = 60;
  return fixtures::EncodeJpeg(options, [shade](int x, int y, int c) {
    return static_cast<std::uint8_t>((x + y * 3 + c * 50 + shade * 41) & 0xFF);
  });
}

std::string Base64(const PictureHash& hash) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < hash.size(); i += 3) {
    const std::uint32_t b0 = hash[i];
    const std::uint32_t b1 = i + 1 < hash.size() ? hash[i + 1] : 0;
    const std::uint32_t b2 = i + 2 < hash.size() ? hash[i + 2] : 0;
    const std::uint32_t bits = (b0 << 16) | (b1 << 8) | b2;
    text += kAlphabet[(bits >> 18) & 63];
    text += kAlphabet[(bits >> 12) & 63];
    text += i + 1 < hash.size() ? kAlphabet[(bits >> 6) & 63] : '=';
    text += i + 2 < hash.size() ? kAlphabet[bits & 63] : '=';
  }
  return text;
}

std::string HashText(const std::vector<std::uint8_t>& bytes) {
  const std::optional<PictureHash> hash = HashPicture(bytes);
  REQUIRE(hash.has_value());
  return Base64(*hash);
}

// A JSON string literal of a text (a path's backslashes escaped).
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

bool MakeFolders(const std::string& path) {
  for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  CreateDirectoryA(path.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PutText(const std::string& path, const std::string& text) {
  return PutFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The lock screen's folders and the desktop's value of this system, made for
// one test and removed when it ends.
class StoryFolders {
 public:
  StoryFolders() {
    // The system's own local application-data folder, as the scan finds it.
    local_ = Win32ScanPlatform().LocalAppDataFolder();
    REQUIRE_FALSE(local_.empty());
    package_ = local_ + "\\Packages\\Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy";
    iris_ = local_ +
            "\\Packages\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy\\LocalCache\\Microsoft\\"
            "IrisService\\7\\";
    Remove();
    REQUIRE(MakeFolders(assets()));
    REQUIRE(MakeFolders(cache()));
    REQUIRE(MakeFolders(replies()));
  }
  ~StoryFolders() { Remove(); }
  StoryFolders(const StoryFolders&) = delete;
  StoryFolders& operator=(const StoryFolders&) = delete;

  std::string assets() const { return package_ + "\\LocalState\\Assets"; }
  std::string cache() const { return package_ + "\\LocalState\\TargetedContentCache\\v3\\338387"; }
  std::string replies() const {
    return package_ + "\\LocalState\\ContentManagementSDK\\Creatives\\338387";
  }
  // A desktop picture's path (where it is does not matter to the book).
  std::string iris(const std::string& name) const { return iris_ + name; }

  // The desktop's value, of type REG_SZ unless told.
  static void SetDesktopValue(const std::string& utf8, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    REQUIRE_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopCreativesKey, 0, nullptr, 0,
                               KEY_SET_VALUE, nullptr, &key, nullptr),
               ERROR_SUCCESS);
    const std::wstring wide = WideFromUtf8(utf8);
    const auto size = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    RegSetValueExW(key, L"Creatives", 0, type, reinterpret_cast<const BYTE*>(wide.c_str()), size);
    RegCloseKey(key);
  }

 private:
  void Remove() const {
    TempFolder::RemoveTree(package_);
    RegDeleteKeyA(HKEY_CURRENT_USER, kDesktopCreativesKey);
  }

  Text local_;
  std::string package_;
  std::string iris_;
};

// The lock screen's file for one picture.
std::string LockScreenFile(const std::string& imagePath, const std::string& hash,
                           const std::string& title, const std::string& credit) {
  return R"({"properties":{"landscapeImage":{"image":)" + Quoted(imagePath) + R"(,"sha256":")" +
         hash +
         R"("}},"items":[{"properties":{"template":{"text":"infoHotspot"},"title":{"text":)" +
         Quoted(title) + R"(},"description":{"text":"A line"},"copyright":{"text":)" +
         Quoted(credit) + "}}}]}";
}

// A downloaded reply with one item per picture: hash, title, link.
std::string Replies(const std::vector<std::vector<std::string>>& pictures) {
  std::string json = R"({"batchrsp":{"items":[)";
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::string item =
        R"({"ad":{"image_fullscreen_001_landscape":{"sha256":")" + pictures[i][0] +
        R"("},"title_text":{"tx":)" + Quoted(pictures[i][1]) +
        R"(},"copyright_text":{"tx":"(c) Reply"},"title_destination_url":{"u":)" +
        Quoted(pictures[i][2]) + "}}}";
    json += (i > 0 ? "," : "") + std::string(R"({"item":)") + Quoted(item) + "}";
  }
  return json + "]}}";
}

struct Picture {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

// A book that counts how often it is looked in.
class CountingBook final : public StoryBook {
 public:
  explicit CountingBook(const StoryBook& book) : book_(book) {}
  std::shared_ptr<const PictureStory> Find(const Text& path,
                                           const PictureHash* hash) const override {
    ++asked;
    return book_.Find(path, hash);
  }
  bool empty() const override { return book_.empty(); }
  mutable int asked = 0;

 private:
  const StoryBook& book_;
};

// What the book tells of a picture: its title and the link that may be
// opened, or "-" for no story.
std::string Told(const StoryBook& book, const std::string& path,
                 const std::vector<std::uint8_t>& bytes) {
  const std::shared_ptr<const PictureStory> story = StoryOf(book, path, bytes);
  if (story == nullptr) return "-";
  return story->title + " | " + OpenableLink(story->link);
}

}  // namespace

TEST_CASE("HashesAreTheSystemsSha256") {
  const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
  struct Row {
    std::vector<std::uint8_t> bytes;
    const char* base64;
  };
  const Row rows[] = {
      {{}, "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
      {abc, "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
  };
  for (const Row& row : rows) {
    const std::optional<PictureHash> hash = HashPicture(row.bytes);
    REQUIRE(hash.has_value());
    CHECK_EQ(Base64(*hash), row.base64);
  }
}

TEST_CASE("EachSourceTellsOfItsPicturesTheFirstWinning") {
  StoryFolders folders;
  const std::string church = Utf8(u8"冰岛斯奈山半岛的教堂");
  const std::vector<std::uint8_t> lock = Jpeg(1), both = Jpeg(2), replied = Jpeg(3),
                                  desktop = Jpeg(4), desktopReplied = Jpeg(5), outside = Jpeg(6),
                                  untold = Jpeg(7);
  const std::string a = folders.assets() + "\\";
  // The lock screen's cache: one file per picture, a file that is no JSON,
  // one over 1 MiB, and one whose path names a picture outside the asset
  // folder.
  REQUIRE(PutText(folders.cache() + "\\100",
                  LockScreenFile(a + "lockpic", HashText(lock), church, "(c) Lock")));
  REQUIRE(PutText(folders.cache() + "\\101",
                  LockScreenFile(a + "bothpic", HashText(both), "From the cache", "(c) Cache")));
  REQUIRE(PutText(folders.cache() + "\\102", "<not json>"));
  REQUIRE(PutText(folders.cache() + "\\103", LockScreenFile(a + "untold", HashText(untold), "Big",
                                                            std::string(1 << 20, 'x'))));
  REQUIRE(PutText(folders.cache() + "\\104",
                  LockScreenFile("C:\\Windows\\outside", HashText(outside), "Outside", "")));
  // The replies as downloaded, by hash; bothpic again, and a desktop picture.
  REQUIRE(PutText(folders.replies() + "\\200",
                  Replies({{HashText(both), "From the reply", "https://a.example/both"},
                           {HashText(replied), "Replied", "cmd"},
                           {HashText(desktopReplied), "Desktop from the reply",
                            "microsoft-edge:https://b.example/r"}})));
  // The desktop's value, by path.
  StoryFolders::SetDesktopValue(
      R"([{"ad":{"landscapeImage":{"asset":)" + Quoted(folders.iris("d.jpg")) +
      R"(},"title":"Desktop","copyright":"(c) Desk","ctaUri":"microsoft-edge:https://www.bing.com/d"}},)"
      R"({"ad":{"landscapeImage":{"asset":)" +
      Quoted(folders.iris("r.jpg")) +
      R"(},"title":"Desktop from the value","ctaUri":"file:///C:/Windows/system32/cmd.exe"}}])");

  const std::shared_ptr<const StoryBook> book =
      ReadStoryBook(Win32StoryPlatform(), folders.assets(), true);
  struct Row {
    const char* what;
    std::string path;
    std::vector<std::uint8_t> bytes;
    std::string told;
  };
  const Row rows[] = {
      {"the cache by the path's file name, no link", a + "lockpic", lock, church + " | "},
      {"the cache by the path in other letters", a + "LOCKPIC", lock, church + " | "},
      {"the cache by hash under another name", a + "copy", lock, church + " | "},
      {"the cache before the reply", a + "bothpic", both, "From the cache | "},
      {"the reply by hash; a bare command is no link", a + "replied", replied, "Replied | "},
      {"the desktop's value by path", folders.iris("d.jpg"), desktop,
       "Desktop | https://www.bing.com/d"},
      {"the desktop's value in other letters", folders.iris("D.JPG"), desktop,
       "Desktop | https://www.bing.com/d"},
      {"the reply before the desktop's value", folders.iris("r.jpg"), desktopReplied,
       "Desktop from the reply | https://b.example/r"},
      {"a cache file naming a picture elsewhere tells of it by hash", a + "outside", outside,
       "Outside | "},
      {"and not by that path", "C:\\Windows\\outside", Jpeg(9), "-"},
      {"a cache file over 1 MiB is passed over", a + "untold", untold, "-"},
      {"no source", a + "other", Jpeg(8), "-"},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    CHECK_EQ(Told(*book, row.path, row.bytes), row.told);
  }
  // The desktop's link, as given: a file: address that is never opened.
  const auto fromValue = book->Find(folders.iris("r.jpg"), nullptr);
  REQUIRE(fromValue != nullptr);
  CHECK_EQ(fromValue->link, "file:///C:/Windows/system32/cmd.exe");

  // Without the desktop's pictures the value is not read.
  const std::shared_ptr<const StoryBook> lockOnly =
      ReadStoryBook(Win32StoryPlatform(), folders.assets() + "\\", false);
  CHECK_EQ(Told(*lockOnly, folders.iris("d.jpg"), desktop), "-");
  CHECK_EQ(Told(*lockOnly, a + "lockpic", lock), church + " | ");
}

namespace {

// The system's sources, noting every path they are asked about.
class NotingPlatform final : public StoryPlatform {
 public:
  std::vector<Text> ListFolders(const Text& folder) const override {
    asked.push_back(folder);
    return real_.ListFolders(folder);
  }
  std::vector<Text> ListFiles(const Text& folder) const override {
    asked.push_back(folder);
    return real_.ListFiles(folder);
  }
  std::optional<std::string> ReadSmallFile(const Text& path) const override {
    asked.push_back(path);
    return real_.ReadSmallFile(path);
  }
  std::optional<std::string> ReadDesktopCreatives() const override {
    return real_.ReadDesktopCreatives();
  }
  std::vector<Text> SpellingsOf(const Text& folder) const override {
    spelled.push_back(folder);
    return real_.SpellingsOf(folder);
  }
  mutable std::vector<Text> asked;
  mutable std::vector<Text> spelled;

 private:
  const StoryPlatform& real_ = Win32StoryPlatform();
};

std::string ShortPath(const std::string& path) {
  char spelled[MAX_PATH] = {};
  const DWORD length = GetShortPathNameA(path.c_str(), spelled, MAX_PATH);
  REQUIRE(length > 0);
  REQUIRE(length < MAX_PATH);
  return spelled;
}

}  // namespace

// A lock-screen file's path may spell the asset folder another way than the
// program found it: in 8.3 short names (as a long user name is in TMP), in
// part, or below another user's folder (a profile moved or redirected). The
// folder's own spellings tell of the picture by that path; elsewhere, only
// the hash does. Only the cache's own folders and files are ever looked at,
// never what a path in them names.
TEST_CASE("ALockScreenStoryFindsItsPictureHoweverItsPathSpellsTheFolder") {
  StoryFolders folders;
  const std::string a = folders.assets() + "\\";
  const std::string shortAssets = ShortPath(folders.assets());
  REQUIRE(shortAssets != folders.assets());
  const std::string localState = PathFolderPart(folders.assets());
  // The package's folder and those above it short, the two below as found.
  const std::string mixed = ShortPath(PathFolderPart(localState)) + "\\LocalState\\Assets\\";
  REQUIRE(mixed != a);
  const std::string elsewhere =
      "C:\\Users\\Another User\\AppData\\Local\\Packages\\"
      "Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy\\LocalState\\Assets\\";
  // A picture outside the asset folder, named by its path: never read.
  REQUIRE(MakeFolders(localState + "\\Elsewhere"));
  const std::string named = localState + "\\Elsewhere\\named";
  REQUIRE(PutFile(named, Jpeg(4)));
  const std::vector<std::uint8_t> moved = Jpeg(2);
  struct File {
    std::string path;
    std::string hash;
    const char* title;
  };
  const File files[] = {
      {shortAssets + "\\short", "", "Short"},
      {mixed + "mixed", "", "Mixed"},
      {elsewhere + "moved", HashText(moved), "Moved"},
      {elsewhere + "lost", "", "Lost"},
      {named, "", "Named"},
  };
  int serial = 0;
  for (const File& file : files)
    REQUIRE(PutText(folders.cache() + "\\" + std::to_string(++serial),
                    LockScreenFile(file.path, file.hash, file.title, "")));

  const NotingPlatform platform;
  const std::shared_ptr<const StoryBook> book = ReadStoryBook(platform, folders.assets(), false);
  struct Row {
    const char* what;
    std::string path;
    std::vector<std::uint8_t> bytes;
    std::string told;
  };
  const Row rows[] = {
      {"the folder in short names", a + "short", Jpeg(1), "Short | "},
      {"in other letters", a + "SHORT", Jpeg(1), "Short | "},
      {"short names in part", a + "mixed", Jpeg(1), "Mixed | "},
      {"another user's folder, by the hash", a + "moved", moved, "Moved | "},
      {"not by its name alone", a + "moved", Jpeg(3), "-"},
      {"nor by that path", elsewhere + "moved", Jpeg(3), "-"},
      {"another user's folder and no hash", a + "lost", Jpeg(1), "-"},
      {"a file elsewhere named by its path", named, Jpeg(4), "-"},
      {"its name in the asset folder", a + "named", Jpeg(4), "-"},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    CHECK_EQ(Told(*book, row.path, row.bytes), row.told);
  }
  CHECK(platform.spelled == std::vector<Text>{folders.assets()});
  const std::string cache = localState + "\\TargetedContentCache\\";
  const std::string replies = localState + "\\ContentManagementSDK\\";
  for (const Text& path : platform.asked) {
    INFO(path);
    CHECK((path.rfind(cache, 0) == 0 || path.rfind(replies, 0) == 0));
  }
}

TEST_CASE("WithNoStoryAnywhereTheBookIsEmpty") {
  struct Row {
    const char* what;
    std::string value;  // the desktop's value; empty: none
    DWORD type;
  };
  const Row rows[] = {
      {"no folders, no value", "", REG_SZ},
      {"a value of another type", R"([{"landscapeImage":{"asset":"C:\\a.jpg"},"title":"T"}])",
       REG_EXPAND_SZ},
      {"a value that is no JSON", "[{", REG_SZ},
      {"a value over 1 MiB",
       R"([{"landscapeImage":{"asset":"C:\\a.jpg"},"title":"T","x":")" +
           std::string(1100 * 1024, 'x') + R"("}])",
       REG_SZ},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    StoryFolders folders;
    if (!row.value.empty()) StoryFolders::SetDesktopValue(row.value, row.type);
    const auto book = ReadStoryBook(Win32StoryPlatform(), folders.assets(), true);
    CHECK(book->empty());
    CHECK(StoryOf(*book, "C:\\a.jpg", Jpeg(1)) == nullptr);
  }
  CHECK(ReadStoryBook(Win32StoryPlatform(), "", true)->empty());
}

TEST_CASE("KeptPicturesAreNamedAfterTheirTitles") {
  StoryFolders folders;
  TempFolder target("story-keep");
  const std::string a = folders.assets() + "\\";
  const std::string church = Utf8(u8"冰岛斯奈山半岛的教堂");
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += Utf8(u8"冰");
  struct Row {
    const char* what;
    std::string title;  // UTF-8; empty: no story file
    std::string kept;   // code page 936 (this build's literals)
  };
  const Row rows[] = {
      {"a place", church, "2024-05-20 235959 冰岛斯奈山半岛的教堂.jpg"},
      {"the characters Windows forbids", "A\\B/C:D*E?F\"G<H>I|J",
       "2024-05-20 235959 ABCDEFGHIJ.jpg"},
      {"a letter code page 936 cannot spell", Utf8(u8"Jökulsárlón 🌋"),
       "2024-05-20 235959 a0000003.jpg"},
      {"sixty characters", sixty,
       "2024-05-20 235959 "
       "冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰冰.jpg"},
      {"no story", "", "2024-05-20 235959 a0000005.jpg"},
  };
  REQUIRE_FALSE(TextFromUtf8(rows[2].title).has_value());
  PushCatalog catalog;
  int shade = 0;
  for (const Row& row : rows) {
    ++shade;
    const std::string name = "a000000" + std::to_string(shade);
    const std::vector<std::uint8_t> bytes = Jpeg(shade);
    REQUIRE(PutFile(a + name, bytes));
    if (!row.title.empty())
      REQUIRE(PutText(folders.cache() + "\\" + std::to_string(shade),
                      LockScreenFile(a + name, HashText(bytes), row.title, "")));
    PushEntry entry;
    entry.name = name;
    entry.path = a + name;
    entry.width = 64;
    entry.height = 36;
    entry.date = DateFromFields(2024, 5, 20, 23, 59, 59).value();
    catalog.Append(entry);
  }
  const auto book = ReadStoryBook(Win32StoryPlatform(), folders.assets(), false);
  const KeepReport report = KeepAllPictures(catalog, target.path(), *book);
  CHECK_EQ(report.saved, 5);
  CHECK(report.AllKept());
  const std::vector<std::string> names = target.Names();
  for (const Row& row : rows) {
    INFO(row.what);
    CHECK(std::find(names.begin(), names.end(), row.kept) != names.end());
  }
  // Kept again: every picture is already there, under its titled name, and
  // none is hashed to look for a title it does not need.
  const CountingBook counting(*book);
  const KeepReport again = KeepAllPictures(catalog, target.path(), counting);
  CHECK_EQ(again.alreadyThere, 5);
  CHECK_EQ(target.Names().size(), std::size_t{5});
  CHECK_EQ(counting.asked, 0);
}
