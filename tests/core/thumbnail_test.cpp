// The gallery's thumbnails: made at the smallest decode that covers the box,
// kept in the index within their size and under their file's key, and made
// on workers that take the most wanted first and stop at once.
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "catalog/catalog_index.h"
#include "catalog/catalog_index_thumbnails.h"
#include "catalog/thumbnail.h"
#include "catalog/thumbnail_workers.h"
#include "tests/support/doctest.h"
#include "tests/support/jpeg_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path folder;
  Scratch() {
    static int serial = 0;
    folder =
        fs::temp_directory_path() / ("verandel-thumbs-" + std::to_string(std::random_device{}()) +
                                     "-" + std::to_string(++serial));
    fs::create_directories(folder);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string index() const {
    const std::u8string text = (folder / "catalog.sqlite3").u8string();
    return std::string(text.begin(), text.end());
  }
};

// A noisy photograph-like picture, hard to compress.
std::vector<std::uint8_t> Photo(int width, int height) {
  fixtures::JpegOptions options;
  options.width = width;
  options.height = height;
  options.quality = 95;
  return fixtures::EncodeJpeg(options, [](int x, int y, int c) {
    return static_cast<std::uint8_t>((x * 7 + y * 13 + c * 50) ^ ((x * y) >> 3));
  });
}

ThumbnailKey Key(const char* path) {
  ThumbnailKey key;
  key.path = path;
  key.size = 123456;
  key.writeTime = 133000000000000000u;
  key.width = 160;
  key.height = 100;
  return key;
}

}  // namespace

TEST_CASE("ThumbnailFitsTheBoxAndIsKeptWithinItsSize") {
  const std::vector<std::uint8_t> file = Photo(1920, 1080);
  const std::optional<Image> thumbnail = MakeThumbnail(file, 160, 100);
  REQUIRE(thumbnail);
  // 1920 x 1080 fitted whole into 160 x 100.
  CHECK_EQ(thumbnail->width, 160);
  CHECK_EQ(thumbnail->height, 90);
  // A box of 1/8 of the picture is the decode's own size.
  CHECK_EQ(JpegScaleEighths({1920, 1080}, {160, 90}), 1);
  const std::vector<std::uint8_t> kept = EncodeThumbnail(*thumbnail);
  REQUIRE_FALSE(kept.empty());
  CHECK(kept.size() <= kThumbnailMaxBytes);
  const std::optional<Image> back = DecodeThumbnail(kept);
  REQUIRE(back);
  CHECK_EQ(back->width, 160);
  CHECK_EQ(back->height, 90);
  // A larger box still fits in the size, at a lower quality.
  const std::optional<Image> large = MakeThumbnail(Photo(1024, 1024), 400, 400);
  REQUIRE(large);
  const std::vector<std::uint8_t> largeKept = EncodeThumbnail(*large);
  CHECK(largeKept.size() <= kThumbnailMaxBytes);

  // No picture, and damaged bytes kept in the index: nothing, never a fault.
  const std::vector<std::uint8_t> junk(5000, 0x5A);
  CHECK_FALSE(MakeThumbnail(junk, 160, 100));
  CHECK_FALSE(DecodeThumbnail(junk));
  std::vector<std::uint8_t> cut(kept.begin(), kept.begin() + 40);
  (void)DecodeThumbnail(cut);
}

