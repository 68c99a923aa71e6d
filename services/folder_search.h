// The program's one listing of a folder: FindFirstFileW and FindNextFileW,
// each item's name in code page 936 as it is, never a look-alike (an item
// code page 936 cannot spell comes with spelled false), with the kind of
// reparse point it is and its date. The lock-screen scan, the desktop's
// folders and keeping all list through it.
#pragma once

#include <windows.h>

#include "services/listed_item.h"
#include "services/win32_handles.h"

// The calls a search makes; a test may stand in for them.
struct FolderSearchCalls {
  decltype(&::FindFirstFileW) FindFirstFileW = ::FindFirstFileW;
  decltype(&::FindNextFileW) FindNextFileW = ::FindNextFileW;
};

// A search over a pattern ("C:\folder\*"), ended when it goes.
class FolderSearch {
 public:
  // Starts the search with its first item in *item; false (as a bool) when
  // nothing is found.
  FolderSearch(const FolderSearchCalls& calls, const Text& pattern, ListedItem* item);
  explicit operator bool() const { return static_cast<bool>(search_); }
  // The following item, or false at the end.
  bool Next(ListedItem* item);

 private:
  FolderSearchCalls calls_;
  UniqueFindHandle search_;
};
