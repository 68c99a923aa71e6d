// A picture's thumbnail for the gallery: the picture fitted whole into a
// tile's box, its proportions kept (a JPEG decoded at the smallest eighth
// that still covers the box), and how it is kept in the index: as a JPEG of
// at most kThumbnailMaxBytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "services/picture/image.h"
#include "services/picture/shown_size.h"

// The most the index keeps of one picture's thumbnail.
inline constexpr std::size_t kThumbnailMaxBytes = 16 * 1024;

// The picture in the file's bytes fitted into a box of width x height:
// nothing for bytes that hold no picture, and once cancel is set. A damaged
// picture gives what decodes of it.
std::optional<Image> MakeThumbnail(Bytes file, std::int32_t width, std::int32_t height,
                                   const CancelFlag* cancel = nullptr);

// The thumbnail as a JPEG of at most kThumbnailMaxBytes (transparent parts
// on white); empty where it cannot be made that small.
std::vector<std::uint8_t> EncodeThumbnail(const Image& thumbnail);

// A thumbnail as the index keeps it, decoded; nothing for bytes that are no
// such thumbnail (the index damaged).
std::optional<Image> DecodeThumbnail(Bytes stored);
