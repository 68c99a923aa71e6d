// The scan with an index: the catalogue comes out exactly as a scan without
// one makes it, and a file the index holds unchanged is neither read nor
// measured again.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "catalog/catalog_index.h"
#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "tests/support/doctest.h"
#include "tests/support/scan_fakes.h"

namespace {

using namespace scan_fakes;

std::string Describe(const PushCatalog& catalog) {
  std::string text;
  for (std::int32_t p = 1; p <= catalog.Count(); ++p) {
    const PushEntry entry = catalog.EntryAt(p);
    text += entry.path + " " + std::to_string(entry.width) + "x" + std::to_string(entry.height) +
            " " + std::to_string(entry.date) + "\n";
  }
  return text;
}

struct Fixture {
  const char* name;
  bool desktop;
  std::map<std::string, FakeFile> files;
};

std::vector<Fixture> Fixtures() {
  return {
      {"lock screen",
       false,
       {{kLock + "wide", {1920, 1080, Jpeg("wide"), 45000.5, 11}},
        {kLock + "tall", {1080, 1920, Jpeg("tall"), 45001, 12}},
        {kLock + "none", {0, 0, "not a picture", 45002, 13}},
        {kLock + "older", {1280, 720, Jpeg("older"), 44000, 14}},
        {kLock + "no time", {1366, 768, Jpeg("no time"), 44500, 0}}}},
      {"nothing", false, {}},
      {"desktop copies",
       true,
       {{kLock + "a", {1920, 1080, Jpeg("a"), 45000, 21}},
        {kIris + "1\\a copy", {1920, 1080, Jpeg("a"), 45003, 22}},
        {kIris + "1\\b", {1920, 1080, Jpeg("b"), 45001, 23}},
        {kIris + "2\\b newer", {1920, 1080, Jpeg("b"), 45002, 24}},
        {kIris + "2\\c same size", {1920, 1080, Jpeg("c"), 45004, 25}},
        {kIris + "2\\tall", {1080, 1920, Jpeg("t"), 45005, 26}}}},
  };
}

// A catalogue scanned from the fake, with or without an index; the changes
// it notes go into the index.
std::string ScanWith(const FakeSystem& system, bool desktop, FileIndex* index) {
  PushCatalog catalog(system);
  catalog.set_with_desktop_pictures(desktop);
  ScanLockScreen(catalog, index);
  return Describe(catalog);
}

std::string TempIndexPath() {
  const auto path = std::filesystem::temp_directory_path() /
                    ("verandel-scan-index-" + std::to_string(std::random_device{}()));
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

TEST_CASE("ScanWithIndexMakesTheSameCatalogueAndSparesUnchangedFiles") {
  for (const Fixture& fixture : Fixtures()) {
    for (const bool real : {false, true}) {
      CAPTURE(fixture.name);
      CAPTURE(real);
      const std::string path = TempIndexPath();
      MemoryIndex memory;
      std::unique_ptr<CatalogIndex> sqlite;
      if (real) sqlite = std::make_unique<CatalogIndex>(path, 1000);
      FileIndex* index = real ? static_cast<FileIndex*>(sqlite.get()) : &memory;

      FakeSystem system;
      system.files = fixture.files;
      const std::string full = ScanWith(system, fixture.desktop, nullptr);
      CHECK_EQ(ScanWith(system, fixture.desktop, index), full);

      // Warm: nothing is measured again, and a fingerprint once made is
      // kept; only the file without a write time is measured.
      FakeSystem warm;
      warm.files = fixture.files;
      CHECK_EQ(ScanWith(warm, fixture.desktop, index), full);
      CHECK_EQ(warm.measured.load(), fixture.files.count(kLock + "no time"));
      CHECK_EQ(warm.fingerprints.load(), 0);
      if (!fixture.desktop) CHECK_EQ(warm.reads.load(), warm.measured.load());

      // A file written again is measured again, even at the same size; one
      // that is gone leaves the index.
      if (!fixture.files.empty()) {
        FakeSystem changed;
        changed.files = fixture.files;
        const auto timed = [](const auto& file) { return file.second.writeTime != 0; };
        const auto first = std::find_if(changed.files.begin(), changed.files.end(), timed);
        first->second.writeTime += 1;
        std::swap(first->second.width, first->second.height);
        const auto last = std::find_if(changed.files.rbegin(), changed.files.rend(), timed);
        changed.files.erase(std::next(last).base());
        const std::string changedFull = ScanWith(changed, fixture.desktop, nullptr);
        changed.measured = 0;
        CHECK_EQ(ScanWith(changed, fixture.desktop, index), changedFull);
        CHECK_EQ(changed.measured.load(), 1 + changed.files.count(kLock + "no time"));
        const auto held = index->Load();
        REQUIRE(held);
        CHECK_EQ(held->size(), changed.files.size() - changed.files.count(kLock + "no time"));
      }
      sqlite.reset();
      std::error_code ignored;
      for (const char* tail : {"", "-wal", "-shm"})
        std::filesystem::remove(std::filesystem::u8path(path + tail), ignored);
    }
  }
}

// An index that can be neither read nor written changes nothing: every file
// is measured, as without one.
TEST_CASE("ScanWithAFailingIndexMeasuresEverything") {
  for (const Fixture& fixture : Fixtures()) {
    CAPTURE(fixture.name);
    MemoryIndex failing;
    failing.failing = true;
    FakeSystem without;
    without.files = fixture.files;
    const std::string full = ScanWith(without, fixture.desktop, nullptr);
    FakeSystem with;
    with.files = fixture.files;
    CHECK_EQ(ScanWith(with, fixture.desktop, &failing), full);
    CHECK_EQ(with.measured.load(), without.measured.load());
  }
}

std::uint64_t FingerprintOf(const std::string& content) {
  return *FingerprintOfBytes(
      Bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

// A picture whose fingerprint is on the unwanted list is left out wherever it
// is found (a desktop copy of it too), as if its files were not there; the
// fingerprints made for it are kept, so a warm scan reads no file for them.
// Fingerprints the catalogue hides are left out the same way, index or none.
TEST_CASE("UnwantedPicturesAreLeftOutFromEverySource") {
  const Fixture fixture = Fixtures()[2];
  const std::vector<std::uint64_t> unwanted = {FingerprintOf(Jpeg("a")), FingerprintOf(Jpeg("c")),
                                               FingerprintOf(Jpeg("nowhere"))};
  FakeSystem without;
  without.files = fixture.files;
  for (const char* gone : {"a", "1\\a copy", "2\\c same size"}) {
    without.files.erase(kLock + gone);
    without.files.erase(kIris + gone);
  }
  REQUIRE_EQ(without.files.size(), fixture.files.size() - 3);
  const std::string expected = ScanWith(without, true, nullptr);

  for (const bool real : {false, true}) {
    CAPTURE(real);
    const std::string path = TempIndexPath();
    MemoryIndex memory;
    memory.unwanted = unwanted;
    std::unique_ptr<CatalogIndex> sqlite;
    if (real) {
      sqlite = std::make_unique<CatalogIndex>(path, 1000);
      for (const std::uint64_t fingerprint : unwanted) REQUIRE(sqlite->AddUnwanted(fingerprint));
    }
    FileIndex* index = real ? static_cast<FileIndex*>(sqlite.get()) : &memory;

    FakeSystem cold;
    cold.files = fixture.files;
    CHECK_EQ(ScanWith(cold, true, index), expected);
    // The fingerprints are made from the bytes read to measure the files.
    CHECK_EQ(cold.fingerprints.load(), 0);
    FakeSystem warm;
    warm.files = fixture.files;
    CHECK_EQ(ScanWith(warm, true, index), expected);
    CHECK_EQ(warm.measured.load(), 0);
    CHECK_EQ(warm.fingerprints.load(), 0);
    // Only the lock-screen folder listed: its picture is still left out.
    FakeSystem lockOnly;
    lockOnly.files = fixture.files;
    PushCatalog catalog(lockOnly);
    catalog.set_index(index);
    Text folder = kLock;
    catalog.Scan(folder);
    CHECK_EQ(catalog.EntryAt(1).path, kNoPushFound);
    CHECK_EQ(catalog.unwanted().size(), unwanted.size());

    sqlite.reset();
    std::error_code ignored;
    for (const char* tail : {"", "-wal", "-shm", ".unwanted"})
      std::filesystem::remove(std::filesystem::u8path(path + tail), ignored);
  }

  // Hidden in the catalogue alone, with no index: the same.
  FakeSystem hidden;
  hidden.files = fixture.files;
  PushCatalog catalog(hidden);
  catalog.set_with_desktop_pictures(true);
  for (const std::uint64_t fingerprint : unwanted) catalog.Hide(fingerprint);
  Text folder = kLock;
  catalog.Scan(folder);
  CHECK_EQ(Describe(catalog), expected);
  // Forgotten, they come back.
  catalog.ForgetUnwanted();
  catalog.Scan(folder);
  CHECK_EQ(Describe(catalog), ScanWith(hidden, true, nullptr));
}
