// The GIF player's frames: order, delays, disposal, transparency, looping,
// clipping, interlacing, limits, and every cut of a file handled safely.
#include "services/picture/gif_animation.h"

#include <array>

#include "tests/support/corpus.h"
#include "tests/support/doctest.h"
#include "tests/support/gif_builder.h"
#include "tests/support/picture_fixtures.h"

namespace {

const GifBuilder::Colour kRed = {255, 0, 0};
const GifBuilder::Colour kGreen = {0, 255, 0};
const GifBuilder::Colour kBlue = {0, 0, 255};
const GifBuilder::Colour kWhite = {255, 255, 255};

// Blue, green, red, alpha of the canvas pixel.
std::array<int, 4> Pixel(const Image& canvas, int x, int y) {
  const std::uint8_t* p = canvas.Row(y) + x * 4;
  return {p[0], p[1], p[2], p[3]};
}
// The expected pixels use the canvas's blue, green, red, alpha order, so red is {0, 0, 255, 255}.
// kClear is a fully transparent pixel, which is what the canvas holds where no frame has drawn.
const std::array<int, 4> kRedPixel = {0, 0, 255, 255};
const std::array<int, 4> kGreenPixel = {0, 255, 0, 255};
const std::array<int, 4> kBluePixel = {255, 0, 0, 255};
const std::array<int, 4> kClear = {0, 0, 0, 0};

// Holds a file, the animation opened from it, and a canvas the size of its screen. ok() is false
// when either failed, and Step dereferences both, so each test checks ok() before stepping.
struct Player {
  std::vector<std::uint8_t> bytes;
  std::optional<GifAnimation> animation;
  std::optional<Image> canvas;

  explicit Player(std::vector<std::uint8_t> file) : bytes(std::move(file)) {
    animation = GifAnimation::Open(bytes);
    if (animation) canvas = AllocateImage(animation->width(), animation->height());
  }
  bool ok() const { return animation && canvas; }
  // ShowNext draws the next frame onto the canvas and returns that frame's index, counting from 0.
  std::size_t Step() { return animation->ShowNext(*canvas); }
};

}  // namespace

TEST_CASE("FramesPlayInOrderWithTheirDelays") {
  // The first frame fills the 2x2 screen with red, with a delay of 5, which becomes 50 ms. The
  // second frame covers only the right column, green above blue, and its delay of 0 becomes
  // kGifDefaultDelayMs.
  Player p(GifBuilder(2, 2, {kRed, kGreen, kBlue, kWhite})
               .Control(5, 1)
               .Image(0, 0, 2, 2, {0, 0, 0, 0})
               .Control(0, 1)
               .Image(1, 0, 1, 2, {1, 2})
               .Finish());
  CHECK(p.ok());
  if (!p.ok()) return;
  CHECK_EQ(p.animation->FrameCount(), std::size_t{2});
  CHECK_EQ(p.animation->Frame(0).delayMs, 50u);
  CHECK_EQ(p.animation->Frame(1).delayMs, kGifDefaultDelayMs);  // 0 is shown as the default
  CHECK_EQ(p.animation->PlayCount(), 1u);                       // no loop extension: played once

  CHECK_EQ(p.Step(), std::size_t{0});
  CHECK(Pixel(*p.canvas, 1, 1) == kRedPixel);
  CHECK(!p.animation->Finished());
  // The first frame's disposal 1 keeps it on the canvas, so the second frame draws over it. With a
  // play count of 1, Finished holds after the last frame.
  CHECK_EQ(p.Step(), std::size_t{1});
  CHECK(Pixel(*p.canvas, 0, 0) == kRedPixel);  // kept from the first frame
  CHECK(Pixel(*p.canvas, 1, 0) == kGreenPixel);
  CHECK(Pixel(*p.canvas, 1, 1) == kBluePixel);
  CHECK(p.animation->Finished());
}

