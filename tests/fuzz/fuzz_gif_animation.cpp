// The GIF player on any bytes: open, then play every frame and start over
// once; every frame lies within the player's limits.
#include "services/picture/gif_animation.h"
#include "tests/fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto animation = GifAnimation::Open(Bytes(data, size), kFuzzGifLimits);
  if (!animation) return 0;
  Require(animation->FrameCount() > 0 && animation->FrameCount() <= kFuzzGifLimits.maxFrames);
  auto canvas = AllocateImage(animation->width(), animation->height(), PixelFill::Zero,
                              kFuzzGifLimits.picture);
  Require(canvas.has_value());
  for (std::size_t i = 0; i <= animation->FrameCount(); ++i) {
    Require(animation->ShowNext(*canvas) == i % animation->FrameCount());
  }
  return 0;
}
