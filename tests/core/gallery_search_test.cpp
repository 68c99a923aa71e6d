// The gallery's tile texts and its search: which pictures a search finds.
#include "catalog/gallery_search.h"

#include <string>
#include <vector>

#include "tests/support/doctest.h"

namespace {

// Code page 936 spellings, written as bytes so that the native build (whose
// literals are UTF-8) holds the same texts as the program.
const Text kDenmark = "\xB5\xA4\xC2\xF3";  // 丹麦
const Text kLake = "\xBA\xFE";             // 湖
const Text kWhich = "\xC4\xC4";            // 哪: the trail of 的 and the lead of 年
const Text kOfYear = "\xB5\xC4\xC4\xEA";   // 的年
// The code page 936 full-width space. The search splits words on it just as it does on ASCII
// blanks and tabs.
const Text kFullWidthSpace = "\xA1\xA1";

// 2021-06-15 12:00, 2019-12-01 00:00, 2020-02-29 08:30.
const DateValue kJune = *DateFromFields(2021, 6, 15, 12, 0, 0);
const DateValue kDecember = *DateFromFields(2019, 12, 1, 0, 0, 0);
const DateValue kLeapDay = *DateFromFields(2020, 2, 29, 8, 30, 0);

struct Picture {
  DateValue date;
  Text title, description, credit;
};

// Builds one search text per picture from its date, title, description and credit, in the order of
// the pictures. The indexes GalleryFilter returns are therefore 0-based positions in this vector.
std::vector<Text> SearchTexts(const std::vector<Picture>& pictures) {
  std::vector<Text> texts;
  for (const Picture& p : pictures)
    texts.push_back(GallerySearchText(p.date, p.title, p.description, p.credit));
  return texts;
}

}  // namespace

// With no title, the tile text is DateToText's date alone; otherwise it is the date, one space and
// the title. IsoDateText pads month and day to two digits, as 2019-12-01 shows.
TEST_CASE("TileTextIsTheStatusBarsDateThenTheTitle") {
  CHECK_EQ(GalleryTileText(kJune, Text()), DateToText(kJune));
  CHECK_EQ(GalleryTileText(kJune, kDenmark), DateToText(kJune) + " " + kDenmark);
  CHECK_EQ(IsoDateText(kJune), "2021-06-15");
  CHECK_EQ(IsoDateText(kDecember), "2019-12-01");
}

// kJune + 1.0 is a later date sharing the year 2021 with the first picture but not its date text.
// So "2021" finds both, and the full date finds only picture 0.
TEST_CASE("SearchFindsEveryWordInTheDatesAndTheStory") {
  const std::vector<Picture> pictures = {
      {kJune, "Danmark " + kLake, "Morning mist over " + kOfYear, "Jens Hansen/Getty"},
      {kDecember, "Lofoten, Norway", "", "Ola Nordmann"},
      {kLeapDay, kDenmark, "Copenhagen harbour", ""},
      {kJune + 1.0, "", "", ""},
  };
  const std::vector<Text> texts = SearchTexts(pictures);
  struct Case {
    const char* what;
    Text search;
    std::vector<std::int32_t> found;
  };
  // Latin words match regardless of case, and every word of a search must occur somewhere in the
  // same picture's text. The bytes C4 C4 occur across the boundary of B5 C4 C4 EA, so picture 0
  // would match if the text were searched byte by byte. The expected empty result shows that a
  // match must start on a double-byte character boundary.
  const std::vector<Case> cases = {
      {"nothing in force", "", {0, 1, 2, 3}},
      {"blanks alone", "  \t" + kFullWidthSpace, {0, 1, 2, 3}},
      {"the date as the tile writes it", DateToText(kJune), {0}},
      {"a year", "2021", {0, 3}},
      {"the date as 2021-06-15", "2021-06-15", {0}},
      {"a month in the dashed form", "-12-", {1}},
      {"a title, another case", "DANMARK", {0}},
      {"a description, lower case", "copenhagen", {2}},
      {"a credit", "getty", {0}},
      {"several words, each somewhere", "lofoten nordmann", {1}},
      {"several words, one missing", "lofoten hansen", {}},
      {"words apart by a full-width space", "danmark" + kFullWidthSpace + "mist", {0}},
      {"Chinese as written", kDenmark, {2}},
      {"Chinese beside Latin", kLake + " 2021", {0}},
      {"no character made of two halves", kWhich, {}},
      {"nothing found", "Patagonia", {}},
  };
  // GallerySearchWords splits the search into words. An empty or all-blank search leaves every
  // picture in.
  for (const Case& c : cases) {
    CAPTURE(c.what);
    CHECK_EQ(GalleryFilter(texts, GallerySearchWords(c.search)), c.found);
  }
}
