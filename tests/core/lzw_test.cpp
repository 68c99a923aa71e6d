// The LZW decoder that the GIF reader and the GIF player share: what the
// standard's encoder wrote comes back index for index however the caller
// slices its reads, and the data's ends are told apart from broken codes.
#include "services/picture/lzw.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/doctest.h"
#include "tests/support/picture_fixtures.h"

using namespace fixtures;

namespace {

using Indexes = std::vector<std::uint16_t>;

struct Decoded {
  Indexes indexes;
  bool broken = false;
};

// Decodes image data (sub-blocks and terminator) in reads of `slice` indexes
// until a read comes back short.
Decoded Decode(const ByteVector& data, unsigned minCodeSize, std::size_t slice) {
  ByteReader in(data);
  LzwDecoder lzw(in, minCodeSize);
  Decoded out;
  Indexes buffer(slice);
  for (;;) {
    const std::size_t got = lzw.Read(buffer);
    out.indexes.insert(out.indexes.end(), buffer.begin(),
                       buffer.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < slice) break;
  }
  out.broken = lzw.Broken();
  return out;
}

// count indexes below `colours`: runs of one colour (long strings and codes
// used as soon as they are defined) between stretches that hardly repeat.
Indexes Pattern(std::size_t count, unsigned colours) {
  Indexes out;
  for (std::size_t i = 0; out.size() < count; ++i) {
    const auto colour = static_cast<std::uint16_t>((i * i * 7 + i / 3) % colours);
    const std::size_t run = i % 5 == 0 ? 1 + i % 300 : 1;
    out.insert(out.end(), std::min(run, count - out.size()), colour);
  }
  return out;
}

}  // namespace

TEST_CASE("LzwGivesBackWhatWasEncoded") {
  struct Row {
    const char* name;
    unsigned minCodeSize;
    unsigned colours;
    std::size_t count;
    bool clearWhenFull;
  };
  const Row rows[] = {
      {"minimum code size 1", 1, 2, 20000, true},
      {"minimum code size 2", 2, 4, 20000, true},
      {"minimum code size 8, table full: clear codes", 8, 256, 60000, true},
      {"minimum code size 8, table full: kept without a clear", 8, 256, 60000, false},
      {"minimum code size 11, indexes up to 2047", 11, 2048, 30000, true},
      {"one index", 4, 16, 1, true},
  };
  for (const Row& row : rows) {
    const Indexes indexes = Pattern(row.count, row.colours);
    const ByteVector data = EncodeLzw(indexes, row.minCodeSize, row.clearWhenFull);
    // Reads of one index, of a few, of a row's worth, and more than the whole.
    for (std::size_t slice : {std::size_t{1}, std::size_t{7}, std::size_t{640}, row.count + 1}) {
      INFO((std::string(row.name) + ", reads of " + std::to_string(slice)));
      const Decoded decoded = Decode(data, row.minCodeSize, slice);
      CHECK(decoded.indexes == indexes);
      CHECK(!decoded.broken);
    }
  }
}

TEST_CASE("LzwStopsWhereTheDataStops") {
  const Indexes indexes = Pattern(5000, 256);
  const ByteVector whole = EncodeLzw(indexes, 8);
  struct Row {
    const char* name;
    ByteVector data;
    bool broken;
  };
  // The first sub-block cut to 99 bytes and followed by the terminator.
  ByteVector terminated(whole.begin(), whole.begin() + 101);
  terminated[0] = 99;
  terminated[100] = 0;
  // 9-bit codes: clear (256), 0, then 300 where only 0..258 exist.
  const ByteVector unknown = {4, 0x00, 0x01, 0xB0, 0x04, 0};
  // Clear, then the end code (257) where a first index must come.
  const ByteVector endFirst = {3, 0x00, 0x03, 0x02, 0};
  // Clear, then 258: no string to define it from.
  const ByteVector undefinedFirst = {3, 0x00, 0x05, 0x02, 0};
  const Row rows[] = {
      {"file cut inside the data", ByteVector(whole.begin(), whole.begin() + 200), false},
      {"terminator before the end code", terminated, false},
      {"code not yet in the table", unknown, true},
      {"end code first", endFirst, false},
      {"first code after a clear not an index", undefinedFirst, true},
  };
  for (const Row& row : rows) {
    INFO(row.name);
    const Decoded decoded = Decode(row.data, 8, 100);
    CHECK_EQ(decoded.broken, row.broken);
    CHECK(decoded.indexes.size() < indexes.size());
    // What came before the stop is the data's own beginning.
    CHECK(std::equal(decoded.indexes.begin(), decoded.indexes.end(), indexes.begin()));
  }
  // The end code ends the data even when more sub-blocks follow.
  ByteVector extra = whole;
  extra.insert(extra.end() - 1, {2, 0xFF, 0xFF});
  CHECK(Decode(extra, 8, 100).indexes == indexes);
}
