// Reading the pictures' stories from the JSON texts Windows writes: each
// shape, the same shapes with fields missing, of the wrong type, too long,
// too deep or not UTF-8, the hashes' base64, the links that may be opened and
// the book that matches stories to pictures.
#include <string>
#include <string_view>
#include <vector>

#include "services/story.h"
#include "tests/support/doctest.h"

namespace {

// UTF-8 as the files hold it, the same in every build (narrow literals are
// code page 936 in the Windows one).
std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// The base64 of the hash whose bytes are 0, 1, ... 31.
constexpr const char* kHash = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
// Builds the hash whose every byte equals its own index, the value the kHash comment gives;
// CheckTold and the base64 test compare decoded hashes against it, so a byte shifted or dropped
// while decoding shows as a mismatch.
PictureHash CountingHash() {
  PictureHash hash{};
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(i);
  return hash;
}

// Only the first occurrence is replaced, and the REQUIRE ends the test case when the text is
// absent, so a fixture that no longer holds the searched text fails loudly instead of quietly
// testing the unchanged JSON.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  REQUIRE(at != std::string::npos);
  return text.replace(at, from.size(), to);
}

// A JSON string literal of text (quotes and backslashes escaped).
std::string Quoted(std::string_view text) {
  // Only the quote and the backslash get escaped; every other byte, UTF-8 sequences included, is
  // copied raw, so the Chinese title reaches the parser as UTF-8 bytes inside the string.
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The lock screen's file for one picture, its texts given.
std::string LockScreenFile(const std::string& title, const std::string& description,
                           const std::string& credit) {
  // The hash sits in properties.landscapeImage.sha256 beside the asset path, and items starts with
  // a textCard item whose title is the decoy "not this"; the infoHotspot item after it carries the
  // given texts, so a parser that took the first item would fail EachShapeGivesItsStory. The
  // doubled backslashes decode in JSON to the single ones of kAssetPath.
  return R"({"properties":{"landscapeImage":{"image":"C:\\Users\\u\\AppData\\Local\\Packages\\)"
         R"(Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy\\LocalState\\Assets\\abc123",)"
         R"("sha256":")" +
         std::string(kHash) +
         R"("}},"items":[{"properties":{"template":{"text":"textCard"},"title":{"text":"not this"}}},)"
         R"({"properties":{"template":{"text":"infoHotspot"},"title":{"text":)" +
         Quoted(title) + R"(},"description":{"text":)" + Quoted(description) +
         R"(},"copyright":{"text":)" + Quoted(credit) + "}}}]}";
}

// One downloaded reply holding items whose inner texts are given.
std::string Replies(const std::vector<std::string>& items) {
  // Each item is its own JSON text stored as a JSON string through Quoted, so a reply is parsed
  // twice: once for the envelope and again for each item's text. A comma goes before every item
  // but the first.
  std::string json = R"({"batchrsp":{"ver":"1.0","items":[)";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) json += ",";
    json += R"({"item":)" + Quoted(items[i]) + "}";
  }
  return json + "]}}";
}

// The hash is spliced in without escaping, so callers can pass base64 of the wrong length; the
// wrong-type row later swaps the quoted hash for the number 12. The title goes under
// title_text.tx, with a fixed credit and link.
std::string CurrentAd(const std::string& hash, const std::string& title) {
  return R"({"ad":{"image_fullscreen_001_landscape":{"t":"img","sha256":")" + hash +
         R"("},"title_text":{"tx":)" + Quoted(title) +
         R"(},"copyright_text":{"tx":"(c) Someone"},"title_destination_url":{"u":"microsoft-edge:https://www.bing.com/search?q=x"}}})";
}

// Written with doubled backslashes because it is spliced raw into the desktop JSON; irisPath in
// EachShapeGivesItsStory is the single-backslash form the parser must give back.
const std::string kIris =
    R"(C:\\Users\\u\\AppData\\Local\\Packages\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy\\LocalCache\\Microsoft\\IrisService\\1\\a.jpg)";

