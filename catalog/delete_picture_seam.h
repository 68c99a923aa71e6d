// The shell's calls of a delete, gathered so that a test can stand in for
// them: a drive with no Recycle Bin (a network folder), an operation that
// fails or is stopped, and what the operation is asked to do. Every member
// defaults to the real API; RemoveCopies without a platform uses the real one.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include "catalog/delete_picture.h"

struct RecyclePlatform {
  decltype(&::SHQueryRecycleBinW) SHQueryRecycleBinW = ::SHQueryRecycleBinW;
  decltype(&::SHFileOperationW) SHFileOperationW = ::SHFileOperationW;
};

RemoveReport RemoveCopies(const RecyclePlatform& shell, HWND owner, const std::vector<Text>& files,
                          bool permanently);