// Three frames on a 2x1 screen. The first is red everywhere, the second is green at (0,0) with the
// disposal under test, and the third is blue at (1,0). The disposal acts before the third frame: 1
// keeps the green, 2 clears (0,0) to transparent, and 3 restores the red that was there before the
// second frame.
TEST_CASE("DisposalClearsOrRestoresTheFrameRectangle") {
  struct Row {
    const char* name;
    int disposal;
    std::array<int, 4> underSecondFrame;  // (0,0) after the third frame
  };
  const Row rows[] = {
      {"keep", 1, kGreenPixel},
      {"clear to transparent", 2, kClear},
      {"restore previous", 3, kRedPixel},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    Player p(GifBuilder(2, 1, {kRed, kGreen, kBlue})
                 .Control(10, 1)
                 .Image(0, 0, 2, 1, {0, 0})
                 .Control(10, row.disposal)
                 .Image(0, 0, 1, 1, {1})
                 .Control(10, 1)
                 .Image(1, 0, 1, 1, {2})
                 .Finish());
    CHECK(p.ok());
    if (!p.ok()) continue;
    p.Step();
    p.Step();
    CHECK(Pixel(*p.canvas, 0, 0) == kGreenPixel);
    p.Step();
    CHECK(Pixel(*p.canvas, 0, 0) == row.underSecondFrame);
    CHECK(Pixel(*p.canvas, 1, 0) == kBluePixel);
  }
}

// The second control block names index 1 (green) as transparent. The first pixel of the second
// frame is index 1, so it leaves the red below; the second pixel is index 2 and draws blue.
TEST_CASE("TransparentIndexLeavesWhatIsUnderneath") {
  Player p(GifBuilder(2, 1, {kRed, kGreen, kBlue})
               .Control(10, 1)
               .Image(0, 0, 1, 1, {0})  // (1,0) never drawn: stays transparent
               .Control(10, 1, 1)
               .Image(0, 0, 2, 1, {1, 2})
               .Finish());
  CHECK(p.ok());
  if (!p.ok()) return;
  p.Step();
  CHECK(Pixel(*p.canvas, 1, 0) == kClear);
  p.Step();
  CHECK(Pixel(*p.canvas, 0, 0) == kRedPixel);
  CHECK(Pixel(*p.canvas, 1, 0) == kBluePixel);
}

// PlayCount is 1 without a loop extension. A loop count of 0 gives 0, meaning play for ever, and a
// loop count of n gives n + 1 plays. For example, 2 repeats give 3 plays and 6 frames shown.
TEST_CASE("LoopCountDecidesWhenPlayingEnds") {
  struct Row {
    const char* name;
    int loop;  // -1: no extension
    std::uint32_t plays;
  };
  const Row rows[] = {{"no extension", -1, 1}, {"for ever", 0, 0}, {"two repeats", 2, 3}};
  for (const Row& row : rows) {
    INFO(row.name);
    GifBuilder gif(1, 1, {kRed, kGreen});
    if (row.loop >= 0) gif.Loop(row.loop);
    Player p(
        gif.Control(10, 1).Image(0, 0, 1, 1, {0}).Control(10, 1).Image(0, 0, 1, 1, {1}).Finish());
    CHECK(p.ok());
    if (!p.ok()) continue;
    CHECK_EQ(p.animation->PlayCount(), row.plays);
    std::uint32_t shown = 0;
    // The cap of 100 steps is what ends the for-ever row, whose animation never finishes.
    while (!p.animation->Finished() && shown < 100) {
      std::size_t frame = p.Step();
      CHECK_EQ(frame, std::size_t{shown % 2});
      ++shown;
    }
    CHECK_EQ(shown, row.plays == 0 ? 100u : row.plays * 2);
    // Starting over shows the first frame on a clear canvas.
    CHECK_EQ(p.Step(), std::size_t{0});
    CHECK(Pixel(*p.canvas, 0, 0) == kRedPixel);
  }
}