// One story as a parser should report it: paths in the order they are listed, and hash only
// telling whether one was found, since every valid hash in these fixtures is CountingHash.
struct Expected {
  std::string title, description, credit, link;
  std::vector<std::string> paths;
  bool hash = false;
};

// The REQUIRE on the sizes stops the case before the loop could index past the shorter vector;
// stories are compared by position, so the parser's output order is part of what is checked.
void CheckTold(const std::vector<ToldStory>& told, const std::vector<Expected>& expected) {
  REQUIRE_EQ(told.size(), expected.size());
  for (std::size_t i = 0; i < told.size(); ++i) {
    CHECK_EQ(told[i].story.title, expected[i].title);
    CHECK_EQ(told[i].story.description, expected[i].description);
    CHECK_EQ(told[i].story.credit, expected[i].credit);
    CHECK_EQ(told[i].story.link, expected[i].link);
    CHECK_EQ(told[i].paths, expected[i].paths);
    CHECK_EQ(told[i].hash.has_value(), expected[i].hash);
    // Compared only when both sides have a hash; a disagreement about presence was already
    // reported by the check above.
    if (told[i].hash && expected[i].hash) CHECK(*told[i].hash == CountingHash());
  }
}

using Parser = std::vector<ToldStory> (*)(std::string_view);

// The single-backslash form of the asset path that LockScreenFile writes with JSON escapes;
// parsers must decode those escapes to match it.
const std::string kAssetPath =
    "C:\\Users\\u\\AppData\\Local\\Packages\\Microsoft.Windows.ContentDeliveryManager_"
    "cw5n1h2txyewy\\LocalState\\Assets\\abc123";

}  // namespace

// Each row runs one parser on one known shape. The downloaded row checks that a broken item and an
// item with no hash are skipped while the good item survives; the desktop row checks that 7, null
// and an element naming no picture give nothing, and that the landscape path comes before the
// portrait one.
TEST_CASE("EachShapeGivesItsStory") {
  const std::string church = Utf8(u8"冰岛斯奈山半岛的教堂");
  const std::string irisPath =
      "C:\\Users\\u\\AppData\\Local\\Packages\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy\\"
      "LocalCache\\Microsoft\\IrisService\\1\\a.jpg";
  struct Row {
    const char* what;
    Parser parse;
    std::string json;
    std::vector<Expected> expected;
  };
  const Row rows[] = {
      {"the lock screen's file: the info hotspot, not the first item",
       ParseLockScreenStory,
       LockScreenFile(church, "A line", "(c) Photographer"),
       {{church, "A line", "(c) Photographer", "", {kAssetPath}, true}}},
      {"an older lock-screen file: the first item's description alone",
       ParseLockScreenStory,
       R"({"properties":{"landscapeImage":{"image":"C:\\A\\Assets\\x"}},"items":[{"properties":{"description":{"text":"Old"}}}]})",
       {{"", "Old", "", "", {"C:\\A\\Assets\\x"}, false}}},
      {"a downloaded reply, current shape, beside a broken item and one of no shape",
       ParseDownloadedReplies,
       Replies(
           {CurrentAd(kHash, church), "{not json", R"({"ad":{"title_text":{"tx":"no hash"}}})"}),
       {{church, "", "(c) Someone", "microsoft-edge:https://www.bing.com/search?q=x", {}, true}}},
      {"a downloaded reply, older shape",
       ParseDownloadedReplies,
       Replies({R"({"ad":{"properties":{"landscapeImage":{"sha256":")" + std::string(kHash) +
                R"("}},"items":[{"properties":{"description":{"text":"Older"}}}]}})"}),
       {{"", "Older", "", "", {}, true}}},
      {"the desktop's value: inside ad, and directly in the element",
       ParseDesktopCreatives,
       R"([{"ad":{"landscapeImage":{"asset":")" + kIris +
           R"("},"portraitImage":{"asset":"C:\\p.jpg"},"title":"T1","description":"D1","copyright":"C1","ctaUri":"microsoft-edge:https://a.example/x","entityId":"e"}},)"
           R"({"landscapeImage":{"asset":"C:\\b.jpg"},"title":"T2"},)"
           R"({"title":"no picture named"}, 7, null])",
       {{"T1", "D1", "C1", "microsoft-edge:https://a.example/x", {irisPath, "C:\\p.jpg"}, false},
        {"T2", "", "", "", {"C:\\b.jpg"}, false}}},
      {"the desktop's hover text stands in for a missing title and credit",
       ParseDesktopCreatives,
       R"([{"ad":{"landscapeImage":{"asset":"C:\\c.jpg"},"iconHoverText":"Place\r\n(c) Credit"}}])",
       {{"Place", "", "(c) Credit", "", {"C:\\c.jpg"}, false}}},
  };
  // INFO attaches the row's label to any failing check, since every row runs through the same
  // lines.
  for (const Row& row : rows) {
    INFO(row.what);
    CheckTold(row.parse(row.json), row.expected);
  }
}

