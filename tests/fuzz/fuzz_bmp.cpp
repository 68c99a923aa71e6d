// Any bytes through DecodeBmp and MeasureBmp: no crash, no overrun, no hang, a
// picture only within the limits whose every pixel can be read, and the
// measurement giving the decoder's outcome and size.
#include "services/picture/readers.h"
#include "tests/fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, size);
  auto image = DecodeBmp(bytes, kFuzzLimits);
  CheckDecodedPicture(image);
  auto measured = MeasureBmp(bytes, kFuzzLimits);
  Require(measured.has_value() == image.has_value());
  if (image) Require(measured->width == image->width && measured->height == image->height);
  BmpFitsPlatformLoader(bytes);
  return 0;
}
