// Deleting a picture: its copies in the kept folder (the files there with
// the same bytes) go to the Recycle Bin, never anywhere else, and never a
// file of Windows'. Whether the picture is then left out of the catalogue is
// the unwanted list's business (catalog_index.h).
#pragma once

#include <windows.h>

#include <vector>

#include "services/picture/readers.h"
#include "services/text.h"

// The files at the top level of folder that hold exactly these bytes, in
// the listing's order: those of the same size are read and compared. None
// for the empty folder text, no bytes, or a folder that cannot be listed.
std::vector<Text> KeptCopies(const Text& folder, Bytes bytes);

// What became of the copies.
struct RemoveReport {
  enum class Outcome {
    Removed,       // every file is gone (to the Recycle Bin, unless permanently)
    NoRecycleBin,  // the folder's drive has none: no file was touched
    Cancelled,     // the user stopped it, or refused the system's own warning
    Failed,        // error tells why
  };
  Outcome outcome = Outcome::Removed;
  unsigned long error = 0;  // Failed: the shell's answer (RemoveErrorText)
};

// Moves the files (all of one folder) to the Recycle Bin, or with
// permanently deletes them outright: only ever after the user said so.
// Where the Recycle Bin cannot take them, no file is touched.
RemoveReport RemoveCopies(HWND owner, const std::vector<Text>& files, bool permanently);

// The text of a failed removal's error. The shell's file operation answers
// with codes of its own (DE_..., older than the system's: several have a
// system error's number and another meaning), each told here in its own
// words with the code in hex; any other code is the system's error.
Text RemoveErrorText(unsigned long error);