// Every row must give an empty list. The 100,000-level inputs are balanced yet far beyond
// kStoryMaxDepth, so they must be refused by the depth limit rather than parsed.
TEST_CASE("BadInputGivesNoStoryAndNothingElseChanges") {
  const std::string good = LockScreenFile("Title", "Text", "Credit");
  // Balanced: as many closing brackets as opening ones, so only the depth makes it bad input.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  std::string deepObject;
  for (int i = 0; i < 100000; ++i) deepObject += R"({"a":)";
  deepObject += "1" + std::string(100000, '}');
  // A 10 MiB description; unlike a field just over kStoryMaxStringBytes, which the next test case
  // shows dropped alone, this whole document must give no story.
  const std::string huge = R"({"properties":{"landscapeImage":{"sha256":")" + std::string(kHash) +
                           R"("}},"items":[{"properties":{"description":{"text":")" +
                           std::string(10 * 1024 * 1024, 'x') + R"("}}}]})";
  struct Row {
    const char* what;
    Parser parse;
    std::string json;
  };
  // In "no picture named" the hash is emptied and the image key renamed, so neither a hash nor a
  // path is left to tie the texts to a picture.
  const Row rows[] = {
      {"empty", ParseLockScreenStory, ""},
      {"no JSON", ParseLockScreenStory, "<html>"},
      {"cut short", ParseLockScreenStory, good.substr(0, good.size() / 2)},
      {"an array", ParseLockScreenStory, "[1,2]"},
      {"100,000 arrays deep", ParseLockScreenStory, deep},
      {"100,000 objects deep", ParseDownloadedReplies, deepObject},
      {"100,000 deep inside an item", ParseDownloadedReplies, Replies({deep})},
      {"10 MB of text", ParseLockScreenStory, huge},
      {"invalid UTF-8 in a title", ParseLockScreenStory, Replace(good, "Title", "Ti\xC3\x28tle")},
      {"a lone surrogate", ParseLockScreenStory, Replace(good, "Title", "\\ud800")},
      {"the texts of the wrong type", ParseLockScreenStory,
       R"({"properties":{"landscapeImage":{"sha256":")" + std::string(kHash) +
           R"("}},"items":[{"properties":{"template":{"text":"infoHotspot"},"title":{"text":5},"description":{"text":["a"]},"copyright":{"text":{}}}}]})"},
      {"items no array", ParseLockScreenStory,
       R"({"properties":{"landscapeImage":{"sha256":")" + std::string(kHash) +
           R"("}},"items":{"properties":{"description":{"text":"x"}}}})"},
      {"no picture named", ParseLockScreenStory,
       Replace(Replace(good, kHash, ""), "\"image\":", "\"img\":")},
      {"a hash of 31 bytes", ParseDownloadedReplies,
       Replies({CurrentAd("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==", "T")})},
      {"a hash of 33 bytes", ParseDownloadedReplies,
       Replies({CurrentAd("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g", "T")})},
      {"a hash of the wrong type", ParseDownloadedReplies,
       Replies({Replace(CurrentAd(kHash, "T"), Quoted(kHash), "12")})},
      {"an item that is no string", ParseDownloadedReplies,
       R"({"batchrsp":{"items":[{"item":{"ad":{}}}]}})"},
      {"an item whose text is broken", ParseDownloadedReplies,
       Replies({CurrentAd(kHash, "T").substr(0, 40)})},
      {"batchrsp of the wrong type", ParseDownloadedReplies, R"({"batchrsp":"items"})"},
      {"the desktop's value no array", ParseDesktopCreatives,
       R"({"ad":{"landscapeImage":{"asset":"C:\\a.jpg"},"title":"T"}})"},
      {"a desktop picture with its path of the wrong type", ParseDesktopCreatives,
       R"([{"ad":{"landscapeImage":{"asset":["C:\\a.jpg"]},"title":"T"}}])"},
      {"a desktop picture with nothing to tell", ParseDesktopCreatives,
       R"([{"ad":{"landscapeImage":{"asset":"C:\\a.jpg"},"title":1}}])"},
  };
  // Only emptiness is checked: no partial story may come back from any of these inputs.
  for (const Row& row : rows) {
    INFO(row.what);
    CHECK(row.parse(row.json).empty());
  }
  // The file nested as deep as is read, and one level more.
  auto nested = [&good](int arrays) {
    // Inserts an "x" key holding the given number of nested arrays at the very start of the outer
    // object, so the deepest value sits one level below them; the rest of the file nests at most
    // five deep.
    return Replace(good, "{\"properties\"",
                   "{\"x\":" + std::string(static_cast<std::size_t>(arrays), '[') +
                       std::string(static_cast<std::size_t>(arrays), ']') + ",\"properties\"");
  };
  // kStoryMaxDepth - 1 arrays inside the outer object make kStoryMaxDepth levels in all, the
  // deepest that is read.
  CHECK_EQ(ParseLockScreenStory(nested(kStoryMaxDepth - 1)).size(), 1u);
  // One more array goes one level past the limit, and the whole file is refused.
  CHECK(ParseLockScreenStory(nested(kStoryMaxDepth)).empty());
}

