// Any bytes through MeasureImage beside DecodeImage: a size exactly where the
// decode gives a picture, and the picture's size; and a declared size, where
// one is given, is the picture's.
#include <cstdlib>

#include "services/picture/byte_reader.h"
#include "services/picture/readers.h"
#include "tests/fuzz/fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (DeclaresHugePicture(data, size)) return 0;
  const Bytes bytes(data, size);
  const std::optional<PictureSize> measured = MeasureImage(bytes);
  const std::optional<Image> image = DecodeImage(bytes);
  CheckDecodedPicture(image);
  if (measured.has_value() != image.has_value()) std::abort();
  if (image && (measured->width != image->width || measured->height != image->height)) {
    std::abort();
  }
  const std::optional<PictureSize> declared = DeclaredPictureSize(bytes);
  if (image && declared && (declared->width != image->width || declared->height != image->height)) {
    std::abort();
  }
  return 0;
}