// An index of the layout of today gains the table and keeps everything it
// held; a thumbnail is found only under its file's key and box; those of
// pictures gone are dropped.
TEST_CASE("ThumbnailStoreKeysByFileAndKeepsTheIndex") {
  Scratch scratch;
  IndexedFile file;
  file.path = "C:\\Assets\\a";
  file.size = 10;
  file.showable = true;
  {
    CatalogIndex index(scratch.index(), 1000);
    REQUIRE(index.Store({file}, {}));
    REQUIRE(index.AddUnwanted(0xFEDCBA9876543210u));
  }
  const std::vector<std::uint8_t> jpeg = EncodeThumbnail(*MakeThumbnail(Photo(320, 180), 160, 100));
  {
    ThumbnailStore store(scratch.index(), 1000);
    REQUIRE(store.ready());
    CHECK(store.Put(Key("C:\\Assets\\a"), jpeg));
    CHECK(store.Put(Key("C:\\Assets\\b"), jpeg));
    CHECK(store.Put(Key("C:\\Assets\\c"), jpeg));
    // Larger than a thumbnail may be: refused.
    CHECK_FALSE(store.Put(Key("C:\\Assets\\d"), std::vector<std::uint8_t>(kThumbnailMaxBytes + 1)));
  }
  {
    CatalogIndex index(scratch.index(), 1000);
    CHECK(index.opening() == CatalogIndex::Opening::Ready);
    CHECK_FALSE(index.unwanted_lost());
    CHECK_EQ(*index.Unwanted(), std::vector<std::uint64_t>{0xFEDCBA9876543210u});
    REQUIRE(index.Load());
    CHECK_EQ(*index.Load(), std::vector<IndexedFile>{file});
  }
  ThumbnailStore store(scratch.index(), 1000);
  REQUIRE(store.ready());
  CHECK(store.Find(Key("C:\\Assets\\a")) == jpeg);
  struct Change {
    const char* what;
    void (*apply)(ThumbnailKey&);
  };
  const Change changes[] = {
      {"written again", [](ThumbnailKey& k) { k.writeTime += 1; }},
      {"another size", [](ThumbnailKey& k) { k.size += 1; }},
      {"another box", [](ThumbnailKey& k) { k.width = 240; }},
      {"another file", [](ThumbnailKey& k) { k.path = "C:\\Assets\\A"; }},
  };
  for (const Change& change : changes) {
    CAPTURE(change.what);
    ThumbnailKey key = Key("C:\\Assets\\a");
    change.apply(key);
    CHECK_FALSE(store.Find(key));
  }
  // Made again for the changed file, in place of the old one.
  ThumbnailKey changed = Key("C:\\Assets\\a");
  changed.writeTime += 1;
  CHECK(store.Put(changed, jpeg));
  CHECK(store.Find(changed) == jpeg);
  CHECK_FALSE(store.Find(Key("C:\\Assets\\a")));
  CHECK_EQ(store.Count(), 3);
  // The pictures gone lose theirs.
  CHECK(store.KeepOnly({"C:\\Assets\\a", "C:\\Assets\\c", "C:\\Assets\\new"}));
  CHECK_EQ(store.Count(), 2);
  CHECK_FALSE(store.Find(Key("C:\\Assets\\b")));
  CHECK(store.Find(Key("C:\\Assets\\c")) == jpeg);
}

