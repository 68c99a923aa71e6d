// A picture's kept copies found by their bytes, and removed through the
// shell's own operation: into Wine's Recycle Bin, and outright only when
// asked.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/delete_picture.h"
#include "catalog/delete_picture_seam.h"
#include "services/files.h"
#include "tests/support/doctest.h"
#include "tests/win/temp_folder.h"

namespace {

std::vector<std::uint8_t> Content(const std::string& text) { return {text.begin(), text.end()}; }

Text Path(const TempFolder& folder, const char* name) { return folder / name; }

}  // namespace

// Only the files of the folder itself with the same bytes are copies: not
// one of the same size with other bytes, not one in a folder below, and
// none where there is no folder.
TEST_CASE("KeptCopiesAreTheFilesWithTheSameBytes") {
  TempFolder kept("kept-copies");
  const std::vector<std::uint8_t> picture = Content("\xFF\xD8\xFF picture one");
  PutFile(kept / "a.jpg", picture);
  PutFile(kept / "same size.jpg", Content("\xFF\xD8\xFF picture two"));
  PutFile(kept / "longer.jpg", Content("\xFF\xD8\xFF picture one and more"));
  CreateDirectoryA((kept / "below").c_str(), nullptr);
  PutFile(kept / "below\\a.jpg", picture);
  PutFile(kept / "\xD7\xC0\xC3\xE6.jpg", picture);  // 桌面

  const std::span<const std::uint8_t> bytes(picture.data(), picture.size());
  std::vector<Text> copies = KeptCopies(kept.path(), bytes);
  std::sort(copies.begin(), copies.end());
  CHECK(copies == std::vector<Text>{Path(kept, "a.jpg"), Path(kept, "\xD7\xC0\xC3\xE6.jpg")});
  // With a closing backslash the same.
  CHECK_EQ(KeptCopies(kept.path() + "\\", bytes).size(), 2u);
  CHECK(KeptCopies("", bytes).empty());
  CHECK(KeptCopies(kept / "gone", bytes).empty());
  CHECK(KeptCopies(kept.path(), {}).empty());
}

// The real operation: the files leave the folder, the other files stay.
// Where Wine has no Recycle Bin for the drive, nothing is touched until the
// delete is asked for outright.
TEST_CASE("RealShellRemovesTheCopiesAndNothingElse") {
  TempFolder kept("kept-recycle");
  PutFile(kept / "a.jpg", Content("one"));
  PutFile(kept / "b.jpg", Content("one"));
  PutFile(kept / "other.jpg", Content("two"));
  const std::vector<Text> files = {Path(kept, "a.jpg"), Path(kept, "b.jpg")};
  const std::wstring folder(kept.path().begin(), kept.path().end());
  SHQUERYRBINFO before = {};
  before.cbSize = sizeof before;
  const bool counted = SUCCEEDED(SHQueryRecycleBinW(folder.c_str(), &before));
  RemoveReport report = RemoveCopies(nullptr, files, false);
  MESSAGE("Recycle Bin outcome: " << static_cast<int>(report.outcome) << " error " << report.error);
  if (report.outcome == RemoveReport::Outcome::Removed && counted) {
    // In the bin: it holds two items more.
    SHQUERYRBINFO after = {};
    after.cbSize = sizeof after;
    REQUIRE(SUCCEEDED(SHQueryRecycleBinW(folder.c_str(), &after)));
    CHECK_EQ(after.i64NumItems, before.i64NumItems + 2);
  }
  if (report.outcome == RemoveReport::Outcome::NoRecycleBin) {
    CHECK_EQ(kept.Names().size(), 3u);
    report = RemoveCopies(nullptr, files, true);
  }
  CHECK(report.outcome == RemoveReport::Outcome::Removed);
  CHECK(kept.Names() == std::vector<std::string>{"other.jpg"});
}

namespace {

std::wstring g_from;
FILEOP_FLAGS g_flags = 0;
int g_operations = 0;
HRESULT WINAPI NoBin(LPCWSTR, LPSHQUERYRBINFO) { return E_FAIL; }
HRESULT WINAPI Bin(LPCWSTR, LPSHQUERYRBINFO) { return S_OK; }
int WINAPI Record(LPSHFILEOPSTRUCTW operation) {
  ++g_operations;
  const wchar_t* end = operation->pFrom;
  while (*end != L'\0') end += wcslen(end) + 1;
  g_from.assign(operation->pFrom, static_cast<std::size_t>(end - operation->pFrom));
  g_flags = operation->fFlags;
  return operation->wFunc == FO_DELETE ? 0 : 1;
}

}  // namespace

