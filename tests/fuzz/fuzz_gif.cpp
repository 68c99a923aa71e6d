// Any bytes through DecodeGif: no crash, no overrun, no hang, and a picture only
// within the limits whose every pixel can be read.
#include "services/picture/readers.h"
#include "tests/fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto image = DecodeGif(Bytes(data, size), kFuzzLimits);
  CheckDecodedPicture(image);
  return 0;
}
