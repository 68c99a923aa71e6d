// The wallpaper's layout: which of the desktop's ways to lay a picture out
// suits a picture of a given size on the primary display.
#include "services/wallpaper.h"

WallpaperLayout WallpaperLayoutFor(int pictureWidth, int pictureHeight, int displayWidth,
                                   int displayHeight) {
  // Only a picture of exactly the display's size fills it centred; anything
  // else would leave a frame or show a part. A size not known (0) is never
  // the display's.
  if (pictureWidth > 0 && pictureHeight > 0 && pictureWidth == displayWidth &&
      pictureHeight == displayHeight)
    return kWallpaperCentred;
  return kWallpaperFill;
}
