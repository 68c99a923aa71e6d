// The limits the fuzzers hand the readers, and what every reader's fuzzer asks
// of a decoded picture.
//
// The program's limits allow pictures of 2^26 pixels, which a few header bytes
// can declare and which then cost a second or more to fill under the
// sanitizers. The fuzzers pass smaller pixel limits through the readers' own
// limit parameters: 2^14 pixels, 64 KiB of pixels, which AddressSanitizer's
// allocator serves from memory it reuses (a larger block is mapped afresh for
// every run, and its page faults then cost more than the decode), and at most
// 32 frames of 2^15 pixels in all for the GIF player. Every path of the readers
// is still reached; the program's limits themselves are covered by the unit
// tests.
#pragma once

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "services/picture/byte_reader.h"
#include "services/picture/gif_animation.h"
#include "services/picture/image.h"

inline constexpr PictureLimits kFuzzLimits{kMaxPictureSide, std::int64_t{1} << 14};
inline constexpr GifLimits kFuzzGifLimits{kFuzzLimits, 32, std::int64_t{1} << 14,
                                          std::int64_t{1} << 15};

// Aborts, so that libFuzzer keeps the input, when a check fails.
inline void Require(bool condition) {
  if (!condition) std::abort();
}

// Sides and pixel count within the limits the reader was given, and the pixel
// block as long as the picture: a shorter block shows as poisoned memory
// under AddressSanitizer.
inline void CheckDecodedPicture(const std::optional<Image>& image,
                                const PictureLimits& limits = kFuzzLimits) {
  if (!image) return;
  Require(WithinPictureLimits(image->width, image->height, limits));
  Require(image->pixels != nullptr);
  Require(__asan_region_is_poisoned(image->pixels.get(), image->ByteCount()) == nullptr);
}
