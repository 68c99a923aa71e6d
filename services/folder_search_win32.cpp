// The one listing of a folder, through the wide API.
#include "services/folder_search.h"

#include <string>

#include "services/file_time.h"
#include "services/text_convert.h"

namespace {

void Take(const WIN32_FIND_DATAW& found, ListedItem* item) {
  const std::optional<Text> name = TextFromWide(found.cFileName);
  item->name = name.value_or(Text());
  item->spelled = name.has_value();
  item->isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Only a reparse point that stands for another name (a junction, a
  // symbolic link) leads elsewhere; a cloud placeholder, a deduplicated or a
  // compressed file is a reparse point too, and a file like any other. A
  // listing that gives no tag (Windows always does; Wine gives none for a
  // symbolic link of its host) tells nothing: not following it is safe.
  const DWORD tag = found.dwReserved0;
  item->isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                 (tag == 0 || IsReparseTagNameSurrogate(tag));
  item->size = std::uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
  item->writeTime = std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32 |
                    found.ftLastWriteTime.dwLowDateTime;
  item->date = DateFromFileTime(found.ftLastWriteTime);
}

}  // namespace

FolderSearch::FolderSearch(const FolderSearchCalls& calls, const Text& pattern, ListedItem* item)
    : calls_(calls) {
  const std::wstring wide = WideFromText(pattern);
  if (wide.empty()) return;
  WIN32_FIND_DATAW found;
  search_.reset(calls_.FindFirstFileW(wide.c_str(), &found));
  if (search_) Take(found, item);
}

bool FolderSearch::Next(ListedItem* item) {
  if (!search_) return false;
  WIN32_FIND_DATAW found;
  if (!calls_.FindNextFileW(search_.get(), &found)) return false;
  Take(found, item);
  return true;
}
