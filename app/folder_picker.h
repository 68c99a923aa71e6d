// The system's folder picker for "保存全部图片…", and the conversion of the
// system's wide texts into the program's code page 936 at the edge.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "services/text.h"

// The wide text in code page 936; nothing when a character of it has no
// code-page-936 spelling (a folder the ANSI file functions could not reach).
std::optional<Text> TextFromWide(const std::wstring& wide);
// A code-page-936 text as a wide text.
std::wstring WideFromText(const Text& text);

struct PickedFolder {
  enum class Kind { Chosen, Cancelled, Unspellable };
  Kind kind = Kind::Cancelled;
  Text folder;  // Chosen: the folder; Unspellable: the path with its unspellable characters as "?"
};

// Asks for a folder, modal over owner, starting in `initial` when it is not
// empty: the Explorer-style picker (IFileOpenDialog with FOS_PICKFOLDERS),
// or SHBrowseForFolder where the system has no such picker.
PickedFolder PickFolder(HWND owner, const Text& title, const Text& initial);