// A field that is too long, broken or of the wrong length is dropped by itself while the other
// texts, the path and the hash stay.
TEST_CASE("AFieldTooLongOrBrokenIsPassedOverAlone") {
  // Exactly kStoryMaxStringBytes bytes is still kept; one byte more drops the title alone.
  const std::string longest(kStoryMaxStringBytes, 'x');
  const std::string tooLong(kStoryMaxStringBytes + 1, 'x');
  struct Row {
    const char* what;
    std::string json;
    Expected expected;
  };
  const Row rows[] = {
      {"a title of 4 KiB",
       LockScreenFile(longest, "D", "C"),
       {longest, "D", "C", "", {kAssetPath}, true}},
      {"a title over 4 KiB",
       LockScreenFile(tooLong, "D", "C"),
       {"", "D", "C", "", {kAssetPath}, true}},
      {"brackets inside a string are no nesting",
       LockScreenFile(std::string(100, '['), "D", "C"),
       {std::string(100, '['), "D", "C", "", {kAssetPath}, true}},
      {"a NUL in the credit",
       Replace(LockScreenFile("T", "D", "CXC"), "CXC", "C\\u0000C"),
       {"T", "D", "", "", {kAssetPath}, true}},
      {"a hash of the wrong length beside a path",
       Replace(LockScreenFile("T", "D", "C"), kHash, "AAEC"),
       {"T", "D", "C", "", {kAssetPath}, false}},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    CheckTold(ParseLockScreenStory(row.json), {row.expected});
  }
}

