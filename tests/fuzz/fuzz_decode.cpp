// Any bytes through DecodeImage, the dispatch the program decodes every file
// with: no crash, no overrun, no hang, and a picture only within the limits
// whose every pixel can be read.
#include "services/picture/readers.h"
#include "tests/fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto image = DecodeImage(Bytes(data, size), kFuzzLimits);
  CheckDecodedPicture(image);
  return 0;
}
