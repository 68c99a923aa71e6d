// Which picture "/wallpaper" hands to the desktop: the newest, the one after
// the present wallpaper in the window's order, or a favourite. The rule is
// portable: it looks at the catalogue's entries, the present wallpaper's path
// and size, and asks the caller to compare bytes only where sizes agree.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "catalog/push_catalog.h"
#include "services/text.h"

// What "/wallpaper" is asked for.
enum class WallpaperChoice { Newest, Next, Favourite };

// The present wallpaper as the desktop's settings name it, and its file's
// size where the file is there.
struct PresentWallpaper {
  Text path;
  std::optional<std::uint64_t> size;
};

// The 1-based position (1 the oldest, as the catalogue keeps them) of the
// picture that is the present wallpaper: the entry of the same path (ASCII
// letters compared without regard to case), else, newest first, the first
// entry of the same size whose bytes sameBytes(position) finds the same (a
// file moved, or its kept copy on the desktop). 0 where none is; the
// placeholder is never one.
std::int32_t FindPresentWallpaper(const std::vector<PushEntry>& entries,
                                  const PresentWallpaper& present,
                                  const std::function<bool(std::int32_t)>& sameBytes);

// The position of the picture after present in the window's order, newest
// first: the next older one, from the oldest round to the newest; the
// newest where present is 0 (none recognised). 0 for no entries.
std::int32_t NextWallpaperPosition(std::int32_t count, std::int32_t present);

// A favourite at random among the positions given (in any order), never the
// present wallpaper where there are two or more; random is any number, the
// same one picking the same favourite. 0 where there is none.
std::int32_t FavouriteWallpaperPosition(const std::vector<std::int32_t>& favourites,
                                        std::int32_t present, std::uint32_t random);
