// A measurement gives the size of the picture a decode makes, and nothing
// exactly where the decode gives nothing, on the files most likely to tell
// them apart.
#include <string>

#include "services/picture/readers.h"
#include "tests/support/check.h"
#include "tests/support/measure_cases.h"

TEST(MeasuringAgreesWithDecoding) {
  int pictures = 0, none = 0;
  for (const fixtures::NamedFile& file : fixtures::HardMeasureCases()) {
    const std::optional<Image> image = DecodeImage(file.bytes);
    const std::optional<PictureSize> size = MeasureImage(file.bytes);
    if (image)
      ++pictures;
    else
      ++none;
    if (image.has_value() == size.has_value() &&
        (!image || (size->width == image->width && size->height == image->height))) {
      continue;
    }
    CHECK_CONTEXT(file.name);
    CHECK_EQ(size.has_value(), image.has_value());
    if (image && size) {
      CHECK_EQ(size->width, image->width);
      CHECK_EQ(size->height, image->height);
    }
  }
  // Both kinds of outcome are well represented.
  CHECK(pictures > 1000);
  CHECK(none > 1000);
  std::printf("  %d pictures, %d files without one\n", pictures, none);
}
