// "Verandel.exe /saveall FOLDER": every picture kept in FOLDER as the system
// menu's "保存全部图片…" keeps them, with no window and no message box, for a
// scheduled task. It reports through its exit code and, when started from a
// console, one line per failure and a summary line.
#pragma once

#include <optional>
#include <string>
#include <vector>

inline constexpr int kSaveAllKept = 0;              // every picture saved or already there
inline constexpr int kSaveAllFailed = 1;            // at least one picture could not be saved
inline constexpr int kSaveAllWrongCommandLine = 2;  // no folder, more than one, or none such

// The arguments after "/saveall" (letter case aside) when the command line's
// first argument is that switch; nothing for any other command line, which
// the program ignores.
std::optional<std::vector<std::wstring>> SaveAllArguments(const wchar_t* commandLine);

// The full path of the folder that the arguments after "/saveall" name,
// relative to the current directory; nothing unless they are exactly one
// folder. A quote that ends the folder stands for the backslash that escaped
// it: the argument "D:\" arrives as D: and a quote).
std::optional<std::wstring> SaveAllFolderPath(const std::vector<std::wstring>& arguments);

// Keeps the pictures in the folder the one argument names (relative to the
// current directory of the caller); the exit code.
int RunSaveAll(const std::vector<std::wstring>& arguments);
