// The program's own index, in the prefix's local application-data folder,
// missing, damaged, of an older or a later layout or held by another
// process: the window still comes up with the catalogue a scan makes, and
// where the unwanted list was lost with the index, that is told once.
#include <sqlite3.h>

#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "catalog/catalog_index.h"
#include "tests/support/doctest.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/wide_text.h"
#include "tests/support/app_fixtures.h"
#include "tests/win/spotlight_folders.h"
#include "tests/win/temp_folder.h"

using namespace app_test;

namespace {

const char* const kTails[] = {"", "-wal", "-shm", ".unwanted"};

// The program's index files moved aside for the test and put back after;
// TMP pointing at an asset folder of two pictures.
struct ProgramIndex {
  std::wstring path = CatalogIndexPath();
  TempFolder aside{"index-aside"};
  AssetsInTmp tmp{"index-root"};
  ProgramIndex() {
    REQUIRE_FALSE(path.empty());
    CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
    for (const char* tail : kTails) {
      const std::wstring file = path + std::wstring(tail, tail + strlen(tail));
      const std::wstring saved =
          Wide(aside.path()) + L"\\index" + std::wstring(tail, tail + strlen(tail));
      MoveFileW(file.c_str(), saved.c_str());
    }
    for (int i = 0; i < 2; ++i) {
      fixtures::JpegOptions options;
      PutFile(tmp.assets + "\\picture-" + std::to_string(i),
              fixtures::EncodeJpeg(options, [i](int x, int, int) {
                return static_cast<std::uint8_t>(x * (i + 2));
              }));
    }
  }
  ~ProgramIndex() {
    Remove();
    for (const char* tail : kTails) {
      const std::wstring file = path + std::wstring(tail, tail + strlen(tail));
      const std::wstring saved =
          Wide(aside.path()) + L"\\index" + std::wstring(tail, tail + strlen(tail));
      MoveFileW(saved.c_str(), file.c_str());
    }
  }
  void Remove() const {
    for (const char* tail : kTails)
      DeleteFileW((path + std::wstring(tail, tail + strlen(tail))).c_str());
  }
  std::string utf8() const { return fixtures::WideToUtf8(path); }
  static std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
  }
};

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace

TEST_CASE("AFaultyIndexNeverStopsTheProgramAndALostListIsToldOnce") {
  enum Fault { Missing, RandomBytes, CutShort, OlderLayout, LaterLayout, Locked };
  struct Row {
    const char* name;
    Fault fault;
    bool lost;
    bool indexed;  // at the start with the fault
  };
  const Row rows[] = {
      {"missing", Missing, true, true},
      {"random bytes", RandomBytes, true, true},
      {"cut short", CutShort, true, true},
      {"an older layout", OlderLayout, false, true},
      {"a later version's layout", LaterLayout, false, false},
      {"held by another process", Locked, false, false},
  };
  const auto setVersion = [](const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    REQUIRE_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    CHECK_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  };
  for (const Row& row : rows) {
    CAPTURE(row.name);
    ProgramIndex program;
    {
      CatalogIndex index(program.utf8(), 1000);
      REQUIRE(index.opening() == CatalogIndex::Opening::Made);
      for (std::uint64_t fingerprint : {7u, 8u}) REQUIRE(index.AddUnwanted(fingerprint));
    }
    DeleteFileW((program.path + L"-wal").c_str());
    HANDLE held = INVALID_HANDLE_VALUE;
    switch (row.fault) {
      case Missing:
        DeleteFileW(program.path.c_str());
        break;
      case RandomBytes: {
        std::mt19937 random(5);
        std::string bytes(8192, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        WriteBytes(program.path, bytes);
        break;
      }
      case CutShort:
        WriteBytes(program.path, "SQLite format 3");
        break;
      case OlderLayout:
        setVersion(program.utf8(), "PRAGMA user_version = 0");
        break;
      case LaterLayout:
        setVersion(program.utf8(), "PRAGMA user_version = 99");
        break;
      case Locked:
        held = CreateFileW(program.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
        REQUIRE(held != INVALID_HANDLE_VALUE);
        break;
    }
    {
      StartedWindow started;
      REQUIRE(started.created);
      CHECK_EQ(g_catalog->Count(), 2);
      CHECK_EQ(g_catalog->index() != nullptr, row.indexed);
      CHECK_EQ(TakeUnwantedLoss(), row.lost);
      CHECK_FALSE(TakeUnwantedLoss());
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    // A later version's index is left to it, its list whole: here it is as
    // if that version had gone again.
    if (row.fault == LaterLayout) setVersion(program.utf8(), "PRAGMA user_version = 1");
    // The next start has nothing to tell; a list that was only out of reach
    // is there again.
    StartedWindow again;
    REQUIRE(again.created);
    CHECK_FALSE(TakeUnwantedLoss());
    REQUIRE(g_catalog->index() != nullptr);
    CHECK_EQ(g_catalog->unwanted().size(), row.lost ? 0u : 2u);
  }
}

// What the user is told: why, and what it means.
TEST_CASE("TheLossIsToldInAWarning") {
  RunningWindow running(ThreePictures());
  REQUIRE(running.created);
  const auto [caption, text] =
      MessageWhile(running.window.hwnd(), [&] { running.window.OnUnwantedListLost(); });
  CHECK_EQ(caption, "Verandel");
  CHECK_EQ(text,
           "图片索引已损坏，已经重新建立，其中删除过的图片的记录已经丢失。\r\n\r\n"
           "以前删除的图片会再次显示，可以再次删除它们。");
}
