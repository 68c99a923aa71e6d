// Any bytes through MeasureImage beside DecodeImage: a size exactly where the
// decode gives a picture, and the picture's size; and a declared size, where
// one is given, is the picture's.
#include "services/picture/readers.h"
#include "tests/fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, size);
  const std::optional<PictureSize> measured = MeasureImage(bytes, kFuzzLimits);
  const std::optional<Image> image = DecodeImage(bytes, kFuzzLimits);
  CheckDecodedPicture(image);
  Require(measured.has_value() == image.has_value());
  if (!image) return 0;
  Require(measured->width == image->width && measured->height == image->height);
  const std::optional<PictureSize> declared = DeclaredPictureSize(bytes);
  if (declared) Require(declared->width == image->width && declared->height == image->height);
  return 0;
}
