// The rule that names kept pictures and decides what a folder already holds:
// names from a local date and the asset name, the extension from the bytes,
// " (n)" for a name taken, and identical bytes found under any name.
#include <map>
#include <string>
#include <vector>

#include "catalog/keep_pictures.h"
#include "catalog/scan_platform.h"
#include "tests/support/doctest.h"

namespace {

// Text of explicit code-page-936 bytes, the same in every build.
const Text kYear = "\xC4\xEA";     // 年
const Text kMonth = "\xD4\xC2";    // 月
// Its second byte equals the path separator, so the rows that use it check that a 0x5C trail byte
// stays inside its character and is never treated as a separator.
const Text kTrail5C = "\x95\x5C";  // a character whose trail byte is a backslash

PushEntry EntryOn(DateValue date, const Text& name) {
  PushEntry entry;
  entry.name = name;
  entry.path = "C:\\Assets\\" + name;
  entry.width = 1920;
  entry.height = 1080;
  entry.date = date;
  return entry;
}

// Unwraps the result of DateFromFields, so every row must pass a date that exists.
DateValue On(int year, int month, int day, int hour, int minute, int second) {
  return DateFromFields(year, month, day, hour, minute, second).value();
}

// A long asset name whose first eight characters are the only part that reaches the stem.
const Text kHash = "9f3c0d6e1b2a4c5d8e7f6a5b4c3d2e1f0a9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d";

}  // namespace

// Each stem is the local date and time as "YYYY-MM-DD HHMMSS", a space, then the first eight
// characters of the asset name. A double-byte pair counts as one character, and a lone lead byte
// at the end counts alone. An extension after the last dot is dropped first unless that dot is the
// first character. So "image_001.jpg" becomes "image_001" and is then cut to "image_00". An empty
// name leaves no trailing space.
TEST_CASE("NamesComeFromTheLocalDateToTheSecondAndEightCharactersOfTheAssetName") {
  struct Row {
    const char* what;
    DateValue date;  // local, as the scan keeps it
    Text name;
    Text stem;
  };
  // The date is rounded to the nearest second before it is split, so 0.4 s before midnight names
  // the next day's 000000. A negative value keeps its fraction counted forward from its day: -1.25
  // is day -1, 1899-12-29, plus a quarter day, 06:00.
  const Row rows[] = {
      {"the last second of a day", On(2024, 5, 20, 23, 59, 59), kHash,
       "2024-05-20 235959 9f3c0d6e"},
      {"the first second of the next", On(2024, 5, 21, 0, 0, 0), kHash,
       "2024-05-21 000000 9f3c0d6e"},
      {"the last second of a year", On(2024, 12, 31, 23, 59, 59), "ab", "2024-12-31 235959 ab"},
      {"a leap day", On(2024, 2, 29, 12, 0, 7), "a", "2024-02-29 120007 a"},
      // Half a second short of midnight is the next day's first second, as
      // the status bar shows it.
      {"rounded over midnight", On(2020, 3, 1, 0, 0, 0) + 1.0 - 0.4 / 86400.0, "x",
       "2020-03-02 000000 x"},
      {"before 1899-12-30 with a time of day", -1.25, "x", "1899-12-29 060000 x"},
      {"the smallest date (a file gone after it was measured)", kMinDate, "x",
       "0100-01-01 000000 x"},
      {"eight characters exactly", On(2024, 1, 2, 3, 4, 5), "12345678",
       "2024-01-02 030405 12345678"},
      {"no asset name: no space either", On(2024, 1, 2, 3, 4, 5), "", "2024-01-02 030405"},
      {"double-byte characters count as one", On(2024, 1, 2, 3, 4, 5),
       kYear + "ab" + kMonth + "cdefgh", "2024-01-02 030405 " + kYear + "ab" + kMonth + "cdef"},
      {"a double-byte eighth character is kept whole", On(2024, 1, 2, 3, 4, 5),
       "abcdefg" + kYear + "z", "2024-01-02 030405 abcdefg" + kYear},
      {"eight double-byte characters are 16 bytes", On(2024, 1, 2, 3, 4, 5),
       kYear + kYear + kYear + kYear + kMonth + kMonth + kMonth + kMonth + kYear,
       "2024-01-02 030405 " + kYear + kYear + kYear + kYear + kMonth + kMonth + kMonth + kMonth},
      {"a trail byte 0x5C is part of its character", On(2024, 1, 2, 3, 4, 5),
       "abcdef" + kTrail5C + "xyz", "2024-01-02 030405 abcdef" + kTrail5C + "x"},
      {"a lead byte with nothing after it counts alone", On(2024, 1, 2, 3, 4, 5), "ab\xC4",
       "2024-01-02 030405 ab\xC4"},
      {"a desktop picture's name without its extension", On(2024, 1, 2, 3, 4, 5), "image_001.jpg",
       "2024-01-02 030405 image_00"},
      {"a short name loses its extension", On(2024, 1, 2, 3, 4, 5), "a.b.jpg",
       "2024-01-02 030405 a.b"},
      {"a name that begins with its only dot keeps it", On(2024, 1, 2, 3, 4, 5), ".jpg",
       "2024-01-02 030405 .jpg"},
  };
  // INFO labels a failing check with its row's description.
  for (const Row& row : rows) {
    INFO(row.what);
    CHECK_EQ(KeptStemOf(EntryOn(row.date, row.name)), row.stem);
  }
}

