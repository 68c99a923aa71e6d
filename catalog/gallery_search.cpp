#include "catalog/gallery_search.h"

#include <cstdio>

#include "services/story.h"

namespace {

// The bytes of the character that begins at i: two for a lead byte with a
// byte after it, else one.
std::size_t CharLength(const Text& text, std::size_t i) {
  return IsLeadByte936(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

bool IsBlankAt(const Text& text, std::size_t i, std::size_t* length) {
  const auto c = static_cast<std::uint8_t>(text[i]);
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
    *length = 1;
    return true;
  }
  // The full-width space, U+3000.
  if (c == 0xA1 && i + 1 < text.size() && static_cast<std::uint8_t>(text[i + 1]) == 0xA1) {
    *length = 2;
    return true;
  }
  return false;
}

}  // namespace

Text GalleryTileText(DateValue date, const Text& title) {
  Text text = DateToText(date);
  if (!title.empty()) text += " " + title;
  return text;
}

Text IsoDateText(DateValue date) {
  const DateFields f = FieldsFromDate(ClampDate(date));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.year, f.month, f.day);
  return Text(text);
}

Text GallerySearchText(DateValue date, const Text& title, const Text& description,
                       const Text& credit) {
  // A line feed is a blank: no word of a search holds one, so none matches
  // across two texts.
  return FoldedPath(DateToText(date) + "\n" + IsoDateText(date) + "\n" + title + "\n" +
                    description + "\n" + credit);
}

std::vector<Text> GallerySearchWords(const Text& search) {
  std::vector<Text> words;
  Text word;
  std::size_t i = 0;
  while (i < search.size()) {
    std::size_t length = 0;
    if (IsBlankAt(search, i, &length)) {
      if (!word.empty()) words.push_back(FoldedPath(word));
      word.clear();
      i += length;
      continue;
    }
    length = CharLength(search, i);
    word.append(search, i, length);
    i += length;
  }
  if (!word.empty()) words.push_back(FoldedPath(word));
  return words;
}

bool GalleryMatches(const Text& searchText, const std::vector<Text>& words) {
  for (const Text& word : words) {
    bool found = false;
    // Tried at the start of each character only: the trail byte of one and
    // the lead byte of the next spell no third.
    for (std::size_t i = 0; i + word.size() <= searchText.size() && !found;
         i += CharLength(searchText, i)) {
      found = searchText.compare(i, word.size(), word) == 0;
    }
    if (!found) return false;
  }
  return true;
}

std::vector<std::int32_t> GalleryFilter(const std::vector<Text>& searchTexts,
                                        const std::vector<Text>& words) {
  std::vector<std::int32_t> found;
  found.reserve(searchTexts.size());
  for (std::size_t i = 0; i < searchTexts.size(); ++i) {
    if (GalleryMatches(searchTexts[i], words)) found.push_back(static_cast<std::int32_t>(i));
  }
  return found;
}
