// Verandel: browse the lock-screen pictures Windows keeps, set one as the
// wallpaper, save one, or keep them all. Only a command line that begins with
// "/saveall" or "/wallpaper" is read; any other is ignored and the program
// starts as always.
#include <windows.h>

#include "app/program.h"
#include "app/save_all.h"
#include "app/wallpaper_command.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (const auto arguments = SaveAllArguments(GetCommandLineW())) return RunSaveAll(*arguments);
  if (const auto words = WallpaperArguments(GetCommandLineW())) return RunWallpaper(*words);
  return RunProgram(instance);
}
