#include "app/save_all.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>

#include "app/console_lines.h"
#include "app/program.h"
#include "catalog/catalog_index.h"
#include "catalog/keep_pictures.h"
#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "services/files.h"
#include "services/settings.h"
#include "services/story_sources.h"
#include "services/text_convert.h"

namespace {

constexpr const char* kUsage = "用法：Verandel.exe /saveall \"文件夹\"";

// The folder argument as a full code-page-936 path, or why it will not do.
std::optional<Text> TargetFolder(const std::vector<std::wstring>& arguments,
                                 const ConsoleLines& console) {
  const std::optional<std::wstring> full = SaveAllFolderPath(arguments);
  if (!full) {
    console.Line(kUsage);
    return std::nullopt;
  }
  const std::optional<Text> folder = TextFromWide(*full);
  if (!folder) {
    console.Line("文件夹的路径中有本程序无法使用的字符，请换一个文件夹。");
    return std::nullopt;
  }
  const DWORD attributes = GetFileAttributesA(folder->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    console.Line("文件夹不存在：" + *folder);
    return std::nullopt;
  }
  return folder;
}

// How many characters of a full path are its root: "D:\" or
// "\\server\share\"; 0 for anything else.
std::size_t RootLength(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return 3;
  if (path.rfind(L"\\\\", 0) != 0) return 0;
  std::size_t separators = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == L'\\' && ++separators == 4) return i + 1;
  }
  return path.size();
}

}  // namespace

std::optional<std::vector<std::wstring>> SaveAllArguments(const wchar_t* commandLine) {
  if (commandLine == nullptr || *commandLine == L'\0') return std::nullopt;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
  if (arguments == nullptr) return std::nullopt;
  std::optional<std::vector<std::wstring>> result;
  if (count >= 2 && lstrcmpiW(arguments[1], L"/saveall") == 0)
    result.emplace(arguments + 2, arguments + count);
  LocalFree(arguments);
  return result;
}

std::optional<std::wstring> SaveAllFolderPath(const std::vector<std::wstring>& arguments) {
  if (arguments.size() != 1) return std::nullopt;
  std::wstring given = arguments[0];
  // Blanks that close the command line (a .bat line, a shortcut) belong to
  // no argument, but one quoted to its end keeps them: no folder ends in one.
  while (!given.empty() && (given.back() == L' ' || given.back() == L'\t')) given.pop_back();
  // A backslash before the closing quote ("D:\" or "D:\Pictures\") escapes
  // it: the quote reaches us in the backslash's place, and the rest of the
  // command line with it. No path holds a quote.
  if (!given.empty() && given.back() == L'"') given.back() = L'\\';
  if (given.empty() || given.find(L'"') != std::wstring::npos) return std::nullopt;
  std::wstring full(32768, L'\0');
  const DWORD length =
      GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return std::nullopt;
  full.resize(length);
  // "D:\Pictures\" is the folder D:\Pictures; a root keeps its backslash.
  while (full.size() > RootLength(full) && full.back() == L'\\') full.pop_back();
  return full;
}

int RunSaveAll(const std::vector<std::wstring>& arguments) {
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const ConsoleLines console;
  // The folder is taken relative to the caller's current directory, before
  // the program's own folder becomes current as at every start.
  const std::optional<Text> folder = TargetFolder(arguments, console);
  if (!folder) return kSaveAllWrongCommandLine;
  MakeOwnFolderCurrent();

  // The index spares the files it knows, and its unwanted list keeps the
  // pictures the user deleted out of the folder.
  const std::unique_ptr<CatalogIndex> index = OpenCatalogIndex();
  const std::unique_ptr<PushCatalog> catalog =
      PushCatalog::CreateFromAssetFolder(Win32ScanPlatform(), ReadDesktopSpotlight(), index.get());
  if (index) {
    const PushCatalog::IndexChanges changes = catalog->TakeIndexChanges();
    index->Store(changes.files, changes.gone);  // a cache: a failed write is no loss
  }
  if (catalog->IsWindowsFolder(*folder)) {
    console.Line(kWindowsFolderRefused + *folder);
    return kSaveAllWrongCommandLine;
  }
  if (KeepablePictures(*catalog) == 0) {
    console.Line(kNothingToKeep);
    return kSaveAllKept;
  }
  const std::shared_ptr<const StoryBook> stories = ReadStoryBook(
      Win32StoryPlatform(), catalog->GetAssetFolder(), catalog->with_desktop_pictures());
  const KeepReport report = KeepAllPictures(*catalog, *folder, *stories);
  WriteKeepFolder(*folder, nullptr);  // remembered for the collection, where it can be
  for (const KeepFailure& failure : report.failures)
    console.Line(KeepFailureLine(failure, SystemErrorText(failure.error)));
  console.Line(KeepSummaryLine(report) + " 文件夹：" + *folder);
  return report.AllKept() ? kSaveAllKept : kSaveAllFailed;
}
