// Any bytes through ChooseIconEntry, for the large and the small icon: the
// chosen image lies inside the input and has a size within the limits.
#include "services/picture/readers.h"
#include "tests/fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const std::uint8_t width : {std::uint8_t{32}, std::uint8_t{16}}) {
    auto choice = ChooseIconEntry(Bytes(data, size), width, kFuzzLimits);
    if (choice) {
      Require(choice->offset <= size && choice->size <= size - choice->offset);
      Require(WithinPictureLimits(choice->width, choice->height, kFuzzLimits));
    }
  }
  return 0;
}
