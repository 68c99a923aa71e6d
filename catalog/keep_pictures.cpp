/*
 * Turns a catalogue entry into the name its kept copy gets, and decides whether a copy is needed
 * at all. The stem is the entry's local date and time, then either its cleaned title or the start
 * of its asset name. DecideKeep first looks in the listed folder for a file of the same size and
 * bytes, and otherwise takes the first numbered name that no listed item holds, with ASCII letters
 * compared without case. KeptNameDate reads that date back out of a name, and the rest counts the
 * keepable entries and writes a keep's report as lines for the user.
 */
#include "catalog/keep_pictures.h"

#include <cstdio>

#include "catalog/scan_platform.h"

// Both PCX variants share one extension, and None falls out of the switch to nullptr, which marks
// bytes that are no picture.
const char* KeptExtension(PictureFormat format) {
  switch (format) {
    case PictureFormat::Jpeg:
      return "jpg";
    case PictureFormat::Png:
      return "png";
    case PictureFormat::Bmp:
      return "bmp";
    case PictureFormat::Gif:
      return "gif";
    case PictureFormat::Icon:
      return "ico";
    case PictureFormat::Cursor:
      return "cur";
    case PictureFormat::Pcx8:
    case PictureFormat::Pcx1:
      return "pcx";
    case PictureFormat::None:
      break;
  }
  return nullptr;
}

// A lead byte always takes its trail byte with it: "ab", then a double-byte character, then "c",
// with count 3 gives "ab" and the pair, four bytes.
Text LeadingCharacters(const Text& text, int count) {
  std::size_t end = 0;
  for (int taken = 0; taken < count && end < text.size(); ++taken) {
    const bool pair = IsLeadByte936(static_cast<std::uint8_t>(text[end])) && end + 1 < text.size();
    end += pair ? 2 : 1;
  }
  return text.substr(0, end);
}

// With 2021-06-15 08:05:09 and asset "image_001", the stem is "2021-06-15 080509 image_00", the
// name cut to eight characters.
Text KeptStem(const DateFields& local, const Text& assetName) {
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d%02d%02d", local.year, local.month,
                local.day, local.hour, local.minute, local.second);
  const Text part = LeadingCharacters(assetName, 8);
  return part.empty() ? Text(date) : Text(date) + " " + part;
}

// Any n of 1 or less gives the plain name, and n = 3 gives "stem (3).jpg".
Text KeptName(const Text& stem, const char* extension, int n) {
  const Text dotted = Text(".") + extension;
  if (n <= 1) return stem + dotted;
  return stem + " (" + std::to_string(n) + ")" + dotted;
}

std::optional<DateValue> KeptNameDate(const Text& name) {
  // d for a digit; every other character stands for itself.
  static constexpr char kShape[] = "dddd-dd-dd dddddd";
  // kShape is 17 characters long, so "2021-06-15 080509 x.jpg" passes this check on its first 17
  // bytes.
  constexpr std::size_t kLength = sizeof kShape - 1;
  if (name.size() < kLength) return std::nullopt;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < kLength; ++i) {
    if (kShape[i] == 'd' ? !digit(name[i]) : name[i] != kShape[i]) return std::nullopt;
  }
  // A digit right after the shape, as in "2021-06-15 0805091", means a longer number, and the name
  // is then read as no kept name.
  if (name.size() > kLength && digit(name[kLength])) return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (name[i] - '0');
    return value;
  };
  // The program's dates begin in the year 100: an earlier one is no date of its.
  const std::optional<DateValue> date = DateFromFields(number(0, 4), number(5, 2), number(8, 2),
                                                       number(11, 2), number(13, 2), number(15, 2));
  // DateFromFields refuses impossible fields such as month 13, and the year test keeps out 0000 to
  // 0099.
  if (!date || *date < kMinDate) return std::nullopt;
  return date;
}

// Only a..z are folded, to upper case; a byte of 0x80 or more that is no lead byte must match
// exactly.
bool SameFileName(const Text& a, const Text& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<std::uint8_t>(a[i]);
    const auto y = static_cast<std::uint8_t>(b[i]);
    // Only a's byte is tested as a lead byte, which is enough because the pair must then equal b's
    // pair byte for byte.
    if (IsLeadByte936(x) && i + 1 < a.size()) {
      // The pair compares as it is: a trail byte in the letters' range is no letter.
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    auto fold = [](std::uint8_t c) {
      return static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    };
    if (fold(x) != fold(y)) return false;
  }
  return true;
}

// sameBytes is reached only for files whose size matches, and the first match in listing order
// wins.
std::optional<Text> SameFileIn(std::uint64_t size, std::span<const FolderItem> folder,
                               const std::function<bool(const FolderItem&)>& sameBytes) {
  for (const FolderItem& item : folder) {
    if (!item.isFolder && item.size == size && sameBytes(item)) return item.name;
  }
  return std::nullopt;
}

// The loop always ends, since the listing is finite: at most folder.size() + 1 names are tried,
// each checked against every item.
Text FreeKeptName(const Text& stem, const char* extension, std::span<const FolderItem> folder) {
  for (int n = 1;; ++n) {
    Text name = KeptName(stem, extension, n);
    bool taken = false;
    for (const FolderItem& item : folder) {
      if (SameFileName(item.name, name)) {
        taken = true;
        break;
      }
    }
    if (!taken) return name;
  }
}