// What the shell is asked: the files as one double-NUL list, deleted with
// undo allowed, no question of its own, and its warning before a file it
// cannot recycle; no operation at all where there is no bin; and without
// undo only when asked so.
TEST_CASE("ShellIsAskedToRecycleWithUndo") {
  RecyclePlatform shell;
  shell.SHQueryRecycleBinW = Bin;
  shell.SHFileOperationW = Record;
  const std::vector<Text> files = {"C:\\kept\\a.jpg", "C:\\kept\\\xD7\xC0.jpg"};
  g_operations = 0;
  CHECK(RemoveCopies(shell, nullptr, files, false).outcome == RemoveReport::Outcome::Removed);
  CHECK_EQ(g_operations, 1);
  CHECK(g_from == std::wstring(L"C:\\kept\\a.jpg\0C:\\kept\\\u684C.jpg\0", 28));
  CHECK((g_flags & FOF_ALLOWUNDO) != 0);
  CHECK((g_flags & FOF_WANTNUKEWARNING) != 0);
  CHECK((g_flags & FOF_NOCONFIRMATION) != 0);

  shell.SHQueryRecycleBinW = NoBin;
  CHECK(RemoveCopies(shell, nullptr, files, false).outcome == RemoveReport::Outcome::NoRecycleBin);
  CHECK_EQ(g_operations, 1);
  CHECK(RemoveCopies(shell, nullptr, files, true).outcome == RemoveReport::Outcome::Removed);
  CHECK_EQ(g_operations, 2);
  CHECK_EQ(g_flags & FOF_ALLOWUNDO, 0);
  // Nothing to remove asks nothing.
  CHECK(RemoveCopies(shell, nullptr, {}, false).outcome == RemoveReport::Outcome::Removed);
  CHECK_EQ(g_operations, 2);
}

namespace {

int g_answer = 0;
BOOL g_aborted = FALSE;
int WINAPI Answer(LPSHFILEOPSTRUCTW operation) {
  operation->fAnyOperationsAborted = g_aborted;
  return g_answer;
}

}  // namespace

// The shell's own codes are no system errors: a denied source (0x78) is not
// "not implemented" (the system's 120). Each is told in its own words with
// its code in hex; a system error the shell passes on is the system's text.
// A stop is no failure, however the shell tells it.
TEST_CASE("ShellCodesAreToldInTheirOwnWords") {
  struct Row {
    int answer;
    BOOL aborted;
    RemoveReport::Outcome outcome;
    const char* text;  // for a failure
  };
  const Row rows[] = {
      {0x78, FALSE, RemoveReport::Outcome::Failed, "安全设置拒绝访问源文件。（外壳错误代码 0x78）"},
      {0x7C, FALSE, RemoveReport::Outcome::Failed, "源路径或目标路径无效。（外壳错误代码 0x7C）"},
      {0x79, FALSE, RemoveReport::Outcome::Failed, "源路径或目标路径太长。（外壳错误代码 0x79）"},
      {0x86, FALSE, RemoveReport::Outcome::Failed,
       "源是只读的 CD-ROM，也许尚未格式化。（外壳错误代码 0x86）"},
      {0x402, FALSE, RemoveReport::Outcome::Failed,
       "发生未知错误，通常是源路径或目标路径无效。（外壳错误代码 0x402）"},
      {0x10000, FALSE, RemoveReport::Outcome::Failed,
       "目标位置发生了错误。（外壳错误代码 0x10000）"},
      {ERROR_ACCESS_DENIED, FALSE, RemoveReport::Outcome::Failed, nullptr},
      {ERROR_SHARING_VIOLATION, FALSE, RemoveReport::Outcome::Failed, nullptr},
      {0x75, FALSE, RemoveReport::Outcome::Cancelled, nullptr},
      {ERROR_CANCELLED, FALSE, RemoveReport::Outcome::Cancelled, nullptr},
      {0, TRUE, RemoveReport::Outcome::Cancelled, nullptr},
      {0x78, TRUE, RemoveReport::Outcome::Cancelled, nullptr},
  };
  RecyclePlatform shell;
  shell.SHQueryRecycleBinW = Bin;
  shell.SHFileOperationW = Answer;
  for (const Row& row : rows) {
    CAPTURE(row.answer);
    g_answer = row.answer;
    g_aborted = row.aborted;
    const RemoveReport report = RemoveCopies(shell, nullptr, {"C:\\kept\\a.jpg"}, false);
    CHECK(report.outcome == row.outcome);
    if (report.outcome != RemoveReport::Outcome::Failed) continue;
    CHECK_EQ(report.error, static_cast<unsigned long>(row.answer));
    const Text text = RemoveErrorText(report.error);
    if (row.text != nullptr) {
      CHECK_EQ(text, row.text);
    } else {
      CHECK_EQ(text, SystemErrorText(report.error));
    }
  }
}