// A damaged or missing index, or one of another layout, is no store: every
// thumbnail is made anew, and nothing fails.
TEST_CASE("ThumbnailStoreWithoutAUsableIndexIsNone") {
  struct Damage {
    const char* name;
    void (*apply)(const std::string& index);
  };
  const Damage damages[] = {
      {"no index", [](const std::string& index) { fs::remove(fs::u8path(index)); }},
      {"random bytes",
       [](const std::string& index) {
         std::mt19937 bytes(7);
         std::string text(20000, '\0');
         for (char& c : text) c = static_cast<char>(bytes());
         std::ofstream(fs::u8path(index), std::ios::binary | std::ios::trunc) << text;
       }},
      {"another layout",
       [](const std::string& index) {
         sqlite3* db = nullptr;
         sqlite3_open(index.c_str(), &db);
         sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  const std::vector<std::uint8_t> jpeg = EncodeThumbnail(*MakeThumbnail(Photo(320, 180), 160, 100));
  for (const Damage& damage : damages) {
    CAPTURE(damage.name);
    Scratch scratch;
    { CatalogIndex index(scratch.index(), 1000); }
    damage.apply(scratch.index());
    ThumbnailStore store(scratch.index(), 1000);
    CHECK_FALSE(store.ready());
    CHECK_FALSE(store.Find(Key("C:\\Assets\\a")));
    CHECK_FALSE(store.Put(Key("C:\\Assets\\a"), jpeg));
    CHECK_FALSE(store.KeepOnly({}));
  }
  // A thumbnail's own bytes damaged in the index: the store gives them, the
  // decode refuses them, and the tile's thumbnail is made anew.
  Scratch scratch;
  { CatalogIndex index(scratch.index(), 1000); }
  ThumbnailStore store(scratch.index(), 1000);
  REQUIRE(store.Put(Key("C:\\Assets\\a"), std::vector<std::uint8_t>(300, 0xEE)));
  const auto kept = store.Find(Key("C:\\Assets\\a"));
  REQUIRE(kept);
  CHECK_FALSE(DecodeThumbnail(*kept));
}

// The thumbnails are most of the index's pages, and the check at its
// opening leaves them out: damage among them costs the index nothing of its
// own, and the store goes on (a thumbnail it cannot give is made again).
TEST_CASE("DamagedThumbnailsLeaveTheIndexWhole") {
  Scratch scratch;
  IndexedFile file;
  file.path = "C:\\Assets\\a";
  file.size = 10;
  file.showable = true;
  {
    CatalogIndex index(scratch.index(), 1000);
    REQUIRE(index.Store({file}, {}));
  }
  const std::vector<std::uint8_t> jpeg = EncodeThumbnail(*MakeThumbnail(Photo(320, 180), 160, 100));
  {
    ThumbnailStore store(scratch.index(), 1000);
    REQUIRE(store.ready());
    for (int i = 0; i < 40; ++i)
      REQUIRE(store.Put(Key(("C:\\Kept\\" + std::to_string(i)).c_str()), jpeg));
  }
  // The last pages written, all thumbnails', overwritten.
  const fs::path path = fs::u8path(scratch.index());
  const auto size = static_cast<std::streamoff>(fs::file_size(path));
  REQUIRE(size > 16 * 4096);
  {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(size - 6 * 4096);
    out << std::string(4 * 4096, '\xFF');
  }
  {
    CatalogIndex index(scratch.index(), 1000);
    CHECK(index.opening() == CatalogIndex::Opening::Ready);
    REQUIRE(index.Load());
    CHECK_EQ(*index.Load(), std::vector<IndexedFile>{file});
  }
  ThumbnailStore store(scratch.index(), 1000);
  int found = 0;
  for (int i = 0; i < 40; ++i) {
    const auto kept = store.Find(Key(("C:\\Kept\\" + std::to_string(i)).c_str()));
    if (kept && *kept == jpeg) ++found;
  }
  CHECK(found < 40);
  (void)store.Put(Key("C:\\Kept\\new"), jpeg);
  (void)store.KeepOnly({});
}

// The hashes of the pictures' bytes are kept beside the thumbnails under the
// file's key (the box aside): a file changed or replaced has none, those of
// pictures gone are dropped, and an unusable index keeps none.
TEST_CASE("PictureHashesAreKeptUnderTheFileAndDroppedWithIt") {
  std::array<std::uint8_t, 32> hash;
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(i * 9 + 1);
  std::array<std::uint8_t, 32> other = hash;
  other[0] ^= 0xFF;
  Scratch scratch;
  { CatalogIndex index(scratch.index(), 1000); }
  {
    ThumbnailStore store(scratch.index(), 1000);
    REQUIRE(store.ready());
    CHECK(store.PutHash(Key("C:\\Kept\\a"), hash));
    CHECK(store.PutHash(Key("C:\\Kept\\b"), other));
  }
  ThumbnailStore store(scratch.index(), 1000);
  REQUIRE(store.ready());
  CHECK(store.FindHash(Key("C:\\Kept\\a")) == hash);
  ThumbnailKey anyBox = Key("C:\\Kept\\a");
  anyBox.width = 240;
  CHECK(store.FindHash(anyBox) == hash);
  struct Change {
    const char* what;
    void (*apply)(ThumbnailKey&);
  };
  const Change changes[] = {
      {"written again", [](ThumbnailKey& k) { k.writeTime += 1; }},
      {"another size", [](ThumbnailKey& k) { k.size -= 1; }},
      {"another file", [](ThumbnailKey& k) { k.path = "C:\\Kept\\c"; }},
  };
  for (const Change& change : changes) {
    CAPTURE(change.what);
    ThumbnailKey key = Key("C:\\Kept\\a");
    change.apply(key);
    CHECK_FALSE(store.FindHash(key));
  }
  // Hashed again after a change: the new one in place of the old.
  ThumbnailKey changed = Key("C:\\Kept\\a");
  changed.writeTime += 1;
  CHECK(store.PutHash(changed, other));
  CHECK(store.FindHash(changed) == other);
  CHECK_FALSE(store.FindHash(Key("C:\\Kept\\a")));
  // A picture gone loses its hash; the index's own tables are untouched.
  CHECK(store.KeepOnly({"C:\\Kept\\a"}));
  CHECK_FALSE(store.FindHash(Key("C:\\Kept\\b")));
  CHECK(store.FindHash(changed) == other);
  {
    CatalogIndex index(scratch.index(), 1000);
    CHECK(index.opening() == CatalogIndex::Opening::Ready);
  }
  // A damaged index: no store, nothing found, nothing kept, no failure.
  Scratch damaged;
  { CatalogIndex index(damaged.index(), 1000); }
  std::ofstream(fs::u8path(damaged.index()), std::ios::binary | std::ios::trunc)
      << std::string(20000, '\x5A');
  ThumbnailStore none(damaged.index(), 1000);
  CHECK_FALSE(none.ready());
  CHECK_FALSE(none.FindHash(Key("C:\\Kept\\a")));
  CHECK_FALSE(none.PutHash(Key("C:\\Kept\\a"), hash));
}

ThumbnailRequest Request(int n) { return {"picture " + std::to_string(n), 160, 100}; }

// The most wanted first; a new list replaces what waits; every request of
// the last list is made once; a stop ends the jobs under way at once.
TEST_CASE("ThumbnailWorkersTakeTheMostWantedFirstAndStopAtOnce") {
  std::mutex lock;
  std::vector<Text> made;
  std::atomic<bool> release{false};
  {
    ThumbnailWorkers workers(1, [&](const ThumbnailRequest& request, const CancelFlag&) {
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::lock_guard<std::mutex> hold(lock);
      made.push_back(request.path);
    });
    workers.Want({Request(0)});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // taken, held
    workers.Want({Request(1), Request(2), Request(3)});
    workers.Want({Request(9), Request(8)});  // scrolled on: what waited is dropped
    release.store(true);
    for (int tries = 0; tries < 500; ++tries) {
      {
        std::lock_guard<std::mutex> hold(lock);
        if (made.size() >= 3) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  CHECK_EQ(made, std::vector<Text>{"picture 0", "picture 9", "picture 8"});

  // Several workers over many requests, each made once; a stop with jobs
  // under way sets their flag and waits for them only.
  std::set<Text> seen;
  std::atomic<int> started{0};
  const auto begun = std::chrono::steady_clock::now();
  {
    ThumbnailWorkers workers(4, [&](const ThumbnailRequest& request, const CancelFlag& stop) {
      ++started;
      {
        std::lock_guard<std::mutex> hold(lock);
        CHECK(seen.insert(request.path).second);
      }
      // A long decode that looks at its flag.
      for (int i = 0; i < 10000 && !stop.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    CHECK_EQ(workers.threads(), 4u);
    std::vector<ThumbnailRequest> requests;
    for (int n = 0; n < 200; ++n) requests.push_back(Request(n));
    workers.Want(requests);
    while (started.load() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  CHECK_EQ(started.load(), 4);
  CHECK(std::chrono::steady_clock::now() - begun < std::chrono::seconds(5));
}