// The same moment in two zones: the local date and time the edge hands over
// decide the name, across midnight and across the year's end.
TEST_CASE("ATitleNamesThePictureCleanedAndCutToFortyCharacters") {
  const Text church =
      "\xB1\xF9\xB5\xBA\xCB\xB9\xC4\xCE\xC9\xBD\xB0\xEB\xB5\xBA\xB5\xC4\xBD\xCC\xCC\xC3";
  const Text bing = "\xB1\xF9";     // 冰
  const Text trail7C = "\x81\x7C";  // a character whose trail byte is '|'
  // Sixty double-byte characters are 120 bytes and come back as forty characters, 80 bytes, so the
  // 40 limit counts characters, not bytes.
  Text sixty, forty;
  for (int i = 0; i < 60; ++i) sixty += bing;
  for (int i = 0; i < 40; ++i) forty += bing;
  struct Row {
    const char* what;
    Text title;
    // An empty kept title means the stem falls back to the asset-name form.
    Text kept;  // empty: today's name
  };
  // Forbidden and control characters are removed only as standalone bytes: the 0x5C and 0x7C trail
  // bytes survive inside their pairs. Blanks are collapsed and trimmed after removal, so "a : b"
  // gives "a b". Thirty-nine 'a' plus " b" cuts to 39 'a' and a blank, and the trailing blank is
  // then trimmed. Thirty-nine 'a' plus two double-byte characters keeps exactly one of them.
  const Row rows[] = {
      {"a place", church, church},
      {"the characters Windows forbids", "a\\b/c:d*e?f\"g<h>i|j", "abcdefghij"},
      {"forbidden characters beside double-byte ones", bing + "\\" + kTrail5C + "|" + trail7C,
       bing + kTrail5C + trail7C},
      {"control characters",
       "a\tb\x01"
       "c\x7F"
       "d\r\n",
       "abcd"},
      {"blanks collapsed and trimmed", "  St   Mary " + bing + "  ", "St Mary " + bing},
      {"blanks around a removed character", "a : b", "a b"},
      {"no dot or blank at the end", "St. Peter. . ", "St. Peter"},
      {"sixty double-byte characters", sixty, forty},
      {"the cut never halves a character", Text(39, 'a') + bing + bing, Text(39, 'a') + bing},
      {"a cut that ends in a blank", Text(39, 'a') + " b", Text(39, 'a')},
      {"a lead byte with nothing after it", "ab\xC4", "ab"},
      {"only forbidden characters", "???", ""},
      {"only dots", "...", ""},
      {"nothing", "", ""},
  };
  PushEntry entry;
  entry.name = "9f3c0d6e1b2a4c5d";
  entry.date = On(2024, 5, 20, 23, 59, 59);
  for (const Row& row : rows) {
    INFO(row.what);
    CHECK_EQ(KeptTitle(row.title), row.kept);
    // With a title, the cleaned title replaces the asset-name part of the stem. When cleaning
    // leaves nothing, the result equals the stem without a title.
    CHECK_EQ(KeptStemOf(entry, row.title),
             row.kept.empty() ? KeptStemOf(entry) : "2024-05-20 235959 " + row.kept);
  }
  // The " (n)" counter goes after the title and before the extension.
  CHECK_EQ(KeptName(KeptStemOf(entry, church), "jpg", 2),
           "2024-05-20 235959 " + church + " (2).jpg");
}