// The first frame is 3x3 at (1,1) on a 2x2 screen, so only (1,1) is drawn, in green. Its disposal
// 2 then clears that clipped part, and the second frame at (5,5) lies wholly outside the screen
// and draws nothing.
TEST_CASE("FramesOutsideTheScreenAreClipped") {
  Player p(GifBuilder(2, 2, {kRed, kGreen})
               .Control(10, 2)
               .Image(1, 1, 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1})
               .Control(10, 1)
               .Image(5, 5, 1, 1, {0})
               .Finish());
  CHECK(p.ok());
  if (!p.ok()) return;
  p.Step();
  CHECK(Pixel(*p.canvas, 1, 1) == kGreenPixel);
  CHECK(Pixel(*p.canvas, 0, 0) == kClear);
  p.Step();  // disposal of a clipped rectangle, then a frame wholly outside
  CHECK(Pixel(*p.canvas, 1, 1) == kClear);
}

TEST_CASE("InterlacedRowsGoWhereThePassesPutThem") {
  // Rows in the data: 0, 4 (pass 1), 2 (pass 3), 1, 3 (pass 4).
  Player p(GifBuilder(1, 5, {kRed, kGreen, kBlue, kWhite})
               .Control(10, 1)
               .Image(0, 0, 1, 5, {0, 1, 2, 3, 0}, true)
               .Control(10, 1)
               .Image(0, 0, 1, 1, {0})
               .Finish());
  CHECK(p.ok());
  if (!p.ok()) return;
  p.Step();
  const std::array<int, 4> kWhitePixel = {255, 255, 255, 255};
  // The data rows hold indexes 0, 1, 2, 3, 0, so screen rows 0, 4, 2, 1 and 3 get red, green,
  // blue, white and red.
  CHECK(Pixel(*p.canvas, 0, 0) == kRedPixel);
  CHECK(Pixel(*p.canvas, 0, 4) == kGreenPixel);
  CHECK(Pixel(*p.canvas, 0, 2) == kBluePixel);
  CHECK(Pixel(*p.canvas, 0, 1) == kWhitePixel);
  CHECK(Pixel(*p.canvas, 0, 3) == kRedPixel);
}

TEST_CASE("FramesDecodeWithEveryCodeSize") {
  // One row over a table of red, green, blue, white: indexes past the table are
  // black, however many bits they have.
  const std::array<int, 4> kWhitePixel = {255, 255, 255, 255};
  const std::array<int, 4> kBlack = {0, 0, 0, 255};
  struct Row {
    const char* name;
    unsigned minCodeSize;
    std::vector<std::uint16_t> indexes;
  };
  std::vector<std::uint16_t> twoColours;
  // A row of 64 pixels using only indexes 0 and 1, in an irregular pattern, for the smallest code
  // size.
  for (unsigned i = 0; i < 64; ++i) twoColours.push_back(static_cast<std::uint16_t>(i * i / 5 % 2));
  const Row rows[] = {
      {"minimum code size 1", 1, twoColours},
      {"minimum code size 2", 2, {3, 2, 1, 0, 0, 0, 0, 3}},
      {"minimum code size 11", 11, {2, 258, 1025, 2047, 3, 0}},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    const auto width = static_cast<unsigned>(row.indexes.size());
    // The file is built by hand after the header and its four-colour table. Next comes an image
    // descriptor (0x2C) at (0,0), width by 1 pixels, with flags 0, then the minimum code size, the
    // LZW data, and the trailer 0x3B. The width fits in its low byte because every row here is
    // under 256 pixels.
    fixtures::ByteVector file =
        fixtures::GifHeader(width, 1, {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}});
    file.insert(file.end(), {0x2C, 0, 0, 0, 0, static_cast<std::uint8_t>(width), 0, 1, 0, 0,
                             static_cast<std::uint8_t>(row.minCodeSize)});
    const fixtures::ByteVector data = fixtures::EncodeLzw(row.indexes, row.minCodeSize);
    file.insert(file.end(), data.begin(), data.end());
    file.push_back(0x3B);
    Player p(file);
    CHECK(p.ok());
    if (!p.ok()) continue;
    p.Step();
    const std::array<int, 4> colours[] = {kRedPixel, kGreenPixel, kBluePixel, kWhitePixel};
    std::vector<std::array<int, 4>> drawn, expected;
    for (unsigned x = 0; x < width; ++x) {
      drawn.push_back(Pixel(*p.canvas, static_cast<int>(x), 0));
      // Indexes past the four-entry table are expected as opaque black, including 258, 1025 and
      // 2047.
      expected.push_back(row.indexes[x] < 4 ? colours[row.indexes[x]] : kBlack);
    }
    CHECK(drawn == expected);
  }
}

