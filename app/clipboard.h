// Pictures put on the clipboard as Explorer puts files there: their paths as
// a file list (CF_HDROP), and one picture also as a bitmap (CF_DIB), so that
// a folder pastes the files and a painting program the picture.
#pragma once

#include <windows.h>

#include <vector>

#include "services/text.h"

// The paths (made whole) as a file list, DROPFILES and the names after it;
// nullptr where there is no memory for it. The caller owns it.
HGLOBAL MakeFileList(const std::vector<Text>& paths);

// False where the clipboard could not be had, or nothing could be put on it.
bool CopyPicturesToClipboard(HWND owner, const std::vector<Text>& paths);
