// Picture measurement: the size of the bitmap a file's picture makes, the
// platform's bitmap loader as the second chance, 0 x 0 for the rest.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "services/files.h"
#include "services/picture.h"
#include "tests/support/doctest.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/measure_cases.h"
#include "tests/support/picture_fixtures.h"
#include "tests/win/full_measurement.h"
#include "tests/win/temp_folder.h"

namespace {

using fixtures::BmpLayout;
using fixtures::ByteVector;

ByteVector Jpeg(int width, int height) {
  fixtures::JpegOptions options;
  options.width = width;
  options.height = height;
  options.quality = 75;
  return fixtures::EncodeJpeg(options, [](int x, int y, int c) {
    return static_cast<std::uint8_t>((x / 7 + y / 5 + c * 40) & 0xFF);
  });
}

const std::string kCorpus = "..\\shared\\corpora\\";

TEST_CASE("MeasuresEachKindOfFile") {
  TempFolder folder("measure");
  ByteVector landscape = Jpeg(1920, 1080);
  std::size_t scan = fixtures::ScanDataStart(landscape);
  ByteVector truncated(landscape.begin(),
                       landscape.begin() + static_cast<long>(scan + (landscape.size() - scan) / 2));
  ByteVector gif = fixtures::GifHeader(200, 100, {{0, 0, 0}, {255, 255, 255}});
  fixtures::GifImage first;
  first.width = first.height = 50;
  first.minCodeSize = 2;
  first.indexes.assign(2500, 1);
  fixtures::PutImage(gif, first);
  gif.push_back(0x3B);
  std::string text = "just some words, no picture at all\r\n";

  CHECK(PutFile(folder / "landscape.jpg", landscape));
  CHECK(PutFile(folder / "portrait.jpg", Jpeg(1080, 1920)));
  CHECK(PutFile(folder / "truncated.jpg", truncated));
  CHECK(PutFile(folder / "screen.gif", gif));
  CHECK(PutFile(folder / "empty.jpg", {}));
  CHECK(PutFile(folder / "words.txt", ByteVector(text.begin(), text.end())));
  CHECK(CreateDirectoryA((folder / "folder.jpg").c_str(), nullptr));

  struct Row {
    const char* name;
    std::string path;
    std::int32_t width, height;
  } rows[] = {
      {"1920 x 1080 JPEG", folder / "landscape.jpg", 1920, 1080},
      {"1080 x 1920 JPEG", folder / "portrait.jpg", 1080, 1920},
      {"JPEG cut in its scan data", folder / "truncated.jpg", 1920, 1080},
      {"GIF: the logical screen", folder / "screen.gif", 200, 100},
      {"0-byte file", folder / "empty.jpg", 0, 0},
      {"missing file", folder / "missing.jpg", 0, 0},
      {"text file", folder / "words.txt", 0, 0},
      {"folder", folder / "folder.jpg", 0, 0},
      {"empty path", "", 0, 0},
      {"icon: the chosen image", kCorpus + "ico\\pillow\\python.ico", 48, 48},
      {"1-bit BMP", kCorpus + "bmp\\bmpsuite\\g\\pal1.bmp", 127, 64},
      // The program's reader refuses these; the platform loads them.
      {"RLE8 BMP", kCorpus + "bmp\\bmpsuite\\g\\pal8rle.bmp", 127, 64},
      {"RLE4 BMP", kCorpus + "bmp\\bmpsuite\\g\\pal4rle.bmp", 127, 64},
      {"16-bit BMP", kCorpus + "bmp\\bmpsuite\\g\\rgb16.bmp", 127, 64},
      {"16-bit bit-field BMP", kCorpus + "bmp\\bmpsuite\\g\\rgb16-565.bmp", 127, 64},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    CHECK_EQ(GetPictureWidth(row.path), row.width);
    CHECK_EQ(GetPictureHeight(row.path), row.height);
  }
}

// The platform's loader reads as much as a BMP's headers declare: it is only
// handed files whose headers agree with their bytes. The 4000 x 4000 file
// below, 16 MiB of run-length codes declared and 6 bytes there, made the
// loader read past its buffer and crash the program.
TEST_CASE("PlatformLoaderOnlyGetsBmpsThatAgreeWithTheirFile") {
  TempFolder folder("measure-loader");
  const ByteVector runs = {10, 1, 10, 2, 0, 0, 10, 3, 0, 1};  // two rows, then the end
  const ByteVector cut = {10, 1, 10, 2, 10, 3};               // no end of the codes
  auto rle8 = [](BmpLayout& l) {
    l.width = 20, l.height = 2, l.compression = 1;
    l.palette.assign(256, {});
  };
  struct Row {
    const char* name;
    std::function<void(BmpLayout&)> change;
    ByteVector data;
    std::int64_t imageSize;  // -1: the data's own size
    std::int32_t width, height;
  } rows[] = {
      {"RLE8 as declared", rle8, runs, -1, 20, 2},
      {"RLE8 declaring 16 MiB it has not",
       [&](BmpLayout& l) { rle8(l), l.width = l.height = 4000; }, cut, 0x1000000, 0, 0},
      {"RLE8 declaring one byte more", rle8, runs, static_cast<std::int64_t>(runs.size()) + 1, 0,
       0},
      {"RLE8 with no declared size", rle8, runs, 0, 0, 0},
      {"RLE8 top-down", [&](BmpLayout& l) { rle8(l), l.height = -2; }, runs, -1, 0, 0},
      {"RLE8 colour table past the end", [&](BmpLayout& l) { rle8(l), l.colourCount = 100000; },
       runs, -1, 0, 0},
      {"RLE4 of 8 bits", [&](BmpLayout& l) { rle8(l), l.compression = 2; }, runs, -1, 0, 0},
      {"JPEG inside a BMP", [&](BmpLayout& l) { rle8(l), l.compression = 4; }, runs, -1, 0, 0},
      {"16 bits, every row there", [](BmpLayout& l) { l.width = 6, l.height = 2, l.bits = 16; },
       ByteVector(24, 7), -1, 6, 2},
      {"16 bits, last row cut", [](BmpLayout& l) { l.width = 6, l.height = 2, l.bits = 16; },
       ByteVector(20, 7), -1, 0, 0},
      {"bit fields without their masks",
       [](BmpLayout& l) { l.width = 1, l.height = 1, l.bits = 32, l.compression = 3; },
       ByteVector(), 0, 0, 0},
  };
  int n = 0;
  for (const Row& row : rows) {
    INFO(row.name);
    BmpLayout layout;
    row.change(layout);
    const auto size = row.imageSize < 0 ? static_cast<std::uint32_t>(row.data.size())
                                        : static_cast<std::uint32_t>(row.imageSize);
    const std::string path = folder / ("loader" + std::to_string(n++) + ".bmp");
    CHECK(PutFile(path, fixtures::MakeBmpWithData(layout, row.data, size)));
    CHECK_EQ(GetPictureWidth(path), row.width);
    CHECK_EQ(GetPictureHeight(path), row.height);
  }
}

// The file a measurement has read is replaced straight after, as the system's
// downloader replaces files in the asset folder: the platform loader's second
// chance goes to the bytes read and checked, never to the new file.
TEST_CASE("FileReplacedOnceReadMeasuresAsRead") {
  TempFolder folder("measure-replaced");
  // 16 bits a pixel: the program's reader refuses it, the loader takes it.
  const auto bmp16 = [](std::int32_t width, std::int32_t height) {
    BmpLayout layout;
    layout.width = width, layout.height = height, layout.bits = 16;
    const ByteVector pixels(static_cast<std::size_t>((width * 2 + 3) / 4 * 4 * height), 7);
    return fixtures::MakeBmpWithData(layout, pixels, static_cast<std::uint32_t>(pixels.size()));
  };
  // 16 MiB of run-length codes declared, 6 bytes there.
  BmpLayout rle;
  rle.width = rle.height = 4000, rle.compression = 1;
  rle.palette.assign(256, {});
  const ByteVector overrun = fixtures::MakeBmpWithData(rle, {10, 1, 10, 2, 10, 3}, 0x1000000);
  const std::string text = "no picture here\r\n";
  const ByteVector words(text.begin(), text.end());

  struct Row {
    const char* name;
    ByteVector read, replacement;
    std::int32_t width, height;
  } rows[] = {
      {"by a BMP of another size", bmp16(6, 2), bmp16(40, 3), 6, 2},
      {"by a BMP declaring more than it holds", bmp16(6, 2), overrun, 6, 2},
      {"by a JPEG", bmp16(6, 2), Jpeg(64, 32), 6, 2},
      {"words, by a BMP", words, bmp16(40, 3), 0, 0},
  };
  using Measure = PictureSize (*)(Bytes);
  const std::pair<const char*, Measure> measurements[] = {
      {"MeasurePictureBytes", MeasurePictureBytes},
      {"MeasurePictureBytesForScan", MeasurePictureBytesForScan}};
  for (const Row& row : rows) {
    for (const auto& [what, measure] : measurements) {
      INFO(row.name, " ", what);
      const std::string path = folder / "replaced.bmp";
      CHECK(PutFile(path, row.read));
      const ByteBuffer read = ReadWholeFile(path);
      CHECK(PutFile(path, row.replacement));
      const PictureSize size = measure(read.bytes());
      CHECK_EQ(size.width, row.width);
      CHECK_EQ(size.height, row.height);
    }
  }
}

TEST_CASE("FileOpenForWritingElsewhereMeasuresZero") {
  TempFolder folder("measure-locked");
  std::string path = folder / "busy.jpg";
  CHECK(PutFile(path, Jpeg(64, 32)));
  CHECK_EQ(GetPictureWidth(path), 64);
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  CHECK(writer != INVALID_HANDLE_VALUE);
  CHECK_EQ(GetPictureWidth(path), 0);
  CHECK_EQ(GetPictureHeight(path), 0);
  CloseHandle(writer);
  CHECK_EQ(GetPictureHeight(path), 32);
}

// Every whole file of the hard cases and the corpora, and a share of the cut
// and damaged ones (the portable test takes them all): the bitmap step, the
// loader and the icons are what this adds.
TEST_CASE("MeasurementAgreesWithTheFullDecode") {
  TempFolder folder("measure-identity");
  const std::string path = folder / "file";
  int compared = 0, pictures = 0, n = 0;
  for (const fixtures::NamedFile& file : fixtures::HardMeasureCases()) {
    const bool variant = file.name.find(" cut at ") != std::string::npos ||
                         file.name.find(" byte ") != std::string::npos;
    if (variant && n++ % 9 != 0) continue;
    if (!PutFile(path, file.bytes)) {
      INFO(file.name);
      CHECK(false);
      continue;
    }
    const PictureSize full = FullMeasurement(path);
    const PictureSize fast = MeasurePictureFile(path);
    ++compared;
    if (full.width > 0) ++pictures;
    if (!(fast == full)) {
      INFO(file.name);
      CHECK_EQ(fast.width, full.width);
      CHECK_EQ(fast.height, full.height);
    }
  }
  CHECK(compared > 1500);
  CHECK(pictures > 500);
  std::printf("  %d files compared, %d pictures\n", compared, pictures);
}

}  // namespace
