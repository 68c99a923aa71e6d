// Resizing a picture for the screen: a separable tent (triangle) filter that
// averages every source pixel a target pixel covers when shrinking, and
// blends neighbours linearly when enlarging, so that neither way is blocky.
//
// Limits: the target is held to the picture limits; memory beyond the target
// is one row of the target's width per filter tap. Colours are averaged
// weighted by their alpha (premultiplied), so that the colour a transparent
// pixel happens to hold never shows at the picture's edges; the result has
// straight alpha, as the source.
#pragma once

#include <cstdint>
#include <optional>

#include "services/picture/image.h"

// source at width x height, or nothing when the source has no pixels, a
// target side is not positive, or memory cannot be had.
std::optional<Image> ResizeImage(const Image& source, std::int32_t width, std::int32_t height);
// The same into a picture that has its size and pixels already (one made
// before, kept to be used again); false, the target's pixels unset, when the
// source has no pixels or memory cannot be had.
bool ResizeInto(const Image& source, Image& target);
