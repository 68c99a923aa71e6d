// Any bytes through DecodeJpeg: no crash, no overrun, no leak, no hang, and a
// picture only within the limits whose every pixel can be read; and
// MeasureJpeg agrees with it.
#include "services/picture/readers.h"
#include "tests/fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, size);
  auto image = DecodeJpeg(bytes, kFuzzLimits);
  CheckDecodedPicture(image);
  // A measurement gives the same outcome and size without the pixels.
  auto measured = MeasureJpeg(bytes, kFuzzLimits);
  Require(measured.has_value() == image.has_value());
  if (image) Require(measured->width == image->width && measured->height == image->height);
  return 0;
}
