// "/saveall FOLDER": which folder a command line names, as Windows splits it
// into arguments (CommandLineToArgvW), from a current folder that is neither
// the root nor the program's.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/save_all.h"
#include "tests/support/doctest.h"
#include "tests/support/wide_text.h"

// A closing backslash escapes the quote after it: "C:\" reaches the program
// as C: and a quote. Read as C:, it would be the current folder of drive C:
// (under a scheduled task with no folder to start in, System32), not its
// root.
TEST_CASE("TheFolderOfTheCommandLineIsTheOneTyped") {
  wchar_t windows[MAX_PATH] = {};
  REQUIRE(GetWindowsDirectoryW(windows, MAX_PATH) > 0);
  const std::wstring system32 = std::wstring(windows) + L"\\system32";
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  REQUIRE(SetCurrentDirectoryW(system32.c_str()));

  struct Row {
    const wchar_t* arguments;
    std::optional<std::wstring> folder;  // nothing: exit code 2
  } rows[] = {
      {LR"("C:\")", L"C:\\"},
      {LR"("C:\Pictures\")", L"C:\\Pictures"},
      {LR"(C:\Pictures\)", L"C:\\Pictures"},
      {LR"("C:\锁屏 图片")", L"C:\\锁屏 图片"},
      {LR"("C:\锁屏 图片\")", L"C:\\锁屏 图片"},
      {LR"("\\server\share\")", L"\\\\server\\share\\"},
      {LR"(\\server\share\Pictures)", L"\\\\server\\share\\Pictures"},
      {LR"(C:\Pictures)", L"C:\\Pictures"},
      {LR"(Pictures)", system32 + L"\\Pictures"},
      {LR"(..\Pictures\)", std::wstring(windows) + L"\\Pictures"},
      // Blanks closing the command line are no part of the folder.
      {LR"("C:\Pictures\" )", L"C:\\Pictures"},
      {L"\"C:\\Pictures\\\"  \t ", L"C:\\Pictures"},
      {LR"("C:\" )", L"C:\\"},
      {LR"("C:\锁屏 图片\"  )", L"C:\\锁屏 图片"},
      {LR"("C:\Pictures" )", L"C:\\Pictures"},
      {LR"(C:\Pictures\ )", L"C:\\Pictures"},
      {LR"("C:\Pictures\" extra )", std::nullopt},
      {LR"("C:\Pictures" extra)", std::nullopt},
      {LR"(C:\Pictures extra)", std::nullopt},
      {LR"("C:\Pictures\" extra)", std::nullopt},  // one argument: C:\Pictures" extra
      {LR"("")", std::nullopt},
      {L"", std::nullopt},
  };
  for (const Row& row : rows) {
    INFO(fixtures::WideToUtf8(row.arguments));
    const std::wstring commandLine = std::wstring(L"Verandel.exe /saveall ") + row.arguments;
    const auto arguments = SaveAllArguments(commandLine.c_str());
    REQUIRE(arguments.has_value());
    const std::optional<std::wstring> folder = SaveAllFolderPath(*arguments);
    CHECK_EQ(folder.has_value(), row.folder.has_value());
    if (folder && row.folder)
      CHECK_EQ(fixtures::WideToUtf8(*folder), fixtures::WideToUtf8(*row.folder));
  }
  SetCurrentDirectoryW(previous);
}