KeepDecision DecideKeep(const Text& stem, const char* extension, std::uint64_t size,
                        std::span<const FolderItem> folder,
                        const std::function<bool(const FolderItem&)>& sameBytes) {
  if (std::optional<Text> there = SameFileIn(size, folder, sameBytes))
    return {KeepDecision::Kind::AlreadyThere, std::move(*there)};
  return {KeepDecision::Kind::SaveAs, FreeKeptName(stem, extension, folder)};
}

// ".hidden" stays whole because its only dot is at 0, and "a.b.jpg" gives "a.b".
Text NameWithoutExtension(const Text& name) {
  // No trail byte of code page 936 is a dot (they run from 0x40 up).
  const std::size_t dot = name.rfind('.');
  return dot == Text::npos || dot == 0 ? name : name.substr(0, dot);
}

Text KeptStemOf(const PushEntry& entry) {
  return KeptStem(FieldsFromDate(ClampDate(entry.date)), NameWithoutExtension(entry.name));
}

// The blank flag writes one space only before the next kept character and only after something is
// already kept, so leading blanks go and runs collapse.
Text KeptTitle(const Text& title) {
  Text cleaned;
  bool blank = false;
  for (std::size_t i = 0; i < title.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(title[i]);
    if (IsLeadByte936(byte)) {
      // A lead byte with nothing after it is half a character: left out.
      if (i + 1 >= title.size()) break;
      if (blank && !cleaned.empty()) cleaned += ' ';
      blank = false;
      cleaned += title.substr(i, 2);
      ++i;
      continue;
    }
    // Control characters and, below, forbidden characters vanish without counting as a blank, so
    // "a:b" gives "ab" while "a: b" gives "a b".
    if (byte < 0x20 || byte == 0x7F) continue;
    if (byte == ' ') {
      blank = true;
      continue;
    }
    if (Text("\\/:*?\"<>|").find(static_cast<char>(byte)) != Text::npos) continue;
    if (blank && !cleaned.empty()) cleaned += ' ';
    blank = false;
    cleaned += static_cast<char>(byte);
  }
  // The cut counts the cleaned characters, and it can end the text on a blank or a dot, which the
  // loop below trims.
  cleaned = LeadingCharacters(cleaned, kKeptTitleCharacters);
  // No trail byte of code page 936 is a dot or a blank (they run from 0x40).
  while (!cleaned.empty() && (cleaned.back() == '.' || cleaned.back() == ' ')) cleaned.pop_back();
  return cleaned;
}

Text KeptStemOf(const PushEntry& entry, const Text& title) {
  const Text kept = KeptTitle(title);
  if (kept.empty()) return KeptStemOf(entry);
  // A title replaces the asset name, so the stem is the date alone, a space, then the title.
  return KeptStem(FieldsFromDate(ClampDate(entry.date)), Text()) + " " + kept;
}

bool IsPlaceholder(const PushEntry& entry) {
  return entry.path == kNoPushFound && entry.width == 0 && entry.height == 0;
}

Text KeepSummaryLine(const KeepReport& report) {
  return "新保存 " + IntToText(report.saved) + " 张，已在文件夹中 " +
         IntToText(report.alreadyThere) + " 张，失败 " +
         IntToText(static_cast<std::int32_t>(report.failures.size())) + " 张。";
}

Text KeepFailureLine(const KeepFailure& failure, const Text& errorText) {
  Text line = failure.name + "：" + errorText;
  if (!failure.bytesKeptIn.empty()) line += "（图片已写入 " + failure.bytesKeptIn + "）";
  if (!failure.leftBehind.empty()) line += "（未能删除临时文件 " + failure.leftBehind + "）";
  if (failure.damaged) line += "（这个文件只写入了一部分，已损坏）";
  return line;
}

Text KeepMessage(const KeepReport& report, const Text& folder,
                 const std::function<Text(unsigned long)>& errorText, int maxListed) {
  Text message = KeepSummaryLine(report) + "\r\n文件夹：" + folder;
  if (report.failures.empty()) return message;
  message += "\r\n\r\n未能保存：";
  int listed = 0;
  for (const KeepFailure& failure : report.failures) {
    // With 25 failures and maxListed 20, twenty lines are listed and then a count of 5; a negative
    // maxListed never equals listed, so every failure is listed.
    if (listed == maxListed) {
      const auto more = static_cast<std::int32_t>(report.failures.size()) - listed;
      message += "\r\n……另有 " + IntToText(more) + " 张未能保存。";
      break;
    }
    message += "\r\n" + KeepFailureLine(failure, errorText(failure.error));
    ++listed;
  }
  return message;
}

// Positions run 1 through Count, as EntryAt takes them.
std::int32_t KeepablePictures(const PushCatalog& catalog) {
  std::int32_t count = 0;
  for (std::int32_t position = 1; position <= catalog.Count(); ++position)
    if (!IsPlaceholder(catalog.EntryAt(position))) ++count;
  return count;
}
