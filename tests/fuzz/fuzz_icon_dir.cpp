// Any bytes through ChooseIconEntry: the chosen image lies inside the input
// and has a size within the limits.
#include "services/picture/readers.h"
#include "tests/fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto choice = ChooseIconEntry(Bytes(data, size), 32, kFuzzLimits);
  if (choice) {
    Require(choice->offset <= size && choice->size <= size - choice->offset);
    Require(WithinPictureLimits(choice->width, choice->height, kFuzzLimits));
  }
  return 0;
}