// Only the standard base64 alphabet is accepted, for exactly 32 bytes: 44 characters with one '=',
// or the same 43 without it.
TEST_CASE("HashesAreBase64OfExactly32Bytes") {
  CHECK(HashFromBase64(kHash) == CountingHash());
  // Cutting to 43 characters removes the single '=', so the unpadded form decodes to the same
  // hash.
  CHECK(HashFromBase64(std::string_view(kHash).substr(0, 43)) == CountingHash());
  const char* wrong[] = {
      "",
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==",   // 31 bytes
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g",   // 33 bytes
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8==",  // padded twice
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8A",   // 44 characters, no padding
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh9=",   // bits left over
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd Hh8",   // a blank
      "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh-_",   // the URL alphabet
  };
  // Every one of these, including the empty text, must give no hash at all rather than a partial
  // one.
  for (const char* text : wrong) {
    INFO(text);
    CHECK_FALSE(HashFromBase64(text).has_value());
  }
}

// OpenableLink returns the text to open, or empty for anything it will not open. One leading
// microsoft-edge: prefix is stripped and the scheme is matched in any letters; only http and https
// with a host are kept, with no user part, blank, quote, control byte or invalid UTF-8, and with a
// port of digits only. 123456 is refused because it is above 65535, the largest port.
TEST_CASE("OnlyHttpAndHttpsLinksMayBeOpened") {
  struct Row {
    std::string link;
    std::string openable;
  };
  const Row rows[] = {
      {"https://www.bing.com/search?q=a%20b", "https://www.bing.com/search?q=a%20b"},
      {"microsoft-edge:https://www.bing.com/x", "https://www.bing.com/x"},
      {"Microsoft-Edge:HTTP://Example.com", "HTTP://Example.com"},
      {"http://example.com:8080/p#f", "http://example.com:8080/p#f"},
      {"https://example.com:44300/x", "https://example.com:44300/x"},
      {Utf8(u8"https://example.com/冰岛"), Utf8(u8"https://example.com/冰岛")},
      {"", ""},
      {"file:///C:/Windows/System32/cmd.exe", ""},
      {"file://server/share/x.exe", ""},
      {"cmd", ""},
      {"cmd.exe /c calc", ""},
      {"C:\\Windows\\System32\\calc.exe", ""},
      {"microsoft-edge:file:///C:/x", ""},
      {"microsoft-edge:microsoft-edge:https://a.example", ""},
      {"javascript:alert(1)", ""},
      {"ms-settings:display", ""},
      {"https://", ""},
      {"https:///path", ""},
      {"https:\\\\example.com", ""},
      {"https://exa mple.com", ""},
      {"https://example.com/a b", ""},
      {"https://example.com/?q=a b", ""},
      {"https://example.com/\" --new-window", ""},
      {"https://example.com/\r\nx", ""},
      {"https://user@example.com", ""},
      {"https://example.com:/x", ""},
      {"https://example.com:80a/x", ""},
      {"https://example.com:123456/x", ""},
      {" https://example.com", ""},
      {"https://example.com/\xC3\x28", ""},
  };
  for (const Row& row : rows) {
    INFO(row.link);
    CHECK_EQ(OpenableLink(row.link), row.openable);
  }
}

