// A measurement gives the size of the picture a decode makes, and nothing
// exactly where the decode gives nothing, on the files most likely to tell
// them apart; where a header's declared size is given, a picture made of the
// file has that size; and the memory a measurement is counted as holding
// covers at least the picture.
#include <cstdint>
#include <string>

#include "services/picture/readers.h"
#include "tests/support/doctest.h"
#include "tests/support/measure_cases.h"

TEST_CASE("MeasuringAgreesWithDecoding") {
  int pictures = 0, none = 0, declaredPictures = 0;
  for (const fixtures::NamedFile& file : fixtures::HardMeasureCases()) {
    const std::optional<Image> image = DecodeImage(file.bytes);
    const std::optional<PictureSize> size = MeasureImage(file.bytes);
    const std::optional<PictureSize> declared = DeclaredPictureSize(file.bytes);
    if (image) {
      ++pictures;
      if (declared) ++declaredPictures;
    } else {
      ++none;
    }
    const auto sameSize = [&image](const std::optional<PictureSize>& other) {
      return other->width == image->width && other->height == image->height;
    };
    const bool measuredRight = image.has_value() == size.has_value() && (!image || sameSize(size));
    const bool declaredRight = !image || !declared || sameSize(declared);
    const std::uint64_t memory = MeasuringMemory(file.bytes);
    const bool memoryRight = !image || memory >= image->ByteCount();
    if (measuredRight && declaredRight && memoryRight) continue;
    INFO(file.name);
    CHECK_EQ(size.has_value(), image.has_value());
    if (image) CHECK_GE(memory, image->ByteCount());
    for (const std::optional<PictureSize>& given : {size, declared}) {
      if (!image || !given) continue;
      CHECK_EQ(given->width, image->width);
      CHECK_EQ(given->height, image->height);
    }
  }
  // Both kinds of outcome are well represented.
  CHECK(pictures > 1000);
  CHECK(none > 1000);
  CHECK(declaredPictures > 1000);
  std::printf("  %d pictures (%d with a declared size), %d files without one\n", pictures,
              declaredPictures, none);
}
