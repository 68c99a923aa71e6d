// The catalogue's index between processes, on real files in the prefix: a
// writer killed in the middle of its writes leaves an index that opens whole
// (or is made anew), with every fingerprint it had put on the unwanted list
// before; two writers at once both get every write in.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/catalog_index.h"
#include "tests/support/doctest.h"
#include "tests/win/temp_folder.h"

namespace {

std::string ProbePath() {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string path(self, n);
  return path.substr(0, path.find_last_of('\\') + 1) + "index_writer_probe.exe";
}

// The index's path as SQLite takes it: UTF-8.
std::string Utf8(const std::string& path) {
  const int wide = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, text.data(), wide);
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(size) - 1);
  return utf8;
}

PROCESS_INFORMATION Start(const std::string& arguments) {
  std::string commandLine = "\"" + ProbePath() + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  REQUIRE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &process));
  return process;
}

void End(PROCESS_INFORMATION& process) {
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace

// Killed at a moment the test cannot pick, several times over: every row of
// the index is of one generation, and the unwanted list holds every
// generation before the last one written, never fewer than it held.
TEST_CASE("WriterKilledWhileWritingLeavesAWholeIndexAndKeepsTheUnwantedList") {
  TempFolder folder("index-kill");
  const std::string path = Utf8(folder / "catalog.sqlite3");
  std::size_t held = 0;
  for (int round = 0; round < 4; ++round) {
    CAPTURE(round);
    PROCESS_INFORMATION writer = Start("\"" + path + "\" loop");
    // Once it writes, a little longer each round.
    for (int tries = 0; tries < 1000; ++tries) {
      CatalogIndex look(path, 1000);
      const auto unwanted = look.Unwanted();
      if (unwanted && unwanted->size() > held) break;
      Sleep(10);
    }
    Sleep(static_cast<DWORD>(37 * round));
    TerminateProcess(writer.hProcess, 9);
    WaitForSingleObject(writer.hProcess, 10000);
    End(writer);

    CatalogIndex index(path, 1000);
    REQUIRE(index.opening() != CatalogIndex::Opening::Missing);
    CHECK(index.opening() == CatalogIndex::Opening::Ready);
    CHECK_FALSE(index.unwanted_lost());
    const auto files = index.Load();
    REQUIRE(files);
    if (!files->empty()) {
      CHECK_EQ(files->size(), 300u);
      for (const IndexedFile& file : *files) CHECK_EQ(file.width, files->front().width);
    }
    const auto unwanted = index.Unwanted();
    REQUIRE(unwanted);
    CHECK(unwanted->size() >= held);
    // Generations 2, 3, ... each once, none missing.
    for (std::size_t i = 0; i < unwanted->size(); ++i) CHECK_EQ((*unwanted)[i], i + 2);
    held = unwanted->size();
  }
  CHECK(held > 0);
}

// Two writers at the same moment, as a window and a scheduled keep: each
// waits for the other, and every write of both is in the index.
TEST_CASE("TwoProcessesWriteTheIndexAtOnce") {
  TempFolder folder("index-two");
  const std::string path = Utf8(folder / "catalog.sqlite3");
  { CatalogIndex made(path, 1000); }
  PROCESS_INFORMATION writers[2] = {Start("\"" + path + "\" files 1"),
                                    Start("\"" + path + "\" files 2")};
  for (PROCESS_INFORMATION& writer : writers) {
    CHECK_EQ(WaitForSingleObject(writer.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(writer.hProcess, &code);
    CHECK_EQ(code, 0u);
    End(writer);
  }
  CatalogIndex index(path, 1000);
  CHECK(index.opening() == CatalogIndex::Opening::Ready);
  REQUIRE(index.Load());
  CHECK_EQ(index.Load()->size(), 80u);
  const auto unwanted = index.Unwanted();
  REQUIRE(unwanted);
  CHECK_EQ(unwanted->size(), 80u);
  CHECK_EQ(unwanted->front(), 1000u);
  CHECK_EQ(unwanted->back(), 2039u);
}
