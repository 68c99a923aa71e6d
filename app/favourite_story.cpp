#include "app/favourite_story.h"

#include "services/text_convert.h"

std::string FavouriteTitle(const std::string& title, DateValue date) {
  // The titles are UTF-8 as Windows wrote them; the date text is code page
  // 936, which spells every character of it.
  return "\xE2\x98\x85 " +  // U+2605
         (title.empty() ? Utf8FromWide(WideFromText(DateToText(date))).value_or(std::string())
                        : title);
}

std::shared_ptr<const PictureStory> FavouriteStory(const PictureStory* story, DateValue date) {
  auto starred = std::make_shared<PictureStory>(story != nullptr ? *story : PictureStory());
  starred->title = FavouriteTitle(starred->title, date);
  return starred;
}
