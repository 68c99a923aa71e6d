// Deleting a picture's kept copies on Windows: the folder's listing, the
// files' bytes, and the shell's file operation with undo allowed.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>

#include "catalog/delete_picture.h"
#include "catalog/delete_picture_seam.h"
#include "services/files.h"
#include "services/folder_search.h"
#include "services/text_convert.h"

std::vector<Text> KeptCopies(const Text& folder, Bytes bytes) {
  std::vector<Text> copies;
  if (folder.empty() || bytes.empty()) return copies;
  const Text target = WithClosingSeparator(folder);
  ListedItem found;
  FolderSearch search(FolderSearchCalls(), target + "*", &found);
  if (!search) return copies;
  do {
    if (!found.spelled || found.isDirectory || found.size != bytes.size()) continue;
    const Text path = target + found.name;
    const ByteBuffer held = ReadWholeFile(path);
    const std::span<const std::uint8_t> other = held.bytes();
    if (std::equal(other.begin(), other.end(), bytes.begin(), bytes.end())) copies.push_back(path);
  } while (search.Next(&found));
  return copies;
}

RemoveReport RemoveCopies(const RecyclePlatform& shell, HWND owner, const std::vector<Text>& files,
                          bool permanently) {
  RemoveReport report;
  if (files.empty()) return report;
  // Each path ends in a NUL, and the list in one more.
  std::wstring list;
  for (const Text& file : files) list += WideFromText(file) + L'\0';
  list += L'\0';
  if (!permanently) {
    // A drive without a Recycle Bin (a network folder) would have the
    // operation delete outright: the user is asked first.
    SHQUERYRBINFO bin = {};
    bin.cbSize = sizeof bin;
    const std::wstring folder = WideFromText(files.front());
    if (FAILED(shell.SHQueryRecycleBinW(folder.c_str(), &bin))) {
      report.outcome = RemoveReport::Outcome::NoRecycleBin;
      return report;
    }
  }
  SHFILEOPSTRUCTW operation = {};
  operation.hwnd = owner;
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.c_str();
  // No question of the shell's own: the user has answered ours. Where the
  // shell still finds it cannot recycle a file, it warns before deleting it.
  operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  if (!permanently) operation.fFlags |= FOF_ALLOWUNDO | FOF_WANTNUKEWARNING;
  const int result = shell.SHFileOperationW(&operation);
  if (operation.fAnyOperationsAborted) {
    report.outcome = RemoveReport::Outcome::Cancelled;
  } else if (result != 0) {
    report.outcome = RemoveReport::Outcome::Failed;
    report.error = static_cast<unsigned long>(result);
  }
  return report;
}

RemoveReport RemoveCopies(HWND owner, const std::vector<Text>& files, bool permanently) {
  return RemoveCopies(RecyclePlatform(), owner, files, permanently);
}
