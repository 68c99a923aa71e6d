// "Verandel.exe /wallpaper newest|next|favourite": a picture made the desktop
// wallpaper with no window, for a scheduled task or a sign-in. It sees the
// pictures the window would show (the options' sources, the deleted ones
// left out) and reports through its exit code and, when started from a
// console, one line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/wallpaper_rotation.h"

inline constexpr int kWallpaperSet = 0;     // the wallpaper was set
inline constexpr int kWallpaperNotSet = 1;  // no picture (no favourite), or the system refused it
inline constexpr int kWallpaperWrongCommandLine = 2;  // a choice it does not know, or none

// The words of the command line after "/wallpaper" (letter case aside) where
// that switch is its first word; nothing for any other command line. Quotes
// are no part of any word, and blanks (trailing ones too) only part them:
// "/wallpaper" "newest " reads as /wallpaper newest.
std::optional<std::vector<std::wstring>> WallpaperArguments(const wchar_t* commandLine);

// The choice the first of those words names (newest, next, favourite or
// favorite, letter case aside); the words after it are passed over. Nothing
// for no word or another one.
std::optional<WallpaperChoice> WallpaperChoiceOf(const std::vector<std::wstring>& words);

// Makes the chosen picture the wallpaper; the exit code.
int RunWallpaper(const std::vector<std::wstring>& words);
