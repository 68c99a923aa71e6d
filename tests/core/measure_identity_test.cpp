// A measurement gives the size of the picture a decode makes, and nothing
// exactly where the decode gives nothing, on the files most likely to tell
// them apart; where a header's declared size is given, a picture made of the
// file has that size; and the memory a measurement is counted as holding
// covers at least the picture.
#include <cstdint>
#include <cstdio>
#include <string>

#include "services/picture/format.h"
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

// A one-scan JPEG's measurement reads the markers after its scan itself;
// every answer it gives that way is the answer of reading the coded data.
TEST_CASE("JpegMarkerWalkAgreesWithReadingTheData") {
  int byMarkers = 0, byMarkersNone = 0, byDecoding = 0, corpusByMarkers = 0, corpusJpegs = 0;
  for (const fixtures::NamedFile& file : fixtures::HardMeasureCases()) {
    if (DetectPictureFormat(file.bytes) != PictureFormat::Jpeg) continue;
    JpegMeasurePath path = JpegMeasurePath::Decode;
    const std::optional<PictureSize> walked = MeasureJpeg(file.bytes, {}, &path);
    const std::optional<PictureSize> decoded = MeasureJpegByDecoding(file.bytes);
    const bool fromCorpus = file.name.find('/') != std::string::npos;
    corpusJpegs += fromCorpus ? 1 : 0;
    if (path == JpegMeasurePath::Markers) {
      ++byMarkers;
      byMarkersNone += walked ? 0 : 1;
      corpusByMarkers += fromCorpus ? 1 : 0;
    } else {
      ++byDecoding;
    }
    const bool same =
        walked.has_value() == decoded.has_value() &&
        (!walked || (walked->width == decoded->width && walked->height == decoded->height));
    if (same) continue;
    INFO(file.name);
    CHECK_EQ(walked.has_value(), decoded.has_value());
    if (walked && decoded) {
      CHECK_EQ(walked->width, decoded->width);
      CHECK_EQ(walked->height, decoded->height);
    }
  }
  // The walk answers for most files, with both outcomes.
  CHECK(byMarkers > 1000);
  CHECK(byMarkersNone > 50);
  CHECK(byMarkers - byMarkersNone > 200);
  std::printf(
      "  JPEG measurements: %d by the markers (%d without a picture), %d by decoding; "
      "corpus: %d of %d by the markers\n",
      byMarkers, byMarkersNone, byDecoding, corpusByMarkers, corpusJpegs);
}
