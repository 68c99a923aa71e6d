#include "app/favourite_story.h"

#include "services/text_convert.h"

std::shared_ptr<const PictureStory> FavouriteStory(const PictureStory* story, DateValue date) {
  auto starred = std::make_shared<PictureStory>(story != nullptr ? *story : PictureStory());
  // The titles are UTF-8 as Windows wrote them; the date text is code page
  // 936, which spells every character of it.
  const std::string title =
      starred->title.empty() ? Utf8FromWide(WideFromText(DateToText(date))).value_or(std::string())
                             : starred->title;
  starred->title = "\xE2\x98\x85 " + title;  // U+2605
  return starred;
}
