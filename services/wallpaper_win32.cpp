// The desktop wallpaper: applied at once, recorded in the user's desktop
// settings with its layout, then applied again with the setting saved in the
// user profile.
#include <windows.h>

#include <cstring>

#include "services/wallpaper.h"
#include "services/wallpaper_seam.h"
#include "services/win32_handles.h"

namespace {

bool SetTextValue(const WallpaperPlatform& api, HKEY key, const char* name, const char* text,
                  DWORD byteCount) {
  return api.RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), byteCount) ==
         ERROR_SUCCESS;
}

// The path in full: the desktop reads the file in another process, and the
// setting outlives this one, so a path relative to this program's folder
// would name nothing there. The empty text stays empty.
Text FullPath(const Text& path) {
  if (path.empty()) return path;
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return path;
  return Text(full, length);
}

bool SetLayoutValue(const WallpaperPlatform& api, HKEY key, const char* name, const char* text) {
  return SetTextValue(api, key, name, text, static_cast<DWORD>(std::strlen(text)) + 1);
}

// The layout for the primary display, in its own pixels whatever this
// program's DPI awareness: a display whose mode cannot be read takes fill,
// which covers any display.
WallpaperLayout LayoutOnPrimaryDisplay(const WallpaperPlatform& api, int width, int height) {
  DEVMODEA mode = {};
  mode.dmSize = sizeof mode;
  if (!api.EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode))
    return WallpaperLayoutFor(width, height, 0, 0);
  return WallpaperLayoutFor(width, height, static_cast<int>(mode.dmPelsWidth),
                            static_cast<int>(mode.dmPelsHeight));
}

}  // namespace

bool SetDesktopWallpaper(const Text& path, int width, int height) {
  return SetDesktopWallpaper(WallpaperPlatform(), path, width, height);
}

bool SetDesktopWallpaper(const WallpaperPlatform& api, const Text& path, int width, int height) {
  const Text file = FullPath(path);
  // A path that names no picture file (the placeholder of an empty
  // catalogue, a file gone meanwhile) is refused here as the system refuses
  // it: not every system looks before it says yes. The empty text is the
  // system's own request for no wallpaper.
  if (!file.empty()) {
    const DWORD found = api.GetFileAttributesA(file.c_str());
    if (found == INVALID_FILE_ATTRIBUTES || (found & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  }
  // The system only reads the path; the empty text goes as "" rather than null.
  void* picture = const_cast<char*>(file.c_str());

  // A picture the system refuses leaves the registry as it was.
  if (!api.SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, picture, 0)) return false;

  {
    // Closed before the setting is applied again.
    UniqueRegistryKey desktop(api.RegCloseKey);
    if (api.RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_WRITE,
                          desktop.put()) != ERROR_SUCCESS)
      return false;

    const WallpaperLayout layout = LayoutOnPrimaryDisplay(api, width, height);
    // The NUL is counted in each value's byte count.
    const bool written = SetTextValue(api, desktop.get(), "Wallpaper", file.c_str(),
                                      static_cast<DWORD>(TextLength(file)) + 1) &&
                         SetLayoutValue(api, desktop.get(), "WallpaperStyle", layout.style) &&
                         SetLayoutValue(api, desktop.get(), "TileWallpaper", layout.tile);
    if (!written) return false;
  }

  return api.SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, picture, SPIF_UPDATEINIFILE) != FALSE;
}
