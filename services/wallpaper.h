// The desktop wallpaper of the current user.
#pragma once

#include "services/text.h"

// Makes the picture file at path the wallpaper and records it, with style,
// in the user's desktop settings; style outside 0..2 means 0. A relative path
// is taken against the current folder and handed over in full. False when
// the system refuses the picture or the settings cannot be written; a path
// that names no file is refused before the system or the settings are
// touched. The empty path is handed over as it is.
bool SetDesktopWallpaper(const Text& path, int style = 0);
