// The favourites' list: its stored bytes read back whatever became of them,
// marking and unmarking, and the pictures of a catalogue found by their
// bytes, wherever they are now, with only the files of a favourite's size
// read.
#include <map>
#include <set>
#include <vector>

#include "catalog/favourites.h"
#include "catalog/scan_platform.h"
#include "tests/support/doctest.h"

// Each record is 16 bytes: an 8-byte fingerprint, then an 8-byte size, both little-endian. So
// bytes[0] is the fingerprint's lowest byte, and bytes[8] is the lowest byte of the size 1000.
TEST_CASE("TheStoredListReadsBackWholeRecordsOnly") {
  const std::vector<FavouritePicture> two = {{0x0123456789ABCDEFu, 1000}, {42, 7}};
  const std::vector<std::uint8_t> bytes = FavouritesToBytes(two);
  CHECK_EQ(bytes.size(), 32u);
  CHECK_EQ(bytes[0], 0xEF);  // little-endian
  CHECK_EQ(bytes[8], 0xE8);  // 1000 = 0x3E8
  struct Row {
    const char* what;
    std::vector<std::uint8_t> stored;
    std::vector<FavouritePicture> read;
  } rows[] = {
      {"as written", bytes, two},
      {"none", {}, {}},
      {"a record cut short is passed over",
       std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 3),
       {two[0]}},
      {"less than one record", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 15), {}},
      {"a record of 0 bytes is none", FavouritesToBytes({{5, 0}, {42, 7}}), {{42, 7}}},
      {"the same one twice counts once", FavouritesToBytes({{42, 7}, {42, 7}}), {{42, 7}}},
  };
  // Only whole 16-byte records are read. The 29 bytes of the cut row give one record, and 15 bytes
  // give none. A record of size 0 is dropped, and a repeated record is kept once.
  for (const Row& row : rows) {
    INFO(row.what);
    CHECK_EQ(FavouritesFromBytes(row.stored), row.read);
  }
}

// A favourite is matched on fingerprint and size together. So {1, 11} shares a's fingerprint but
// is not a favourite.
TEST_CASE("MarkingAndUnmarking") {
  std::vector<FavouritePicture> list;
  const FavouritePicture a{1, 10}, b{2, 20}, sameFingerprintOtherSize{1, 11};
  SetFavourite(list, a, true);
  SetFavourite(list, b, true);
  SetFavourite(list, a, true);  // once only
  CHECK_EQ(list, std::vector<FavouritePicture>{a, b});
  CHECK(IsFavourite(list, a));
  CHECK_FALSE(IsFavourite(list, sameFingerprintOtherSize));
  SetFavourite(list, a, false);
  SetFavourite(list, a, false);  // not there: nothing
  CHECK_EQ(list, std::vector<FavouritePicture>{b});
  // FavouriteOf takes the size from the byte count and the fingerprint from FingerprintOfBytes.
  // Empty bytes give no favourite.
  const std::uint8_t bytes[] = {1, 2, 3};
  const std::optional<FavouritePicture> of = FavouriteOf(bytes);
  REQUIRE(of.has_value());
  CHECK_EQ(of->size, 3u);
  CHECK_EQ(of->fingerprint, *FingerprintOfBytes(bytes));
  CHECK_FALSE(FavouriteOf({}).has_value());
}

// Positions are 1-based, and the callback reads files[position - 1]. Each row checks two things:
// which positions are found, and the set of positions read. Only entries whose size equals some
// favourite's size are fingerprinted.
TEST_CASE("FavouritesAreFoundByTheirBytesReadingOnlyFilesOfTheirSize") {
  // Oldest first; the fingerprint each file's bytes have.
  struct File {
    const char* path;
    std::uint64_t size;
    std::optional<std::uint64_t> fingerprint;  // nothing: cannot be read
  };
  const File files[] = {
      {"C:\\Assets\\a", 100, 11},
      {"D:\\Moved\\kept b.jpg", 200, 22},  // the kept folder moved: the same bytes
      {"C:\\Assets\\c", 100, 33},
      {"C:\\Assets\\d", 300, 44},
      {"C:\\Assets\\e", 200, std::nullopt},  // gone meanwhile
  };
  std::vector<PushEntry> entries;
  for (const File& file : files) {
    PushEntry entry;
    entry.name = file.path;
    entry.path = file.path;
    entry.size = file.size;
    entries.push_back(entry);
  }
  struct Row {
    const char* what;
    std::vector<FavouritePicture> favourites;
    std::vector<std::int32_t> found;
    std::set<std::int32_t> read;
  } rows[] = {
      {"none", {}, {}, {}},
      {"one, found after a move", {{22, 200}}, {2}, {2, 5}},
      {"two", {{33, 100}, {44, 300}}, {3, 4}, {1, 3, 4}},
      {"every copy gone: found nowhere, nothing said", {{99, 100}}, {}, {1, 3}},
      {"the fingerprint of another size is not this picture", {{11, 300}}, {}, {4}},
      {"no file of its size: nothing read", {{11, 555}}, {}, {}},
  };
  // Trace of {22, 200}: entries 2 and 5 have size 200, so both are read. Entry 5 reads as nothing
  // and entry 2 gives 22, so only position 2 is found. In the {11, 300} row, entry 4 alone has
  // size 300, and its fingerprint 44 does not match.
  for (const Row& row : rows) {
    INFO(row.what);
    std::set<std::int32_t> read;
    const std::vector<std::int32_t> found =
        FavouritePositions(entries, row.favourites, [&](std::int32_t position) {
          read.insert(position);
          return files[position - 1].fingerprint;
        });
    CHECK_EQ(found, row.found);
    CHECK_EQ(read, row.read);
  }
}
