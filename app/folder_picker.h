// The system's folder picker for "保存全部图片…".
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "services/text.h"

struct PickedFolder {
  enum class Kind { Chosen, Cancelled, Unspellable };
  Kind kind = Kind::Cancelled;
  Text folder;  // Chosen: the folder; Unspellable: the path with its unspellable characters as "?"
};

// Asks for a folder, modal over owner, starting in `initial` when it is not
// empty: the Explorer-style picker (IFileOpenDialog with FOS_PICKFOLDERS),
// or SHBrowseForFolder where the system has no such picker.
PickedFolder PickFolder(HWND owner, const Text& title, const Text& initial);