TEST_CASE("TheBookMatchesByPathWithoutCaseAndByHashTheEarlierSourceWinning") {
  // Each story carries only a title, which is all Find's result is checked by.
  auto story = [](const char* title) {
    auto made = std::make_shared<PictureStory>();
    made->title = title;
    return std::shared_ptr<const PictureStory>(made);
  };
  PictureHash hash = CountingHash();
  // A key that differs from hash only in its first byte, so a match by hash cannot come from a
  // prefix of the bytes.
  PictureHash other = hash;
  other[0] = 0xFF;
  ListedStories book;
  CHECK(book.empty());
  book.AddByPath("C:\\Assets\\ABC", StorySource::LockScreenFile, story("lock"));
  book.AddByHash(hash, StorySource::DownloadedReply, story("reply"));
  book.AddByHash(hash, StorySource::DownloadedReply, story("second reply"));
  book.AddByPath("C:\\Iris\\d.jpg", StorySource::DesktopValue, story("desktop"));
  book.AddByPath("C:\\Iris\\e.jpg", StorySource::DesktopValue, story("desktop e"));
  book.AddByHash(other, StorySource::DownloadedReply, story("other reply"));
  // Adding a path already held by a later source makes this earlier source's story the one found
  // for it; a second AddByHash from the same source, above, leaves the first story in place.
  book.AddByPath("C:\\Iris\\d.jpg", StorySource::LockScreenFile, story("lock of d"));
  // A trail byte in the letters' range is no letter: 0x95 0x41 and 0x95 0x61
  // are two characters.
  book.AddByPath("C:\\\x95\x41", StorySource::DesktopValue, story("upper trail"));
  CHECK_FALSE(book.empty());

  struct Row {
    const char* what;
    Text path;
    const PictureHash* hash;
    const char* title;  // nullptr: no story
  };
  // The rows show the sources ranked LockScreenFile, then DownloadedReply, then DesktopValue:
  // whichever of the path match and the hash match comes from the earlier source is returned, and
  // path letters are matched in any case except bytes that trail a double-byte character.
  const Row rows[] = {
      {"the path as added", "C:\\Assets\\ABC", nullptr, "lock"},
      {"the path in other letters", "c:\\assets\\abc", nullptr, "lock"},
      {"the path before the hash of a later source", "C:\\Assets\\abc", &hash, "lock"},
      {"the hash alone", "C:\\Assets\\other", &hash, "reply"},
      {"a later source's path gives way to an earlier source's hash", "C:\\IRIS\\E.JPG", &other,
       "other reply"},
      {"a later source's path alone", "C:\\IRIS\\E.JPG", nullptr, "desktop e"},
      {"a path added again by an earlier source", "C:\\Iris\\d.jpg", nullptr, "lock of d"},
      {"the trail byte as added", "c:\\\x95\x41", nullptr, "upper trail"},
      {"another trail byte", "C:\\\x95\x61", nullptr, nullptr},
      {"neither", "C:\\Assets\\none", nullptr, nullptr},
      {"no path, no hash", "", nullptr, nullptr},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    // A null hash pointer means the lookup is by path alone; an empty path with no hash finds
    // nothing.
    const auto found = book.Find(row.path, row.hash);
    if (row.title == nullptr) {
      CHECK(found == nullptr);
    } else {
      REQUIRE(found != nullptr);
      CHECK_EQ(found->title, row.title);
    }
  }
}

