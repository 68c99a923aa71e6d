// Deleting a picture's kept copies on Windows: the folder's listing, the
// files' bytes, and the shell's file operation with undo allowed.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>

#include "catalog/delete_picture.h"
#include "catalog/delete_picture_seam.h"
#include "services/files.h"
#include "services/folder_search.h"
#include "services/text_convert.h"

namespace {

// The shell's own answers that are no system error (shellapi.h names none
// of them): the operation was stopped, and those told in their own words.
constexpr unsigned long kShellCancelled = 0x75;  // DE_OPCANCELLED

struct ShellError {
  unsigned long code;
  const char* text;
};
constexpr ShellError kShellErrors[] = {
    {0x71, "源文件和目标文件是同一个文件。"},
    {0x72, "多个源文件只对应一个目标文件。"},
    {0x73, "重命名时不能移到另一个文件夹。"},
    {0x74, "不能对根文件夹进行这个操作。"},
    {0x75, "操作已取消。"},
    {0x76, "目标文件夹在源文件夹之中。"},
    {0x78, "安全设置拒绝访问源文件。"},
    {0x79, "源路径或目标路径太长。"},
    {0x7A, "源文件和目标的数目不一致。"},
    {0x7C, "源路径或目标路径无效。"},
    {0x7D, "源文件夹和目标文件夹是同一个文件夹。"},
    {0x7E, "目标是一个已有的文件，而不是文件夹。"},
    {0x80, "目标是一个已有的文件夹，而不是文件。"},
    {0x81, "文件名太长。"},
    {0x82, "目标是只读的 CD-ROM，也许尚未格式化。"},
    {0x83, "目标是只读的 DVD，也许尚未格式化。"},
    {0x84, "目标是可写的 CD，也许尚未格式化。"},
    {0x85, "文件太大，目标介质或文件系统无法容纳。"},
    {0x86, "源是只读的 CD-ROM，也许尚未格式化。"},
    {0x87, "源是只读的 DVD，也许尚未格式化。"},
    {0x88, "源是可写的 CD，也许尚未格式化。"},
    {0xB7, "操作中的路径太长。"},
    {0x402, "发生未知错误，通常是源路径或目标路径无效。"},
    {0x10000, "目标位置发生了错误。"},
    {0x10074, "目标是根文件夹，不能重命名。"},
};

}  // namespace

Text RemoveErrorText(unsigned long error) {
  for (const ShellError& known : kShellErrors) {
    if (known.code != error) continue;
    char code[32];
    std::snprintf(code, sizeof code, "0x%lX", error);
    return Text(known.text) + "（外壳错误代码 " + code + "）";
  }
  return SystemErrorText(error);
}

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
  if (operation.fAnyOperationsAborted || result == static_cast<int>(kShellCancelled) ||
      result == ERROR_CANCELLED) {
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
