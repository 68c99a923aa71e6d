// The order "/wallpaper" goes through the pictures: the window's, newest
// first, wrapping; the present wallpaper found by its path or its bytes.
#include "catalog/wallpaper_rotation.h"

#include <algorithm>

#include "catalog/keep_pictures.h"

std::int32_t FindPresentWallpaper(const std::vector<PushEntry>& entries,
                                  const PresentWallpaper& present,
                                  const std::function<bool(std::int32_t)>& sameBytes) {
  if (present.path.empty()) return 0;
  const auto count = static_cast<std::int32_t>(entries.size());
  for (std::int32_t position = count; position >= 1; --position) {
    const PushEntry& entry = entries[static_cast<std::size_t>(position - 1)];
    if (!IsPlaceholder(entry) && SameFileName(entry.path, present.path)) return position;
  }
  // Only a file that is there can be compared, and only with entries of its
  // size: nothing else is read.
  if (!present.size || *present.size == 0) return 0;
  for (std::int32_t position = count; position >= 1; --position) {
    const PushEntry& entry = entries[static_cast<std::size_t>(position - 1)];
    if (!IsPlaceholder(entry) && entry.size == *present.size && sameBytes(position))
      return position;
  }
  return 0;
}

std::int32_t NextWallpaperPosition(std::int32_t count, std::int32_t present) {
  if (count < 1) return 0;
  if (present < 1 || present > count) return count;
  return present == 1 ? count : present - 1;
}

std::int32_t FavouriteWallpaperPosition(const std::vector<std::int32_t>& favourites,
                                        std::int32_t present, std::uint32_t random) {
  std::vector<std::int32_t> choices = favourites;
  std::sort(choices.begin(), choices.end());
  choices.erase(std::unique(choices.begin(), choices.end()), choices.end());
  if (choices.size() >= 2) std::erase(choices, present);
  if (choices.empty()) return 0;
  return choices[random % choices.size()];
}