// The fields are used as given, with no zone conversion, so one moment seen in different zones
// gives different names.
TEST_CASE("TheLocalFieldsMakeTheName") {
  struct Row {
    DateFields local;
    const char* stem;
  };
  const Row rows[] = {
      {{2020, 2, 29, 22, 30, 0}, "2020-02-29 223000 n"},  // 22:30 UTC at UTC
      {{2020, 3, 1, 6, 30, 0}, "2020-03-01 063000 n"},    // the same moment at UTC+8
      {{2019, 12, 31, 19, 0, 0}, "2019-12-31 190000 n"},  // 00:00 UTC at UTC-5
      {{2020, 1, 1, 0, 0, 0}, "2020-01-01 000000 n"},
      {{9999, 12, 31, 0, 0, 0}, "9999-12-31 000000 n"},
  };
  for (const Row& row : rows) {
    INFO(row.stem);
    CHECK_EQ(KeptStem(row.local, "n"), Text(row.stem));
  }
}

TEST_CASE("TheExtensionFollowsTheFormatOfTheBytes") {
  // Pads every signature to eight bytes with 0x55, so each row is long enough for detection and
  // only the leading signature decides the format.
  auto pad = [](std::vector<std::uint8_t> bytes) {
    while (bytes.size() < 8) bytes.push_back(0x55);
    return bytes;
  };
  struct Row {
    std::vector<std::uint8_t> bytes;
    // A null extension marks bytes that are not a picture and get no name.
    const char* extension;  // nullptr: no picture, nothing to name
  };
  const std::vector<Row> rows = {
      {pad({0xFF, 0xD8}), "jpg"},
      {pad({0x89, 'P', 'N', 'G'}), "png"},
      {pad({'B', 'M'}), "bmp"},
      {pad({'G', 'I', 'F', '8', '9', 'a'}), "gif"},
      {pad({'G', 'I', 'F', '8', '7', 'a'}), "gif"},
      {pad({0, 0, 1, 0, 1, 0}), "ico"},
      {pad({0, 0, 2, 0, 1, 0}), "cur"},
      {pad({0x0A, 5, 1, 8}), "pcx"},
      {pad({0x0A, 3, 1, 1}), "pcx"},
      {{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, nullptr},
  };
  for (const Row& row : rows) {
    const PictureFormat format = DetectPictureFormat(row.bytes);
    INFO(PictureFormatName(format));
    const char* extension = KeptExtension(format);
    // Nullness is compared first, and Text is built only when both sides are non-null, so no Text
    // is made from a null pointer.
    CHECK_EQ(extension == nullptr, row.extension == nullptr);
    if (extension != nullptr && row.extension != nullptr)
      CHECK_EQ(Text(extension), Text(row.extension));
  }
  // Count 1 adds no suffix; from 2 on, " (n)" goes before the dot.
  CHECK_EQ(KeptName("s", "jpg", 1), Text("s.jpg"));
  CHECK_EQ(KeptName("s", "png", 2), Text("s (2).png"));
  CHECK_EQ(KeptName("s", "gif", 12), Text("s (12).gif"));
}

// Only ASCII letters fold case. The second byte of a double-byte pair is compared exactly, even
// when it falls in the ASCII letter range.
TEST_CASE("FileNamesCompareWithoutLetterCaseButDoubleByteCharactersAsTheyAre") {
  CHECK(SameFileName("2024-01-02 030405 AbC.JPG", "2024-01-02 030405 aBc.jpg"));
  CHECK_FALSE(SameFileName("a.jpg", "a.jpgx"));
  CHECK_FALSE(SameFileName("a.jpg", "b.jpg"));
  // 0x81 0x61 and 0x81 0x41 are two different characters, not one in two cases.
  CHECK_FALSE(SameFileName("\x81\x61.jpg", "\x81\x41.jpg"));
  CHECK(SameFileName("\x81\x61.jpg", "\x81\x61.JPG"));
  CHECK(SameFileName(kYear + "a", kYear + "A"));
}

// What the folder already holds decides: identical bytes under any name are
// already there; a name held by anything else gets the next " (n)".
TEST_CASE("AlreadyThereByIdenticalBytesAndTheNextFreeNameOtherwise") {
  const Text stem = "2024-05-20 235959 5e6f7a8b";
  const std::uint64_t size = 1000;
  struct Row {
    const char* what;
    std::vector<FolderItem> folder;
    std::vector<Text> identical;  // the files whose bytes are the picture's
    KeepDecision::Kind kind;
    Text name;
    std::vector<Text> compared;  // the files whose bytes were looked at, in order
  };
  using Kind = KeepDecision::Kind;
  // Only regular files of exactly the picture's size have their bytes compared: other.txt of size
  // 5 and a file of size 77 are never read. A name taken by anything, in any letter case, moves to
  // the lowest free " (n)", and a free base name is used even when " (2)" is taken. A subfolder
  // blocks its name but is never compared. Comparison stops at the first identical file in listing
  // order, so c.jpg is not read.
  const Row rows[] = {
      {"an empty folder", {}, {}, Kind::SaveAs, stem + ".jpg", {}},
      {"the same bytes under another name",
       {{"other.txt", 5, false}, {"kept by hand.jpg", size, false}},
       {"kept by hand.jpg"},
       Kind::AlreadyThere,
       "kept by hand.jpg",
       {"kept by hand.jpg"}},
      {"another file under the name",
       {{stem + ".jpg", 77, false}},
       {},
       Kind::SaveAs,
       stem + " (2).jpg",
       {}},
      {"the same size, other bytes, under the name",
       {{stem + ".jpg", size, false}},
       {},
       Kind::SaveAs,
       stem + " (2).jpg",
       {stem + ".jpg"}},
      {"names taken up to (3), in another letter case",
       {{stem + ".JPG", 1, false}, {stem + " (2).jpg", 2, false}, {stem + " (3).Jpg", 3, false}},
       {},
       Kind::SaveAs,
       stem + " (4).jpg",
       {}},
      {"a gap is filled", {{stem + " (2).jpg", 2, false}}, {}, Kind::SaveAs, stem + ".jpg", {}},
      {"a subfolder takes up its name but holds nothing that counts",
       {{stem + ".jpg", 0, true}},
       {stem + ".jpg"},
       Kind::SaveAs,
       stem + " (2).jpg",
       {}},
      {"the first identical file in listing order",
       {{"a.jpg", size, false}, {"b.jpg", size, false}, {"c.jpg", size, false}},
       {"b.jpg", "c.jpg"},
       Kind::AlreadyThere,
       "b.jpg",
       {"a.jpg", "b.jpg"}},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    std::vector<Text> compared;
    // Records every item whose bytes DecideKeep asks about, so each row can check which files were
    // read and in what order.
    auto sameBytes = [&](const FolderItem& item) {
      compared.push_back(item.name);
      for (const Text& name : row.identical)
        if (name == item.name) return true;
      return false;
    };
    const KeepDecision decision = DecideKeep(stem, "jpg", size, row.folder, sameBytes);
    CHECK(decision.kind == row.kind);
    CHECK_EQ(decision.name, row.name);
    CHECK_EQ(compared, row.compared);
  }
}

// A separator is added only when the last character is not a backslash. An empty text stays empty,
// and a 0x5C that ends a double-byte pair does not count as a separator.
TEST_CASE("FolderTextsGetOneClosingSeparator") {
  CHECK_EQ(WithClosingSeparator("D:\\Pictures"), Text("D:\\Pictures\\"));
  CHECK_EQ(WithClosingSeparator("D:\\Pictures\\"), Text("D:\\Pictures\\"));
  CHECK_EQ(WithClosingSeparator("D:\\"), Text("D:\\"));
  CHECK_EQ(WithClosingSeparator(""), Text(""));
  // The folder's last character ends in 0x5C: still no separator.
  CHECK_EQ(WithClosingSeparator("D:\\" + kTrail5C), Text("D:\\" + kTrail5C + "\\"));
  CHECK_EQ(WithClosingSeparator("D:\\" + kTrail5C + "\\"), Text("D:\\" + kTrail5C + "\\"));
}

TEST_CASE("ThePlaceholderIsNoPicture") {
  PushEntry placeholder;
  // The placeholder has kNoPushFound as both its name and its path; an entry with only that name
  // and a real path is a picture.
  placeholder.name = placeholder.path = kNoPushFound;
  CHECK(IsPlaceholder(placeholder));
  PushEntry named = EntryOn(0.0, kNoPushFound);  // a real file of that name
  CHECK_FALSE(IsPlaceholder(named));

  PushCatalog only;
  only.Append(placeholder);
  // The placeholder is not counted, so a catalogue holding only it has nothing to keep.
  CHECK_EQ(KeepablePictures(only), 0);
  PushCatalog three;
  for (int i = 0; i < 3; ++i) three.Append(EntryOn(43891.0 + i, "n" + std::to_string(i)));
  CHECK_EQ(KeepablePictures(three), 3);
}

TEST_CASE("TheMessageCountsAndNamesEachFailureWithTheSystemsText") {
  KeepReport report;
  report.pictures = 7;
  report.saved = 3;
  report.alreadyThere = 2;
  // Each failure is reported with the system's text for its code. The b.png entry also names a
  // temporary file its picture was written to and one that could not be deleted. The true flag on
  // c.jpg adds the note that the file was only partly written.
  report.failures = {{"a.jpg", 5, "", ""},
                     {"b.png", 112, "D:\\k\\~vd0001.tmp", "D:\\k\\~vd0002.tmp"},
                     {"c.jpg", 112, "", "", true}};
  const std::map<unsigned long, Text> texts = {{5, "Access denied. (5)"},
                                               {112, "Disk full. (112)"}};
  // map::at throws for any code that has no text, so the test fails if the message asks for an
  // unexpected code.
  auto errorText = [&](unsigned long code) { return texts.at(code); };

  // The failed count is the length of the failure list, and the pictures field does not appear in
  // the line.
  CHECK_EQ(KeepSummaryLine(report), Text("新保存 3 张，已在文件夹中 2 张，失败 3 张。"));
  CHECK_EQ(KeepMessage(report, "D:\\k", errorText),
           Text("新保存 3 张，已在文件夹中 2 张，失败 3 张。\r\n文件夹：D:\\k\r\n\r\n未能保存："
                "\r\na.jpg：Access denied. (5)"
                "\r\nb.png：Disk full. (112)（图片已写入 D:\\k\\~vd0001.tmp）"
                "（未能删除临时文件 D:\\k\\~vd0002.tmp）"
                "\r\nc.jpg：Disk full. (112)（这个文件只写入了一部分，已损坏）"));
  // Past the first n failures, only how many more.
  CHECK_EQ(KeepMessage(report, "D:\\k", errorText, 1),
           Text("新保存 3 张，已在文件夹中 2 张，失败 3 张。\r\n文件夹：D:\\k\r\n\r\n未能保存："
                "\r\na.jpg：Access denied. (5)\r\n……另有 2 张未能保存。"));
  // With no failures, the message ends after the folder line, with no list heading.
  report.failures.clear();
  CHECK_EQ(KeepMessage(report, "D:\\k", errorText),
           Text("新保存 3 张，已在文件夹中 2 张，失败 0 张。\r\n文件夹：D:\\k"));
}