TEST_CASE("ALockScreenPictureMustBeAFileOfTheAssetFolder") {
  const Text assets = "C:\\Users\\u\\LocalState\\Assets";
  struct Row {
    Text path;
    Text name;  // empty: not one of the folder's files
  };
  // The hex escape is split from "abc" because a \x escape takes every hex digit after it, and a,
  // b and c are hex digits. Where 0x5C trails 0x95 it is part of a character, so the second of
  // these rows has no separator after Assets.
  const Row rows[] = {
      {"C:\\Users\\u\\LocalState\\Assets\\abc123", "abc123"},
      {"c:\\users\\U\\localstate\\ASSETS\\abc123", "abc123"},
      {"C:\\Users\\u\\LocalState\\Assets/abc123", "abc123"},
      {"C:/Users/u/LocalState/Assets/abc123", "abc123"},
      {"\\\\?\\C:\\Users\\u\\LocalState\\Assets\\abc123", "abc123"},
      {"C:\\Users\\u\\LocalState\\Assets\\sub\\abc123", ""},
      {"C:\\Users\\u\\LocalState\\Assets\\..\\..\\..\\Windows\\abc123", ""},
      {"C:\\Users\\u\\LocalState\\Assets\\..", ""},
      {"C:\\Users\\u\\LocalState\\Assets\\.", ""},
      {"C:\\Users\\u\\LocalState\\Assets\\", ""},
      {"C:\\Users\\u\\LocalState\\Assets", ""},
      {"C:\\Users\\u\\LocalState\\Assets2\\abc123", ""},
      {"C:\\Users\\u\\LocalState\\\\Assets\\abc123", ""},
      {"C:\\Users\\u\\LocalState\\.\\Assets\\abc123", ""},
      {"\\\\server\\share\\Assets\\abc123", ""},
      {"\\\\?\\UNC\\server\\Users\\u\\LocalState\\Assets\\abc123", ""},
      {"abc123", ""},
      {"", ""},
      // The trail byte 0x5C of a double-byte character is no separator.
      {"C:\\Users\\u\\LocalState\\Assets\\\x95\x5C"
       "abc",
       "\x95\x5C"
       "abc"},
      {"C:\\Users\\u\\LocalState\\Assets\x95\x5C"
       "abc",
       ""},
  };
  // Each row checks against the single folder, so only its spellings in other letters or
  // separators match.
  for (const Row& row : rows) {
    INFO(row.path);
    CHECK_EQ(NameInFolder(row.path, {assets}), row.name);
  }

  // The folder as Windows also spells it: a long user name and its 8.3 short
  // name, either of them at each place, in any letters.
  const std::vector<Text> spellings = {
      "C:\\Users\\John Smith\\AppData\\Local\\Packages\\Microsoft.Windows.Cdm\\LocalState\\Assets",
      "C:\\Users\\JOHNSM~1\\AppData\\Local\\Packages\\MICROS~1.CDM\\LOCALS~1\\Assets"};
  // Long and short spellings may be mixed component by component, but each short name only stands
  // for the component at its own place, for the same user and drive.
  const Row spelled[] = {
      {"C:\\Users\\JOHNSM~1\\AppData\\Local\\Packages\\MICROS~1.CDM\\LOCALS~1\\Assets\\abc", "abc"},
      {"C:\\Users\\johnsm~1\\AppData\\Local\\Packages\\Microsoft.Windows.Cdm\\LocalState\\"
       "Assets\\abc",
       "abc"},
      {"C:\\Users\\John Smith\\AppData\\Local\\Packages\\MICROS~1.CDM\\LocalState\\Assets\\abc",
       "abc"},
      // Another user's folder, or a short name at another place, is elsewhere.
      {"C:\\Users\\JOHNSM~2\\AppData\\Local\\Packages\\MICROS~1.CDM\\LOCALS~1\\Assets\\abc", ""},
      {"C:\\Users\\Jane\\AppData\\Local\\Packages\\Microsoft.Windows.Cdm\\LocalState\\Assets\\abc",
       ""},
      {"C:\\Users\\LOCALS~1\\AppData\\Local\\Packages\\MICROS~1.CDM\\LocalState\\Assets\\abc", ""},
      {"D:\\Users\\John Smith\\AppData\\Local\\Packages\\Microsoft.Windows.Cdm\\LocalState\\"
       "Assets\\abc",
       ""},
  };
  for (const Row& row : spelled) {
    INFO(row.path);
    CHECK_EQ(NameInFolder(row.path, spellings), row.name);
  }
  // With no folders given, no path is inside one.
  CHECK_EQ(NameInFolder("C:\\Users\\u\\LocalState\\Assets\\abc", {}), "");
  // PathFolderPart keeps everything before the last separator, and gives empty when there is no
  // separator at all.
  CHECK_EQ(PathFolderPart(assets), "C:\\Users\\u\\LocalState");
  CHECK_EQ(PathFolderPart("Assets"), "");
}
