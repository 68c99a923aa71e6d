// Resizing for the screen: shrinking averages what a pixel covers, enlarging
// blends neighbours instead of repeating them, and colours stay where they
// were.
#include <iterator>
#include <string>
#include <vector>

#include "services/picture/scale.h"
#include "tests/support/doctest.h"

namespace {

struct Bgra {
  std::uint8_t b, g, r, a;
};

// A picture whose pixel (x, y) is paint(x, y).
template <typename Paint>
Image Make(int width, int height, Paint paint) {
  Image image = *AllocateImage(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Bgra c = paint(x, y);
      std::uint8_t* p = image.Row(y) + 4 * x;
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = c.a;
    }
  }
  return image;
}

const std::uint8_t* At(const Image& image, int x, int y) { return image.Row(y) + 4 * x; }

}  // namespace

TEST_CASE("ResizeKeepsASolidColourAndTheSize") {
  const Image solid = Make(37, 23, [](int, int) { return Bgra{10, 200, 77, 255}; });
  struct Row {
    int width, height;
  } rows[] = {{37, 23}, {12, 7}, {1, 1}, {300, 40}, {5, 90}};
  for (const Row& row : rows) {
    INFO(row.width << " x " << row.height);
    const std::optional<Image> out = ResizeImage(solid, row.width, row.height);
    REQUIRE(out.has_value());
    CHECK_EQ(out->width, row.width);
    CHECK_EQ(out->height, row.height);
    bool same = true;
    for (int y = 0; y < out->height; ++y) {
      for (int x = 0; x < out->width; ++x) {
        const std::uint8_t* p = At(*out, x, y);
        same = same && p[0] == 10 && p[1] == 200 && p[2] == 77 && p[3] == 255;
      }
    }
    CHECK(same);
  }
}

TEST_CASE("ShrinkingAveragesWhatEachPixelCovers") {
  // Black and white columns one pixel wide, halved and quartered: every
  // pixel is the grey between, never a column's colour (as a stretch that
  // picks pixels would give).
  const Image columns = Make(64, 8, [](int x, int) {
    return x % 2 ? Bgra{255, 255, 255, 255} : Bgra{0, 0, 0, 255};
  });
  for (int width : {32, 16, 7}) {
    INFO("to " << width);
    const std::optional<Image> out = ResizeImage(columns, width, 4);
    REQUIRE(out.has_value());
    for (int x = 1; x + 1 < width; ++x) {
      const int grey = At(*out, x, 2)[1];
      CHECK(grey >= 118);
      CHECK(grey <= 137);
    }
  }
  // The halves of a split picture stay in their halves.
  const Image split = Make(400, 300, [](int x, int) {
    return x < 200 ? Bgra{0, 0, 255, 255} : Bgra{255, 0, 0, 255};
  });
  const std::optional<Image> small = ResizeImage(split, 40, 30);
  REQUIRE(small.has_value());
  CHECK_EQ(At(*small, 5, 15)[2], 255);
  CHECK_EQ(At(*small, 5, 15)[0], 0);
  CHECK_EQ(At(*small, 34, 15)[0], 255);
  CHECK_EQ(At(*small, 34, 15)[2], 0);
}

TEST_CASE("EnlargingBlendsNeighboursInsteadOfRepeatingThem") {
  const Image pair = Make(2, 1, [](int x, int) {
    return x == 0 ? Bgra{0, 0, 0, 255} : Bgra{240, 240, 240, 255};
  });
  const std::optional<Image> out = ResizeImage(pair, 16, 3);
  REQUIRE(out.has_value());
  // From black at the left edge to the light grey at the right, rising
  // steadily, with many steps between.
  std::vector<int> row;
  for (int x = 0; x < 16; ++x) row.push_back(At(*out, x, 1)[1]);
  CHECK_EQ(row.front(), 0);
  CHECK_EQ(row.back(), 240);
  int levels = 1;
  for (int x = 1; x < 16; ++x) {
    CHECK(row[static_cast<std::size_t>(x)] >= row[static_cast<std::size_t>(x) - 1]);
    if (row[static_cast<std::size_t>(x)] != row[static_cast<std::size_t>(x) - 1]) ++levels;
  }
  CHECK(levels >= 8);
}