// Open gives nothing for each row: a wrong signature, a file with no image, a screen past the size
// limit, a zero-width screen, and a file cut off after the header.
TEST_CASE("NoAnimationWithoutAPlayableGif") {
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> huge = GifBuilder(1, 1, {kRed}).Image(0, 0, 1, 1, {0}).Finish();
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;  // 65535 x 65535 screen
  std::vector<std::uint8_t> empty = GifBuilder(0, 1, {kRed}).Image(0, 0, 1, 1, {0}).Finish();
  const Row rows[] = {
      {"not a GIF", {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"no image", GifBuilder(2, 2, {kRed}).Control(10, 1).Finish()},
      {"screen past the limits", huge},
      {"zero-width screen", empty},
      {"header only", {'G', 'I', 'F', '8', '9', 'a', 1, 0}},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    CHECK(!GifAnimation::Open(row.bytes).has_value());
  }
}

// A file with ten frames more than kMaxGifFrames still opens, with only the first kMaxGifFrames
// kept.
TEST_CASE("FrameCountIsCapped") {
  GifBuilder gif(1, 1, {kRed});
  for (std::size_t i = 0; i < kMaxGifFrames + 10; ++i) gif.Control(1, 1).Image(0, 0, 1, 1, {0});
  std::vector<std::uint8_t> bytes = gif.Finish();
  auto animation = GifAnimation::Open(bytes);
  CHECK(animation.has_value());
  if (animation) CHECK_EQ(animation->FrameCount(), kMaxGifFrames);
}

// Every prefix of a two-frame, looping-for-ever file is opened, from zero bytes to the whole. Any
// prefix that opens is stepped five times, which is more than its frames, so looping over cut data
// is exercised. Only the whole file is checked for its two frames.
TEST_CASE("EveryCutOfAFileIsHandled") {
  std::vector<std::uint8_t> whole = GifBuilder(3, 2, {kRed, kGreen, kBlue})
                                        .Loop(0)
                                        .Control(10, 3)
                                        .Image(0, 0, 3, 2, {0, 1, 2, 2, 1, 0})
                                        .Control(10, 2, 0)
                                        .Image(1, 0, 2, 2, {0, 1, 2, 0})
                                        .Finish();
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    Player p(std::vector<std::uint8_t>(whole.begin(),
                                       whole.begin() + static_cast<std::ptrdiff_t>(size)));
    if (!p.ok()) continue;
    for (int i = 0; i < 5; ++i) p.Step();
  }
  Player p(whole);
  CHECK(p.ok());
  if (p.ok()) CHECK_EQ(p.animation->FrameCount(), std::size_t{2});
}

// The first table pins the frame counts of named corpus files. Files that do not open fail the
// check and are skipped.
TEST_CASE("CorpusAnimationsPlay") {
  struct Row {
    const char* path;
    std::size_t frames;
  };
  const Row rows[] = {
      {"gif/pillow/chi.gif", 31},
      {"gif/pillow/iss634.gif", 42},
      {"gif/pillow/dispose_bgnd.gif", 5},
      {"gif/pillow/dispose_prev.gif", 5},
      {"gif/pillow/dispose_bgnd_transparency.gif", 10},
      {"gif/pillow/transparent_dispose.gif", 3},
      {"gif/pillow/hopper.gif", 1},
  };
  for (const Row& row : rows) {
    INFO(row.path);
    Player p(corpus::ReadFile(corpus::kRoot + row.path));
    CHECK(p.ok());
    if (!p.ok()) continue;
    CHECK_EQ(p.animation->FrameCount(), row.frames);
  }
  // Every GIF of the corpora plays twice through without a fault.
  for (const corpus::Row& row : corpus::Manifest()) {
    if (row.format != "gif") continue;
    INFO(row.path);
    Player p(corpus::ReadFile(corpus::kRoot + row.path));
    if (!p.ok()) continue;
    for (std::size_t i = 0; i < 2 * p.animation->FrameCount(); ++i) p.Step();
  }
}
