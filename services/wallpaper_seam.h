// The platform calls of the desktop wallpaper change, gathered so that a test
// can stand in for one of them (a picture file that is there, a refused
// picture, a key that will not open, a value that cannot be written, a
// display of another size). Every member defaults to the real API;
// SetDesktopWallpaper without a platform uses the real one.
#pragma once

#include <windows.h>

#include "services/wallpaper.h"

struct WallpaperPlatform {
  decltype(&::GetFileAttributesA) GetFileAttributesA = ::GetFileAttributesA;
  decltype(&::EnumDisplaySettingsA) EnumDisplaySettingsA = ::EnumDisplaySettingsA;
  decltype(&::SystemParametersInfoA) SystemParametersInfoA = ::SystemParametersInfoA;
  decltype(&::RegOpenKeyExA) RegOpenKeyExA = ::RegOpenKeyExA;
  decltype(&::RegSetValueExA) RegSetValueExA = ::RegSetValueExA;
  decltype(&::RegCloseKey) RegCloseKey = ::RegCloseKey;
};

// SetDesktopWallpaper through the calls given.
bool SetDesktopWallpaper(const WallpaperPlatform& api, const Text& path, int width, int height);
