// The desktop wallpaper of the current user.
#pragma once

#include "services/text.h"

// How the desktop lays the wallpaper out: the texts of the values
// "WallpaperStyle" and "TileWallpaper" of the user's desktop settings.
struct WallpaperLayout {
  const char* style;
  const char* tile;
  friend bool operator==(const WallpaperLayout& a, const WallpaperLayout& b) {
    return Text(a.style) == b.style && Text(a.tile) == b.tile;
  }
};
// Centred, as it is: for a picture of the display's own size.
inline constexpr WallpaperLayout kWallpaperCentred{"0", "0"};
// Fill: the whole display covered, the picture's proportions kept, the
// overflow cropped evenly on both sides.
inline constexpr WallpaperLayout kWallpaperFill{"10", "0"};

// The layout for a picture of pictureWidth x pictureHeight on a display of
// displayWidth x displayHeight: centred where the two sizes are the same,
// fill for any other (smaller, larger, other proportions, or a size not
// known).
WallpaperLayout WallpaperLayoutFor(int pictureWidth, int pictureHeight, int displayWidth,
                                   int displayHeight);

// Makes the picture file at path the wallpaper and records it in the user's
// desktop settings, laid out for the primary display as WallpaperLayoutFor
// says for a picture of width x height (its size as measured: the file is
// not read here). A relative path is taken against the current folder and
// handed over in full. False when the system refuses the picture or the
// settings cannot be written; a path that names no file is refused before
// the system or the settings are touched. The empty path is handed over as
// it is.
bool SetDesktopWallpaper(const Text& path, int width, int height);
