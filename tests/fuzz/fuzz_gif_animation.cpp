// The GIF player on any bytes: open, then play every frame and start over
// once; every frame lies within the player's limits, the frames come in
// order, and the first play of a file that plays once ends at its last frame.
#include "services/picture/gif_animation.h"
#include "tests/fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto animation = GifAnimation::Open(Bytes(data, size), kFuzzGifLimits);
  if (!animation) return 0;
  const std::size_t count = animation->FrameCount();
  Require(count > 0 && count <= kFuzzGifLimits.maxFrames);
  auto canvas = AllocateImage(animation->width(), animation->height(), PixelFill::Zero,
                              kFuzzGifLimits.picture);
  Require(canvas.has_value());
  for (std::size_t i = 0; i <= count; ++i) {
    Require(animation->ShowNext(*canvas) == i % count);
    if (i < count)
      Require(animation->Finished() == (i + 1 == count && animation->PlayCount() == 1));
  }
  return 0;
}