TEST_CASE("ResizeRefusesWhatItCannotMake") {
  const Image one = Make(1, 1, [](int, int) { return Bgra{1, 2, 3, 4}; });
  CHECK(!ResizeImage(one, 0, 10).has_value());
  CHECK(!ResizeImage(one, 10, -1).has_value());
  CHECK(!ResizeImage(Image(), 10, 10).has_value());
  CHECK(!ResizeImage(one, 70000, 1).has_value());  // beyond the picture limits
  const std::optional<Image> big = ResizeImage(one, 300, 200);
  REQUIRE(big.has_value());
  CHECK_EQ(At(*big, 299, 199)[3], 4);
}

// A picture of twice the size is read halved first: each two by two block
// becomes its average rounded to the nearest level, never cut down, so that
// a halved picture is as light as the original.
TEST_CASE("HalvingRoundsEachBlockToTheNearestLevel") {
  struct Row {
    const char* what;
    std::uint8_t block[4];  // top left, top right, bottom left, bottom right
    std::uint8_t average;
  } rows[] = {
      {"equal", {90, 90, 90, 90}, 90},
      {"a quarter above", {0, 0, 0, 1}, 0},
      {"three quarters above", {0, 1, 1, 1}, 1},
      {"three quarters, high", {254, 255, 255, 255}, 255},
      {"a quarter, high", {254, 254, 254, 255}, 254},
      {"spread, three quarters", {10, 20, 30, 43}, 26},
      {"spread, a quarter", {10, 20, 30, 41}, 25},
  };
  const int count = static_cast<int>(std::size(rows));
  // Block i is columns 2i and 2i + 1, in every colour channel; fully opaque.
  const Image blocks = Make(2 * count, 2, [&](int x, int y) {
    const std::uint8_t v = rows[x / 2].block[2 * y + x % 2];
    return Bgra{v, v, v, 255};
  });
  const std::optional<Image> half = ResizeImage(blocks, count, 1);
  REQUIRE(half.has_value());
  for (int i = 0; i < count; ++i) {
    const Row& row = rows[i];
    INFO(row.what);
    const std::uint8_t* p = At(*half, i, 0);
    CHECK_EQ(int{p[0]}, int{row.average});
    CHECK_EQ(int{p[1]}, int{row.average});
    CHECK_EQ(int{p[2]}, int{row.average});
    CHECK_EQ(int{p[3]}, 255);
  }
}

// Left half opaque black, right half white but wholly transparent: the white
// must never show, whatever the shrink or enlargement (halved first or not),
// so every pixel's colour stays black and only its alpha falls towards the
// right. Straight averaging gives the middle pixel of 8 x 2 to 3 x 1 the grey
// (128,128,128) at half alpha: laid over black, a grey halo (64,64,64).
TEST_CASE("TransparentPixelsLendNoColourToTheirNeighbours") {
  struct Row {
    int sourceWidth, sourceHeight, width, height;
  } rows[] = {{8, 2, 3, 1}, {8, 1, 3, 1}, {64, 16, 5, 2}, {2, 1, 5, 1}, {4, 4, 7, 3}};
  for (const Row& row : rows) {
    INFO(row.sourceWidth << " x " << row.sourceHeight << " to " << row.width << " x "
                         << row.height);
    const int half = row.sourceWidth / 2;
    const Image source = Make(row.sourceWidth, row.sourceHeight, [half](int x, int) {
      return x < half ? Bgra{0, 0, 0, 255} : Bgra{255, 255, 255, 0};
    });
    const std::optional<Image> out = ResizeImage(source, row.width, row.height);
    REQUIRE(out.has_value());
    for (int y = 0; y < row.height; ++y) {
      for (int x = 0; x < row.width; ++x) {
        INFO("pixel " << x << ", " << y);
        const std::uint8_t* p = At(*out, x, y);
        CHECK_EQ(p[0] + p[1] + p[2], 0);
      }
    }
    // The edge pixels keep their own alpha; the middle one is partly covered.
    CHECK_EQ(At(*out, 0, 0)[3], 255);
    CHECK_EQ(At(*out, row.width - 1, 0)[3], 0);
  }
  // A half-transparent red over a transparent blue: still pure red.
  const Image pair = Make(4, 2, [](int x, int) {
    return x < 2 ? Bgra{0, 0, 255, 128} : Bgra{255, 0, 0, 0};
  });
  const std::optional<Image> one = ResizeImage(pair, 1, 1);
  REQUIRE(one.has_value());
  CHECK_EQ(At(*one, 0, 0)[0], 0);
  CHECK_EQ(At(*one, 0, 0)[2], 255);
  CHECK_EQ(At(*one, 0, 0)[3], 64);
}
