// One item of a folder's listing, as the program's one listing gives it.
#pragma once

#include <cstdint>
#include <optional>

#include "services/date.h"
#include "services/text.h"

struct ListedItem {
  Text name;
  bool isDirectory = false;
  std::uint64_t size = 0;  // of a file, in bytes, as the listing gives it
  // The file's last-write time as the listing gives it, the 64 bits of a
  // FILETIME; 0 where the platform has none, and the index is then not
  // trusted with the file.
  std::uint64_t writeTime = 0;
  // A junction, a symbolic link or another reparse point that stands for
  // another name. Cloud placeholders, deduplicated and compressed files are
  // reparse points of other kinds: files as any.
  bool isLink = false;
  // False where code page 936 cannot spell the item's own name: name then
  // stands for no file.
  bool spelled = true;
  // The file's date as GetFileDate gives it, where the listing has it at
  // hand: the reader then needs to ask for no date of its own.
  std::optional<DateValue> date = std::nullopt;
};
