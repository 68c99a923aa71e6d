// Whole-file read and write against real files under the Windows temporary
// folder, with platform faults injected through the file seam.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "services/files.h"
#include "services/files_seam.h"
#include "tests/support/doctest.h"
#include "tests/support/emulation.h"
#include "tests/win/temp_folder.h"

namespace {

std::vector<std::uint8_t> Bytes(const ByteBuffer& buffer) {
  return {buffer.bytes().begin(), buffer.bytes().end()};
}

ByteBuffer Buffer(const std::vector<std::uint8_t>& bytes) { return ByteBuffer::FromBytes(bytes); }

bool MakeSparseFile(const std::string& path, std::int64_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end;
  end.QuadPart = size;
  bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return ok;
}

HANDLE OpenHeld(const std::string& path, DWORD access, DWORD share) {
  return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

TEST_CASE("ReadGivesTheFileBytesOrEmpty") {
  TempFolder folder("read");
  std::vector<std::uint8_t> five = {1, 2, 0, 254, 255};
  CHECK(PutFile(folder / "five.bin", five));
  CHECK(PutFile(folder / "zero.bin", {}));
  CHECK(PutFile(folder / "big.bin", Pattern(300000)));

  CHECK_EQ(Bytes(ReadWholeFile(folder / "five.bin")), five);
  CHECK_EQ(Bytes(ReadWholeFile(folder / "big.bin")), Pattern(300000));

  struct Row {
    const char* what;
    std::string path;
  } rows[] = {
      {"empty path", ""},
      {"0-byte file", folder / "zero.bin"},
      {"missing file", folder / "none.bin"},
      {"missing folder", folder / "none\\five.bin"},
      {"folder as path", folder.path()},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    ByteBuffer read = ReadWholeFile(row.path);
    CHECK(read.empty());
    CHECK(read.data() == nullptr);
  }
}

TEST_CASE("ReadOfAFileHeldByAWriterIsEmpty") {
  TempFolder folder("held");
  std::string path = folder / "held.bin";
  CHECK(PutFile(path, Pattern(64)));

  struct Row {
    const char* what;
    DWORD access;
    DWORD share;
    bool readable;
  } rows[] = {
      {"open for writing, sharing everything", GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
      {"open for reading without read sharing", GENERIC_READ, 0, false},
      {"open for reading, sharing reads", GENERIC_READ, FILE_SHARE_READ, true},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    HANDLE held = OpenHeld(path, row.access, row.share);
    CHECK(held != INVALID_HANDLE_VALUE);
    CHECK_EQ(ReadWholeFile(path).size(), row.readable ? 64 : 0);
    CloseHandle(held);
  }
}

TEST_CASE("ReadOfTwoGibibytesOrMoreIsEmpty") {
  TempFolder folder("huge");
  const std::int64_t sizes[] = {std::int64_t{1} << 31, (std::int64_t{1} << 31) + 100,
                                std::int64_t{1} << 32, (std::int64_t{1} << 32) + 5};
  for (std::int64_t size : sizes) {
    INFO((std::to_string(size) + " bytes"));
    std::string path = folder / "sparse.bin";
    CHECK(MakeSparseFile(path, size));
    CHECK(ReadWholeFile(path).empty());
    DeleteFileA(path.c_str());
  }
}

namespace {
struct ReadCall {
  int opens = 0;
  DWORD access = 0, share = 0, creation = 0, attributes = 0;
  bool inheritable = false;
  bool descriptor = true;
} g_read;

HANDLE WINAPI RecordingOpen(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                            DWORD creation, DWORD attributes, HANDLE model) {
  ++g_read.opens;
  g_read.access = access;
  g_read.share = share;
  g_read.creation = creation;
  g_read.attributes = attributes;
  g_read.inheritable = security != nullptr && security->bInheritHandle;
  g_read.descriptor = security == nullptr || security->lpSecurityDescriptor != nullptr;
  return ::CreateFileA(name, access, share, security, creation, attributes, model);
}

DWORD g_readLimit = 0;
bool g_readFails = false;
BOOL WINAPI LimitedRead(HANDLE file, LPVOID data, DWORD count, LPDWORD got, LPOVERLAPPED over) {
  if (g_readFails) {
    if (got) *got = 0;
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  return ::ReadFile(file, data, std::min(count, g_readLimit), got, over);
}

DWORD WINAPI FailingSeek(HANDLE, LONG, PLONG, DWORD) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return INVALID_SET_FILE_POINTER;
}
}  // namespace

TEST_CASE("ReadOpensForReadingSharedWithReadersOnly") {
  FilePlatform api;
  api.CreateFileA = RecordingOpen;
  TempFolder folder("args");
  CHECK(PutFile(folder / "a.bin", {9}));

  g_read = {};
  CHECK(ReadWholeFile(api, "").empty());
  CHECK_EQ(g_read.opens, 0);  // the empty path never reaches the file system

  CHECK_EQ(ReadWholeFile(api, folder / "a.bin").size(), 1);
  CHECK_EQ(g_read.opens, 1);
  CHECK_EQ(g_read.access, static_cast<DWORD>(GENERIC_READ));
  CHECK_EQ(g_read.share, static_cast<DWORD>(FILE_SHARE_READ));
  CHECK_EQ(g_read.creation, static_cast<DWORD>(OPEN_EXISTING));
  CHECK_EQ(g_read.attributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  CHECK(g_read.inheritable);
  CHECK(!g_read.descriptor);
}

TEST_CASE("ReadKeepsWhatAShortReadDelivers") {
  FilePlatform api;
  TempFolder folder("short");
  std::string path = folder / "a.bin";
  std::vector<std::uint8_t> content = Pattern(1000);
  CHECK(PutFile(path, content));

  api.ReadFile = LimitedRead;
  struct Row {
    const char* what;
    DWORD limit;
    bool fails;
    std::size_t kept;
  } rows[] = {
      {"all delivered", 5000, false, 1000},
      {"shrank to 400", 400, false, 400},
      {"nothing delivered", 0, false, 0},
      {"read error", 5000, true, 0},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    g_readLimit = row.limit;
    g_readFails = row.fails;
    ByteBuffer read = ReadWholeFile(api, path);
    CHECK_EQ(Bytes(read), std::vector<std::uint8_t>(content.begin(),
                                                    content.begin() + static_cast<long>(row.kept)));
    if (row.kept == 0) CHECK(read.data() == nullptr);
  }
  g_readFails = false;

  api = FilePlatform();
  api.SetFilePointer = FailingSeek;
  CHECK(ReadWholeFile(api, path).empty());
  // The handle was closed on the way out: the file can be opened exclusively.
  HANDLE exclusive = OpenHeld(path, GENERIC_WRITE, 0);
  CHECK(exclusive != INVALID_HANDLE_VALUE);
  CloseHandle(exclusive);
}

namespace {

// The file's end as a stand-in platform reports it (low and high halves),
// where `reportEnd` is set; the file's own otherwise.
struct ReportedEnd {
  bool reportEnd = false;
  DWORD low = 0;
  LONG high = 0;
} g_end;

DWORD WINAPI ReportingSeek(HANDLE file, LONG distance, PLONG high, DWORD method) {
  const DWORD at = ::SetFilePointer(file, distance, high, method);
  if (method != FILE_END || !g_end.reportEnd) return at;
  if (high != nullptr) *high = g_end.high;
  return g_end.low;
}

// Memory for reading, counted: blocks had, bytes held and the most ever held
// at once. Each block carries its size before it.
struct Counted {
  int blocks = 0;
  std::int64_t held = 0, peak = 0;
  bool refuse = false;
} g_memory;
constexpr std::size_t kSizeSlot = 16;

void* CountedAllocate(std::size_t size) {
  if (g_memory.refuse) return nullptr;
  auto* block = static_cast<std::uint8_t*>(std::malloc(size + kSizeSlot));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  ++g_memory.blocks;
  g_memory.held += static_cast<std::int64_t>(size);
  g_memory.peak = std::max(g_memory.peak, g_memory.held);
  return block + kSizeSlot;
}

void CountedRelease(void* data) {
  if (data == nullptr) return;
  auto* block = static_cast<std::uint8_t*>(data) - kSizeSlot;
  g_memory.held -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

FilePlatform CountedFiles() {
  FilePlatform api;
  api.Allocate = CountedAllocate;
  api.Release = CountedRelease;
  return api;
}

std::vector<std::uint8_t> Bytes(const WholeFile& file) {
  return {file.bytes().begin(), file.bytes().end()};
}

}  // namespace

// What a reader gives for each file: its bytes, or the system's error code
// for the step that stopped it; the file is closed either way, and the
// reader's memory goes with the reader.
TEST_CASE("TheReaderGivesTheBytesOrWhyThereAreNone") {
  TempFolder folder("reader");
  const std::string path = folder / "a.bin", empty = folder / "empty.bin";
  const std::vector<std::uint8_t> content = Pattern(1000, 3);
  CHECK(PutFile(path, content));
  CHECK(PutFile(empty, {}));

  struct Row {
    const char* what;
    std::string path;
    ReportedEnd end;
    DWORD readLimit;
    bool readFails;
    bool noMemory;
    DWORD error;
    std::size_t kept;
  } rows[] = {
      {"all of it", path, {}, 5000, false, false, 0, 1000},
      {"shrank to 400 meanwhile", path, {}, 400, false, false, 0, 400},
      {"delivered nothing", path, {}, 0, false, false, ERROR_HANDLE_EOF, 0},
      {"read error", path, {}, 5000, true, false, ERROR_READ_FAULT, 0},
      {"no memory", path, {}, 5000, false, true, ERROR_NOT_ENOUGH_MEMORY, 0},
      {"empty file", empty, {}, 5000, false, false, ERROR_HANDLE_EOF, 0},
      {"missing file", folder / "none.bin", {}, 5000, false, false, ERROR_FILE_NOT_FOUND, 0},
      {"a folder", folder.path(), {}, 5000, false, false, ERROR_ACCESS_DENIED, 0},
      {"empty path", "", {}, 5000, false, false, ERROR_PATH_NOT_FOUND, 0},
      {"2 GiB", path, {true, 0x80000000u, 0}, 5000, false, false, ERROR_FILE_TOO_LARGE, 0},
      {"4 GiB and 1000 bytes", path, {true, 1000, 1}, 5000, false, false, ERROR_FILE_TOO_LARGE, 0},
      {"2 GiB less a byte",
       path,
       {true, 0x7FFFFFFFu, 0},
       5000,
       false,
       true,
       ERROR_NOT_ENOUGH_MEMORY,
       0},
  };
  FilePlatform api = CountedFiles();
  api.ReadFile = LimitedRead;
  api.SetFilePointer = ReportingSeek;
  for (const Row& row : rows) {
    INFO(row.what);
    g_end = row.end;
    g_readLimit = row.readLimit;
    g_readFails = row.readFails;
    g_memory = {.refuse = row.noMemory};
    {
      WholeFileReader reader;
      const WholeFile read = reader.Read(api, row.path);
      CHECK_EQ(read.error(), static_cast<unsigned long>(row.error));
      CHECK_EQ(Bytes(read), std::vector<std::uint8_t>(
                                content.begin(), content.begin() + static_cast<long>(row.kept)));
      if (row.error != 0) CHECK(read.bytes().data() == nullptr);
    }
    CHECK_EQ(g_memory.held, 0);
    HANDLE exclusive = OpenHeld(path, GENERIC_WRITE, 0);
    CHECK(exclusive != INVALID_HANDLE_VALUE);
    CloseHandle(exclusive);
  }
  g_end = {};
  g_readFails = false;
}

// A reader keeps one block from file to file, as large as the largest file
// it read up to its cap, never beside the smaller block it replaces; a file
// above the cap, or one read while the kept block is still in use, gets a
// block of its own. Done lets the kept block go.
TEST_CASE("TheReaderKeepsOneBlockUpToItsCap") {
  TempFolder folder("kept");
  const std::size_t large = WholeFileReader::kKeptBytes + 1;
  const std::vector<std::uint8_t> small = Pattern(1000, 1), smaller = Pattern(500, 2),
                                  larger = Pattern(3000, 3), largest = Pattern(large, 4);
  CHECK(PutFile(folder / "small", small));
  CHECK(PutFile(folder / "smaller", smaller));
  CHECK(PutFile(folder / "larger", larger));
  CHECK(PutFile(folder / "largest", largest));
  const FilePlatform api = CountedFiles();
  g_memory = {};
  WholeFileReader reader;

  const std::uint8_t* kept = nullptr;
  {
    const WholeFile read = reader.Read(api, folder / "small");
    CHECK_EQ(Bytes(read), small);
    kept = read.bytes().data();
  }
  CHECK_EQ(g_memory.held, 1000);
  {
    const WholeFile read = reader.Read(api, folder / "smaller");
    CHECK_EQ(Bytes(read), smaller);
    CHECK_EQ(read.bytes().data(), kept);  // the same block, nothing new
    CHECK_EQ(g_memory.blocks, 1);
  }
  {
    const WholeFile read = reader.Read(api, folder / "larger");
    CHECK_EQ(Bytes(read), larger);
    CHECK_EQ(g_memory.blocks, 2);
  }
  CHECK_EQ(g_memory.held, 3000);
  CHECK_EQ(g_memory.peak, 3000);  // the small block went before the larger came
  {
    const WholeFile read = reader.Read(api, folder / "largest");
    CHECK_EQ(Bytes(read), largest);
    CHECK_EQ(g_memory.held, static_cast<std::int64_t>(3000 + large));
  }
  CHECK_EQ(g_memory.held, 3000);
  {
    const WholeFile first = reader.Read(api, folder / "larger");
    const WholeFile second = reader.Read(api, folder / "small");
    CHECK_EQ(Bytes(first), larger);
    CHECK_EQ(Bytes(second), small);
    CHECK_EQ(g_memory.held, 4000);
  }
  CHECK_EQ(g_memory.held, 3000);  // the larger of the two stays

  reader.Done();
  CHECK_EQ(g_memory.held, 0);
  {
    const WholeFile read = reader.Read(api, folder / "smaller");
    CHECK_EQ(Bytes(read), smaller);
  }
  CHECK_EQ(g_memory.held, 500);  // read again, it keeps again
  {
    // What is still in use when the reader is done is let go once it goes.
    const WholeFile read = reader.Read(api, folder / "smaller");
    reader.Done();
    CHECK_EQ(Bytes(read), smaller);
  }
  CHECK_EQ(g_memory.held, 0);
}

TEST_CASE("WriteReplacesTheWholeContent") {
  TempFolder folder("write");
  struct Row {
    const char* what;
    bool existing;
    std::size_t before;
    std::size_t written;
  } rows[] = {
      {"empty buffer to a new name", false, 0, 0},
      {"empty buffer over 1000 bytes", true, 1000, 0},
      {"3 bytes over 1000 bytes", true, 1000, 3},
      {"5000 bytes over 10 bytes", true, 10, 5000},
      {"70000 bytes to a new name", false, 0, 70000},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    std::string path = folder / "target.bin";
    DeleteFileA(path.c_str());
    if (row.existing) CHECK(PutFile(path, Pattern(row.before, 3)));
    std::vector<std::uint8_t> data = Pattern(row.written, 5);
    CHECK(WriteWholeFile(path, Buffer(data)));
    bool exists = false;
    CHECK_EQ(FileBytes(path, &exists), data);
    CHECK(exists);
    CHECK_EQ(folder.Names(), std::vector<std::string>{"target.bin"});
  }
}

TEST_CASE("WriteRefusesWithoutCreatingOrChangingAnything") {
  TempFolder folder("refuse");
  std::vector<std::uint8_t> old = Pattern(1000, 1);
  CHECK(PutFile(folder / "hidden.bin", old));
  CHECK(SetFileAttributesA((folder / "hidden.bin").c_str(), FILE_ATTRIBUTE_HIDDEN));
  CHECK(PutFile(folder / "system.bin", old));
  CHECK(SetFileAttributesA((folder / "system.bin").c_str(), FILE_ATTRIBUTE_SYSTEM));
  CHECK(PutFile(folder / "readonly.bin", old));
  CHECK(SetFileAttributesA((folder / "readonly.bin").c_str(), FILE_ATTRIBUTE_READONLY));
  CHECK(PutFile(folder / "held.bin", old));
  CHECK(CreateDirectoryA((folder / "sub").c_str(), nullptr));
  std::vector<std::string> before = folder.Names();

  HANDLE held = OpenHeld(folder / "held.bin", GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  CHECK(held != INVALID_HANDLE_VALUE);
  struct Row {
    const char* what;
    std::string path;
  } rows[] = {
      {"empty path", ""},
      {"missing folder", folder / "none\\new.bin"},
      {"hidden target", folder / "hidden.bin"},
      {"system target", folder / "system.bin"},
      {"read-only target", folder / "readonly.bin"},
      {"target open elsewhere", folder / "held.bin"},
      {"folder as target", folder / "sub"},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    CHECK(!WriteWholeFile(row.path, Buffer({1, 2, 3})));
    CHECK_EQ(folder.Names(), before);
  }
  CloseHandle(held);
  for (const char* name : {"hidden.bin", "system.bin", "readonly.bin", "held.bin"}) {
    INFO(name);
    CHECK_EQ(FileBytes(folder / name), old);
  }
  CHECK(FileBytes(folder / "sub\\x").empty());
}

TEST_CASE("ReadThenWriteCopiesByteForByte") {
  TempFolder folder("copy");
  const char* sources[] = {"../shared/corpora/png/pngsuite/basn2c08.png",
                           "../shared/corpora/bmp/bmpsuite/g/rgb24.bmp"};
  for (const char* source : sources) {
    INFO(source);
    bool exists = false;
    std::vector<std::uint8_t> original = FileBytes(source, &exists);
    CHECK(exists);
    ByteBuffer read = ReadWholeFile(source);
    CHECK(WriteWholeFile(folder / "copy.bin", read.Copy()));
    CHECK_EQ(FileBytes(folder / "copy.bin"), original);
  }
}

namespace {
enum class Fault {
  kWriteFails,
  kWritePartThenFails,
  kShortWrite,
  kFlushFails,
  kCloseFails,
  kReplaceFails
};
Fault g_fault;

BOOL WINAPI FaultyWrite(HANDLE file, LPCVOID data, DWORD count, LPDWORD written,
                        LPOVERLAPPED over) {
  switch (g_fault) {
    case Fault::kWriteFails:
      if (written) *written = 0;
      SetLastError(ERROR_DISK_FULL);
      return FALSE;
    case Fault::kWritePartThenFails:
      ::WriteFile(file, data, count / 2, written, over);
      SetLastError(ERROR_DISK_FULL);
      return FALSE;
    case Fault::kShortWrite:
      return ::WriteFile(file, data, count / 2, written, over);
    default:
      return ::WriteFile(file, data, count, written, over);
  }
}
BOOL WINAPI FaultyFlush(HANDLE file) {
  if (g_fault != Fault::kFlushFails) return ::FlushFileBuffers(file);
  SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}
BOOL WINAPI FaultyClose(HANDLE handle) {
  BOOL closed = ::CloseHandle(handle);
  if (g_fault != Fault::kCloseFails) return closed;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
BOOL WINAPI FaultyMove(LPCSTR from, LPCSTR to, DWORD flags) {
  if (g_fault == Fault::kReplaceFails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return ::MoveFileExA(from, to, flags);
}
BOOL WINAPI FaultyReplace(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags,
                          LPVOID exclude, LPVOID reserved) {
  if (g_fault == Fault::kReplaceFails) {
    SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
    return FALSE;
  }
  return ::ReplaceFileA(replaced, replacement, backup, flags, exclude, reserved);
}
}  // namespace

TEST_CASE("FailedWriteLeavesTheOldFileAndNoTemporary") {
  FilePlatform api;
  api.WriteFile = FaultyWrite;
  api.FlushFileBuffers = FaultyFlush;
  api.CloseHandle = FaultyClose;
  api.MoveFileExA = FaultyMove;
  api.ReplaceFileA = FaultyReplace;
  TempFolder folder("fault");
  std::vector<std::uint8_t> old = Pattern(1000, 2);

  struct Row {
    const char* what;
    Fault fault;
    DWORD error;  // what the outcome reports
  } rows[] = {
      {"write fails", Fault::kWriteFails, ERROR_DISK_FULL},
      {"write fails part way", Fault::kWritePartThenFails, ERROR_DISK_FULL},
      {"short write", Fault::kShortWrite, ERROR_DISK_FULL},
      {"flush fails", Fault::kFlushFails, ERROR_IO_DEVICE},
      {"close fails", Fault::kCloseFails, ERROR_INVALID_HANDLE},
      {"replace and rename fail", Fault::kReplaceFails, ERROR_ACCESS_DENIED},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    g_fault = row.fault;
    // Over an existing file: it keeps every old byte.
    CHECK(PutFile(folder / "target.bin", old));
    const FileWriteOutcome over =
        WriteWholeFile(api, folder / "target.bin", Buffer(Pattern(3000, 9)));
    CHECK(!over.written);
    CHECK_EQ(over.error, row.error);
    CHECK(over.bytesKeptIn.empty());
    CHECK(over.leftBehind.empty());
    CHECK_EQ(FileBytes(folder / "target.bin"), old);
    CHECK_EQ(folder.Names(), std::vector<std::string>{"target.bin"});
    // To a new name: nothing is left behind.
    CHECK(!WriteWholeFile(api, folder / "new.bin", Buffer(Pattern(3000, 9))).written);
    CHECK_EQ(folder.Names(), std::vector<std::string>{"target.bin"});
  }
}

namespace {
std::string g_glancedAt;
HANDLE g_glance = INVALID_HANDLE_VALUE;
std::thread g_later;

// Opens the target the way a reader does (no delete sharing) for 150 ms.
void GlanceAt(const std::string& path) {
  g_glance = OpenHeld(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  g_later = std::thread([] {
    Sleep(150);
    CloseHandle(g_glance);
  });
}
// A reader turns up once the new content is written, before the replace.
BOOL WINAPI FlushThenGlance(HANDLE file) {
  GlanceAt(g_glancedAt);
  return ::FlushFileBuffers(file);
}
}  // namespace

TEST_CASE("WriteWaitsOutAMomentaryReader") {
  // The reader that lets go is a thread of its own.
  emulation::SkipWhereThreadsAreUnreliable();
  TempFolder folder("glance");
  std::string path = folder / "target.bin";
  std::vector<std::uint8_t> fresh = Pattern(4000, 6);
  struct Row {
    const char* what;
    bool beforeTheCall;
  } rows[] = {{"reader holds the target as the write starts", true},
              {"reader opens the target before it is replaced", false}};
  for (const Row& row : rows) {
    INFO(row.what);
    FilePlatform api;
    CHECK(PutFile(path, Pattern(1000, 1)));
    g_glancedAt = path;
    g_glance = INVALID_HANDLE_VALUE;
    if (row.beforeTheCall) {
      GlanceAt(path);
    } else {
      api.FlushFileBuffers = FlushThenGlance;
    }
    bool written = WriteWholeFile(api, path, Buffer(fresh)).written;
    if (g_later.joinable()) g_later.join();
    CHECK(g_glance != INVALID_HANDLE_VALUE);
    CHECK(written);
    CHECK_EQ(FileBytes(path), fresh);
    CHECK_EQ(folder.Names(), std::vector<std::string>{"target.bin"});
  }
}

namespace {

// A folder inside `folder` whose path is `length` bytes long.
std::string FolderOfLength(const TempFolder& folder, std::size_t length) {
  std::string path = folder.path();
  while (path.size() < length) {
    // Each part is a backslash and at least one byte; no part longer than 100.
    const std::size_t left = length - path.size();
    const std::size_t part = left <= 101 ? left - 1 : std::min<std::size_t>(100, left - 3);
    path += "\\" + std::string(part, 'd');
    CreateDirectoryA(path.c_str(), nullptr);
  }
  return path;
}

}  // namespace

// A path the Save As dialog accepts (up to 259 bytes) is saved: the content
// goes through a temporary file of a short name while one fits in the folder,
// and is written in place where none does.
TEST_CASE("LongPathsAreSaved") {
  TempFolder folder("long");
  struct Row {
    const char* what;
    std::size_t folderLength;
    std::size_t nameLength;
  } rows[] = {
      {"250 bytes, a temporary name fits", 236, 13},
      {"259 bytes, no temporary name fits", 253, 5},
  };
  for (const Row& row : rows) {
    const std::string where = FolderOfLength(folder, row.folderLength);
    const std::string name = std::string(row.nameLength - 4, 'p') + ".jpg";
    const std::string path = where + "\\" + name;
    CHECK_EQ(path.size(), row.folderLength + 1 + row.nameLength);
    for (bool existing : {false, true}) {
      INFO((std::string(row.what) + (existing ? ", over a file" : ", a new file")));
      DeleteFileA(path.c_str());
      if (existing) CHECK(PutFile(path, Pattern(1000, 3)));
      const std::vector<std::uint8_t> data = Pattern(5000, 8);
      CHECK(WriteWholeFile(path, Buffer(data)));
      CHECK_EQ(FileBytes(path), data);
      CHECK_EQ(TempFolder::NamesIn(where), std::vector<std::string>{name});
    }
  }
}

namespace {

// The platform as a test scripts it: which calls fail and how ...
struct Script {
  DWORD temporaryError = 0;    // making the temporary file fails with this
  int takenNames = 0;          // the first temporary names are taken by files already there
  DWORD probeError = 0;        // opening the existing target to see it is free
  ULONGLONG busyUntil = 0;     // ... or reports it busy until this tick
  bool goneAtReplace = false;  // the target is removed after the first look
  // ReplaceFileA fails with this, leaving the files as the platform
  // documents it: ERROR_UNABLE_TO_MOVE_REPLACEMENT has removed the old file,
  // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 has moved it to the backup name, any
  // other error has moved nothing.
  DWORD replaceError = 0;
  DWORD moveError = 0;        // renaming the temporary file fails with this ...
  int moveFailures = 0;       // ... this many times (-1: every time)
  bool allMovesFail = false;  // the backup cannot be renamed either
  DWORD flushError = 0;       // the flush fails with this
  int deleteFailures = 0;     // removing a file of the write fails this many times (-1: always)
  DWORD extraAttributes = 0;  // the target's attributes have these as well
  DWORD links = 0;            // the target has this many names (0: as it is)
  // Opening the target itself for writing (the probes included) fails with
  // targetOpenError from its targetOpenFailsFrom-th time on (0: never).
  int targetOpenFailsFrom = 0;
  DWORD targetOpenError = 0;
  DWORD claimError = 0;            // growing the target in place fails with this (a full disk)
  bool inPlaceWriteFails = false;  // writing the target in place stops half way (an I/O error) ...
  bool laterWritesFail = false;    // ... and so does every write of the target after it
  bool noMemory = false;           // no memory for a whole file's bytes
  DWORD attributesError = 0;       // looking at the target's attributes fails with this
  bool ownNamesTaken = false;      // every name of the write's own kind looks taken
  ULONGLONG moveFailsUntil = 0;    // renaming the temporary file fails until this tick
  DWORD rewindError = 0;           // going back to the grown target's start fails with this
} g_script;

// ... and what the write asked of it.
struct Calls {
  int probes = 0, replaces = 0, moves = 0, inPlace = 0, temporaries = 0, targetOpens = 0;
  std::string replaced, replacement, backup, moved;
  DWORD replaceFlags = 0, inPlaceAccess = 0, inPlaceShare = 0, inPlaceAttributes = 0;
  std::vector<HANDLE> targetHandles;  // the target itself, open for writing
  // What was done to the target and the write's own files, in order: "grow"
  // and "end" (its end set past or at the content), "write", "flush", and
  // "delete ~vd…" for a file of the write's own.
  std::vector<std::string> steps;
  bool grown = false;  // the target was made longer
  bool IsTarget(HANDLE file) const {
    return std::find(targetHandles.begin(), targetHandles.end(), file) != targetHandles.end();
  }
} g_calls;

bool IsOwnName(const std::string& name) { return name.find("~vd") != std::string::npos; }

HANDLE WINAPI ScriptedOpen(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                           DWORD creation, DWORD attributes, HANDLE model) {
  if (creation == CREATE_NEW && IsOwnName(name)) {
    if (g_script.temporaryError != 0) {
      SetLastError(g_script.temporaryError);
      return INVALID_HANDLE_VALUE;
    }
    // A file left from an earlier run has the name: the platform refuses it.
    if (g_calls.temporaries++ < g_script.takenNames) PutFile(name, {7, 7, 7});
  }
  if (creation == OPEN_EXISTING && access == GENERIC_WRITE) {
    if (++g_calls.probes == 2 && g_script.goneAtReplace) ::DeleteFileA(name);
    if (g_script.probeError != 0 || GetTickCount64() < g_script.busyUntil) {
      SetLastError(g_script.probeError != 0 ? g_script.probeError : ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
    if (!IsOwnName(name) && g_script.targetOpenFailsFrom != 0 &&
        ++g_calls.targetOpens >= g_script.targetOpenFailsFrom) {
      SetLastError(g_script.targetOpenError);
      return INVALID_HANDLE_VALUE;
    }
  }
  const HANDLE file = ::CreateFileA(name, access, share, security, creation, attributes, model);
  if (file != INVALID_HANDLE_VALUE && (access & GENERIC_WRITE) != 0 && !IsOwnName(name)) {
    g_calls.targetHandles.push_back(file);
    g_calls.inPlaceAccess = access;
    g_calls.inPlaceShare = share;
    g_calls.inPlaceAttributes = attributes;
  }
  return file;
}
BOOL WINAPI ScriptedWrite(HANDLE file, LPCVOID data, DWORD count, LPDWORD written,
                          LPOVERLAPPED over) {
  if (!g_calls.IsTarget(file)) return ::WriteFile(file, data, count, written, over);
  ++g_calls.inPlace;
  g_calls.steps.push_back("write");
  if (!g_script.inPlaceWriteFails || (g_calls.inPlace > 1 && !g_script.laterWritesFail))
    return ::WriteFile(file, data, count, written, over);
  ::WriteFile(file, data, count / 2, written, over);
  SetLastError(ERROR_IO_DEVICE);
  return FALSE;
}
BOOL WINAPI ScriptedClose(HANDLE file) {
  // Handle values are used again: a closed one is the target no more.
  auto& handles = g_calls.targetHandles;
  handles.erase(std::remove(handles.begin(), handles.end(), file), handles.end());
  return ::CloseHandle(file);
}
BOOL WINAPI ScriptedSetEnd(HANDLE file) {
  if (!g_calls.IsTarget(file)) return ::SetEndOfFile(file);
  LARGE_INTEGER zero{}, here{}, end{};
  ::SetFilePointerEx(file, zero, &here, FILE_CURRENT);
  GetFileSizeEx(file, &end);
  const bool grows = here.QuadPart > end.QuadPart;
  g_calls.steps.push_back(grows ? "grow" : "end");
  if (grows && g_script.claimError != 0) {
    SetLastError(g_script.claimError);
    return FALSE;
  }
  g_calls.grown = g_calls.grown || grows;
  return ::SetEndOfFile(file);
}
BOOL WINAPI ScriptedSeek(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER at, DWORD method) {
  if (g_script.rewindError != 0 && g_calls.grown && g_calls.IsTarget(file) &&
      method == FILE_BEGIN && distance.QuadPart == 0) {
    SetLastError(g_script.rewindError);
    return FALSE;
  }
  return ::SetFilePointerEx(file, distance, at, method);
}
BOOL WINAPI ScriptedReplace(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags,
                            LPVOID exclude, LPVOID reserved) {
  ++g_calls.replaces;
  g_calls.replaced = replaced;
  g_calls.replacement = replacement;
  g_calls.backup = backup != nullptr ? backup : "";
  g_calls.replaceFlags = flags;
  if (g_script.replaceError == 0)
    return ::ReplaceFileA(replaced, replacement, backup, flags, exclude, reserved);
  if (g_script.replaceError == ERROR_UNABLE_TO_MOVE_REPLACEMENT) ::DeleteFileA(replaced);
  if (g_script.replaceError == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) ::MoveFileA(replaced, backup);
  SetLastError(g_script.replaceError);
  return FALSE;
}
BOOL WINAPI ScriptedMove(LPCSTR from, LPCSTR to, DWORD flags) {
  ++g_calls.moves;
  g_calls.moved = from;
  // A virus scanner holds the fresh file: it cannot be renamed.
  const bool temporary = g_calls.replacement.empty() || g_calls.replacement == from;
  if (temporary && GetTickCount64() < g_script.moveFailsUntil) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if ((temporary || g_script.allMovesFail) && g_script.moveFailures != 0) {
    if (g_script.moveFailures > 0) --g_script.moveFailures;
    SetLastError(g_script.moveError);
    return FALSE;
  }
  return ::MoveFileExA(from, to, flags);
}
BOOL WINAPI ScriptedFlush(HANDLE file) {
  if (g_calls.IsTarget(file)) g_calls.steps.push_back("flush");
  if (g_script.flushError == 0) return ::FlushFileBuffers(file);
  SetLastError(g_script.flushError);
  return FALSE;
}
BOOL WINAPI ScriptedDelete(LPCSTR name) {
  if (IsOwnName(name)) g_calls.steps.push_back("delete ~vd");
  if (g_script.deleteFailures != 0) {
    if (g_script.deleteFailures > 0) --g_script.deleteFailures;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return ::DeleteFileA(name);
}
DWORD WINAPI ScriptedAttributes(LPCSTR name) {
  if (g_script.ownNamesTaken && IsOwnName(name)) return FILE_ATTRIBUTE_NORMAL;
  if (g_script.attributesError != 0 && !IsOwnName(name)) {
    SetLastError(g_script.attributesError);
    return INVALID_FILE_ATTRIBUTES;
  }
  const DWORD found = ::GetFileAttributesA(name);
  return found == INVALID_FILE_ATTRIBUTES ? found : found | g_script.extraAttributes;
}
BOOL WINAPI ScriptedInformation(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  const BOOL got = ::GetFileInformationByHandle(file, information);
  if (got && g_script.links != 0) information->nNumberOfLinks = g_script.links;
  return got;
}

struct ScriptScope {
  FilePlatform api;
  explicit ScriptScope(const Script& script) {
    g_script = script;
    g_calls = Calls();
    api.CreateFileA = ScriptedOpen;
    api.ReplaceFileA = ScriptedReplace;
    api.MoveFileExA = ScriptedMove;
    api.FlushFileBuffers = ScriptedFlush;
    api.DeleteFileA = ScriptedDelete;
    api.GetFileAttributesA = ScriptedAttributes;
    api.GetFileInformationByHandle = ScriptedInformation;
    api.WriteFile = ScriptedWrite;
    api.SetEndOfFile = ScriptedSetEnd;
    api.SetFilePointerEx = ScriptedSeek;
    api.CloseHandle = ScriptedClose;
    api.Allocate = [](std::size_t size) { return g_script.noMemory ? nullptr : std::malloc(size); };
  }
};

}  // namespace

// Where no file of our own can be made beside the target (no right to create
// files there), the target itself is written, as the user asked: created or
// cut, then filled. Anything else that stops the temporary file (a full
// disk) writes nothing.
TEST_CASE("WhereNoTemporaryFileCanBeMadeTheTargetIsWrittenInPlace") {
  TempFolder folder("inplace");
  const std::string path = folder / "target.bin";
  const std::vector<std::uint8_t> old = Pattern(1000, 2), fresh = Pattern(3000, 4);
  struct Row {
    const char* what;
    DWORD error;
    bool existing;
    bool written;
  } rows[] = {
      {"access denied, a new file", ERROR_ACCESS_DENIED, false, true},
      {"access denied, over a file", ERROR_ACCESS_DENIED, true, true},
      {"disk full, over a file", ERROR_DISK_FULL, true, false},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    DeleteFileA(path.c_str());
    if (row.existing) CHECK(PutFile(path, old));
    ScriptScope scope({.temporaryError = row.error});
    CHECK_EQ(WriteWholeFile(scope.api, path, Buffer(fresh)).written, row.written);
    CHECK_EQ(FileBytes(path), row.written ? fresh : old);
    CHECK_EQ(g_calls.inPlace, row.written ? 1 : 0);
    if (row.written) {
      // Over a file, its old content is read first, through the same handle.
      CHECK_EQ(g_calls.inPlaceAccess,
               static_cast<DWORD>(row.existing ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE));
      CHECK_EQ(g_calls.inPlaceShare, DWORD{0});
      CHECK_EQ(g_calls.inPlaceAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    }
    CHECK_EQ(g_calls.replaces + g_calls.moves, 0);
    CHECK_EQ(folder.Names().size(), row.existing || row.written ? 1u : 0u);
  }
}

// An existing target is replaced the way that keeps it the user's file
// (ReplaceFileA: its attributes, security, named streams and creation time
// stay; Wine's own ReplaceFileA is a plain rename and cannot show them). A
// new target is the temporary file renamed. Where the platform cannot
// replace, a rename still saves.
TEST_CASE("AnExistingTargetIsReplacedInPlaceOfRenamedOver") {
  TempFolder folder("identity");
  const std::string path = folder / "target.bin";
  const std::vector<std::uint8_t> fresh = Pattern(3000, 4);
  struct Row {
    const char* what;
    bool existing;
    DWORD replaceError;
    int replaces, moves;
  } rows[] = {
      {"over a file", true, 0, 1, 0},
      {"a new file", false, 0, 0, 1},
      {"replacing is refused", true, ERROR_UNABLE_TO_MOVE_REPLACEMENT, 1, 1},
      {"the file is gone meanwhile", true, ERROR_FILE_NOT_FOUND, 1, 1},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    DeleteFileA(path.c_str());
    if (row.existing) CHECK(PutFile(path, Pattern(1000, 2)));
    ScriptScope scope({.replaceError = row.replaceError});
    CHECK(WriteWholeFile(scope.api, path, Buffer(fresh)).written);
    CHECK_EQ(FileBytes(path), fresh);
    CHECK_EQ(folder.Names(), std::vector<std::string>{"target.bin"});
    CHECK_EQ(g_calls.replaces, row.replaces);
    CHECK_EQ(g_calls.moves, row.moves);
    const std::string temporary = row.replaces > 0 ? g_calls.replacement : g_calls.moved;
    if (row.replaces > 0) {
      CHECK_EQ(g_calls.replaced, path);
      CHECK_EQ(g_calls.replaceFlags, static_cast<DWORD>(REPLACEFILE_IGNORE_MERGE_ERRORS));
    }
    // Beside the target, under names no longer than 11 bytes; the old
    // content's backup is gone again (the folder holds the target alone).
    for (const std::string& name : {temporary, g_calls.backup}) {
      if (name.empty()) continue;
      CHECK_EQ(name.substr(0, folder.path().size() + 1), folder.path() + "\\");
      CHECK(name.size() - folder.path().size() - 1 <= 11);
    }
    if (row.replaces > 0) CHECK(g_calls.backup != temporary);
  }
}

// A target another program holds (a sharing violation) is waited for, in all
// the write's steps together, for about half a second; "access denied" is
// never waited out.
TEST_CASE("OnlyASharingViolationIsWaitedOutAndForHalfASecondAtMost") {
  TempFolder folder("busy");
  const std::string path = folder / "target.bin";
  const std::vector<std::uint8_t> old = Pattern(1000, 2);
  struct Row {
    const char* what;
    Script script;
    ULONGLONG busyFor;  // the probe sees the target busy this long
    bool written;
    ULONGLONG atLeast, atMost;  // milliseconds the write takes
  } rows[] = {
      // The call counts below show that nothing was tried again; the upper
      // bounds leave room for a loaded machine, far below a wait's 400 ms.
      {"access denied at once", {.probeError = ERROR_ACCESS_DENIED}, 0, false, 0, 250},
      {"busy throughout the replace",
       {.replaceError = ERROR_SHARING_VIOLATION},
       0,
       false,
       400,
       800},
      {"busy for 0.4 s, then throughout the replace",
       {.replaceError = ERROR_SHARING_VIOLATION},
       400,
       false,
       400,
       800},
      {"busy for 0.2 s", {}, 200, true, 150, 650},
      {"replacing denied: renamed over at once",
       {.replaceError = ERROR_ACCESS_DENIED},
       0,
       true,
       0,
       250},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    CHECK(PutFile(path, old));
    Script script = row.script;
    script.busyUntil = row.busyFor > 0 ? GetTickCount64() + row.busyFor : 0;
    ScriptScope scope(script);
    const ULONGLONG start = GetTickCount64();
    const bool written = WriteWholeFile(scope.api, path, Buffer(Pattern(3000, 4))).written;
    const ULONGLONG took = GetTickCount64() - start;
    CHECK_EQ(written, row.written);
    CHECK(took >= row.atLeast);
    CHECK(took <= row.atMost);
    if (took < row.atLeast || took > row.atMost) std::printf("  took %llu ms\n", took);
    if (!row.written) CHECK_EQ(FileBytes(path), old);
    if (row.script.probeError != 0) CHECK_EQ(g_calls.probes, 1);
    if (row.script.replaceError == ERROR_ACCESS_DENIED) CHECK_EQ(g_calls.replaces, 1);
    CHECK_EQ(folder.Names(), std::vector<std::string>{"target.bin"});
  }
}

// Whatever the replace leaves behind when it fails, the target's name ends
// up holding the old content or the new one. Where the platform lets neither
// take it, the file that holds the new content is kept and named.
TEST_CASE("AFailedReplaceNeverLeavesTheTargetWithNeither") {
  TempFolder folder("recover");
  const std::string path = folder / "target.bin";
  const std::vector<std::uint8_t> old = Pattern(1000, 2), fresh = Pattern(3000, 4);
  enum Held { kNew, kOld, kKeptElsewhere };
  struct Row {
    const char* what;
    DWORD replaceError;
    int moveFailures;  // renames of the temporary file that fail (-1: all)
    bool allMovesFail;
    Held target;
    std::size_t names;     // files in the folder afterwards
    ULONGLONG heldMs = 0;  // the temporary file cannot be renamed for this long
  } rows[] = {
      // Longer than a busy target is waited for, within what the recovery
      // keeps trying for.
      {"old file gone, fresh file held for 1.5 s", ERROR_UNABLE_TO_MOVE_REPLACEMENT, 0, false, kNew,
       1, 1500},
      {"old file moved aside, fresh file held for 1.5 s", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, 0,
       false, kNew, 1, 1500},
      {"old file gone, then renamed", ERROR_UNABLE_TO_MOVE_REPLACEMENT, 0, false, kNew, 1},
      {"old file gone, fresh file held for a while", ERROR_UNABLE_TO_MOVE_REPLACEMENT, 6, false,
       kNew, 1},
      {"old file gone, fresh file held throughout", ERROR_UNABLE_TO_MOVE_REPLACEMENT, -1, false,
       kKeptElsewhere, 1},
      {"old file moved aside, then renamed", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, 0, false, kNew, 1},
      {"old file moved aside, fresh file held throughout", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, -1,
       false, kOld, 1},
      {"old file moved aside, nothing can be renamed", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, -1, true,
       kKeptElsewhere, 2},
      {"old file cannot be removed", ERROR_UNABLE_TO_REMOVE_REPLACED, 0, false, kNew, 1},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    TempFolder::RemoveTree(folder.path());
    CreateDirectoryA(folder.path().c_str(), nullptr);
    CHECK(PutFile(path, old));
    ScriptScope scope({.replaceError = row.replaceError,
                       .moveError = ERROR_SHARING_VIOLATION,
                       .moveFailures = row.moveFailures,
                       .allMovesFail = row.allMovesFail});
    if (row.heldMs > 0) g_script.moveFailsUntil = GetTickCount64() + row.heldMs;
    const FileWriteOutcome outcome = WriteWholeFile(scope.api, path, Buffer(fresh));
    CHECK_EQ(outcome.written, row.target == kNew);
    CHECK_EQ(outcome.error, row.target == kNew ? DWORD{0} : row.replaceError);
    CHECK_EQ(folder.Names().size(), row.names);
    CHECK(outcome.leftBehind.empty());
    if (row.target == kKeptElsewhere) {
      // Never removed while the target's name is empty, and named.
      CHECK_EQ(outcome.bytesKeptIn, g_calls.replacement);
      CHECK_EQ(FileBytes(outcome.bytesKeptIn), fresh);
      CHECK(FileBytes(path).empty());
      // The old content, where it is still kept, is named as well.
      if (row.replaceError == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        CHECK_EQ(outcome.oldBytesKeptIn, g_calls.backup);
        CHECK_EQ(FileBytes(outcome.oldBytesKeptIn), old);
      } else {
        CHECK(outcome.oldBytesKeptIn.empty());
      }
    } else {
      CHECK(outcome.bytesKeptIn.empty());
      CHECK(outcome.oldBytesKeptIn.empty());
      CHECK_EQ(FileBytes(path), row.target == kNew ? fresh : old);
    }
  }
}

// A target that is a link is written through it: every name of the file,
// and the file a symbolic link stands for, gets the new content.
TEST_CASE("LinksAreWrittenThroughNotReplaced") {
  TempFolder folder("links");
  const std::string path = folder / "target.bin", other = folder / "other.bin";
  const std::vector<std::uint8_t> old = Pattern(1000, 2), fresh = Pattern(3000, 4);

  // A real second name (hard link).
  CHECK(PutFile(path, old));
  CHECK(CreateHardLinkA(other.c_str(), path.c_str(), nullptr));
  {
    ScriptScope scope({});
    CHECK(WriteWholeFile(scope.api, path, Buffer(fresh)).written);
    CHECK_EQ(g_calls.replaces + g_calls.moves, 0);
    CHECK_EQ(g_calls.inPlace, 1);
  }
  CHECK_EQ(FileBytes(path), fresh);
  CHECK_EQ(FileBytes(other), fresh);
  CHECK_EQ(folder.Names(), (std::vector<std::string>{"other.bin", "target.bin"}));
  DeleteFileA(other.c_str());

  // A symbolic link or junction (a reparse point; Wine shows none), and a
  // plain file, as the platform reports them.
  struct Row {
    const char* what;
    DWORD extraAttributes, links;
    bool inPlace;
  } rows[] = {
      {"reparse point", FILE_ATTRIBUTE_REPARSE_POINT, 0, true},
      {"three names", 0, 3, true},
      {"a plain file", 0, 1, false},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    CHECK(PutFile(path, old));
    ScriptScope scope({.extraAttributes = row.extraAttributes, .links = row.links});
    CHECK(WriteWholeFile(scope.api, path, Buffer(fresh)).written);
    CHECK_EQ(g_calls.inPlace, row.inPlace ? 1 : 0);
    CHECK_EQ(g_calls.replaces, row.inPlace ? 0 : 1);
    CHECK_EQ(FileBytes(path), fresh);
    CHECK_EQ(folder.Names(), std::vector<std::string>{"target.bin"});
  }
}

// Saves that a plain write of the file would make: a target that may be
// written but not deleted (which replacing and renaming need), a file
// system that cannot flush; and what is left over is named.
TEST_CASE("SavesThatOnlyThePlatformsLimitsStoodInTheWayOf") {
  TempFolder folder("limits");
  const std::string path = folder / "target.bin";
  const std::vector<std::uint8_t> old = Pattern(1000, 2), fresh = Pattern(3000, 4);
  struct Row {
    const char* what;
    Script script;
    bool written;
    int inPlace;
    bool temporaryLeft;
  } rows[] = {
      {"no right to delete the target",
       {.replaceError = ERROR_ACCESS_DENIED, .moveError = ERROR_ACCESS_DENIED, .moveFailures = -1},
       true,
       1,
       false},
      {"flush not supported", {.flushError = ERROR_INVALID_FUNCTION}, true, 0, false},
      {"flush not supported (other code)", {.flushError = ERROR_NOT_SUPPORTED}, true, 0, false},
      {"flush fails for real", {.flushError = ERROR_IO_DEVICE}, false, 0, false},
      {"a failed save's temporary file goes at the second try",
       {.flushError = ERROR_IO_DEVICE, .deleteFailures = 1},
       false,
       0,
       false},
      {"a failed save's temporary file will not go",
       {.flushError = ERROR_IO_DEVICE, .deleteFailures = -1},
       false,
       0,
       true},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    TempFolder::RemoveTree(folder.path());
    CreateDirectoryA(folder.path().c_str(), nullptr);
    CHECK(PutFile(path, old));
    ScriptScope scope(row.script);
    const FileWriteOutcome outcome = WriteWholeFile(scope.api, path, Buffer(fresh));
    CHECK_EQ(outcome.written, row.written);
    CHECK_EQ(g_calls.inPlace, row.inPlace);
    CHECK_EQ(FileBytes(path), row.written ? fresh : old);
    CHECK(outcome.bytesKeptIn.empty());
    CHECK_EQ(!outcome.leftBehind.empty(), row.temporaryLeft);
    if (row.temporaryLeft) {
      bool there = false;
      FileBytes(outcome.leftBehind, &there);
      CHECK(there);
    }
    CHECK_EQ(folder.Names().size(), row.temporaryLeft ? 2u : 1u);
  }
}

// Files left from an earlier run under the first temporary names, and a
// target that vanishes between the first look and the replace, do not stop
// the save.
TEST_CASE("TakenNamesAndAVanishedTargetDoNotStopTheSave") {
  TempFolder folder("taken");
  const std::string path = folder / "target.bin";
  const std::vector<std::uint8_t> fresh = Pattern(3000, 4);
  struct Row {
    const char* what;
    Script script;
    int replaces, moves;
  } rows[] = {
      {"three temporary names taken", {.takenNames = 3}, 1, 0},
      {"target gone at the replace", {.goneAtReplace = true}, 0, 1},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    TempFolder::RemoveTree(folder.path());
    CreateDirectoryA(folder.path().c_str(), nullptr);
    CHECK(PutFile(path, Pattern(1000, 2)));
    ScriptScope scope(row.script);
    CHECK(WriteWholeFile(scope.api, path, Buffer(fresh)).written);
    CHECK_EQ(FileBytes(path), fresh);
    CHECK_EQ(g_calls.replaces, row.replaces);
    CHECK_EQ(g_calls.moves, row.moves);
    // The files already there are untouched.
    std::vector<std::string> names = folder.Names();
    CHECK_EQ(names.size(), static_cast<std::size_t>(1 + row.script.takenNames));
    for (const std::string& name : names) {
      if (name != "target.bin")
        CHECK_EQ(FileBytes(folder / name), (std::vector<std::uint8_t>{7, 7, 7}));
    }
  }
}

// A write in place (a link, a file that may be written but not deleted, a
// folder with no room for a file of our own) never cuts the old content
// before the new one is sure to fit: a full disk shows as the file grows,
// before any old byte is touched, and room claimed for a write that then
// stops is given back, the file as long as it was. The temporary file goes
// only once the target holds the content on the disk, and where the target
// was written part way, it is kept and named.
TEST_CASE("AWriteInPlaceKeepsTheOldContentUntilTheNewIsSure") {
  TempFolder folder("inplace-safe");
  const std::string path = folder / "target.bin";
  const std::vector<std::uint8_t> old = Pattern(1000, 2);
  enum Held { kNew, kOld, kNewKeptElsewhere };
  using Steps = std::vector<std::string>;
  const Script link = {.links = 3};
  const Script noDelete = {
      .replaceError = ERROR_ACCESS_DENIED, .moveError = ERROR_ACCESS_DENIED, .moveFailures = -1};
  const Script noRoom = {.temporaryError = ERROR_ACCESS_DENIED};
  auto with = [](Script script, auto change) {
    change(script);
    return script;
  };
  const Script diskFullLink = with(link, [](Script& s) { s.claimError = ERROR_DISK_FULL; });
  const Script failingLink = with(link, [](Script& s) { s.inPlaceWriteFails = true; });
  const Script unwoundLink = with(link, [](Script& s) { s.rewindError = ERROR_SEEK; });
  const Script lockedLink = with(link, [](Script& s) {
    s.targetOpenFailsFrom = 2;  // the first is the look at the target
    s.targetOpenError = ERROR_LOCK_VIOLATION;
  });
  struct Row {
    const char* what;
    Script script;
    std::size_t size;  // of the new content
    Held target;
    DWORD error;
    Steps steps;  // what was done to the target and the write's own files
  } rows[] = {
      {"a link", link, 3000, kNew, 0, {"grow", "write", "end", "flush", "delete ~vd"}},
      {"a link, a smaller content", link, 300, kNew, 0, {"write", "end", "flush", "delete ~vd"}},
      {"a link, the disk full as it grows",
       diskFullLink,
       3000,
       kOld,
       ERROR_DISK_FULL,
       {"grow", "delete ~vd"}},
      {"a link, the write fails part way",
       failingLink,
       3000,
       kNewKeptElsewhere,
       ERROR_IO_DEVICE,
       {"grow", "write"}},
      {"a link grown, then the move back to its start fails",
       unwoundLink,
       3000,
       kOld,
       ERROR_SEEK,
       {"grow", "end", "delete ~vd"}},
      {"no room for a file of our own, grown, then the move back to its start fails",
       with(noRoom, [](Script& s) { s.rewindError = ERROR_SEEK; }),
       3000,
       kOld,
       ERROR_SEEK,
       {"grow", "end"}},
      {"a link that cannot be opened",
       lockedLink,
       3000,
       kOld,
       ERROR_LOCK_VIOLATION,
       {"delete ~vd"}},
      {"no right to delete, the disk full as it grows",
       with(noDelete, [](Script& s) { s.claimError = ERROR_DISK_FULL; }),
       3000,
       kOld,
       ERROR_DISK_FULL,
       {"grow", "delete ~vd"}},
      {"no room for a file of our own", noRoom, 3000, kNew, 0, {"grow", "write", "end", "flush"}},
      {"no room for a file of our own, the disk full as it grows",
       with(noRoom, [](Script& s) { s.claimError = ERROR_DISK_FULL; }),
       3000,
       kOld,
       ERROR_DISK_FULL,
       {"grow"}},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    TempFolder::RemoveTree(folder.path());
    CreateDirectoryA(folder.path().c_str(), nullptr);
    CHECK(PutFile(path, old));
    const std::vector<std::uint8_t> fresh = Pattern(row.size, 4);
    ScriptScope scope(row.script);
    const FileWriteOutcome outcome = WriteWholeFile(scope.api, path, Buffer(fresh));
    CHECK_EQ(outcome.written, row.target == kNew);
    CHECK_EQ(outcome.error, row.error);
    CHECK_EQ(g_calls.steps, row.steps);
    CHECK(outcome.leftBehind.empty());
    CHECK(outcome.oldBytesKeptIn.empty());
    if (row.target == kNewKeptElsewhere) {
      // The target holds part of each; the new content is safe and named.
      CHECK(!outcome.bytesKeptIn.empty());
      CHECK_EQ(FileBytes(outcome.bytesKeptIn), fresh);
      CHECK_EQ(folder.Names().size(), 2u);
    } else {
      // Nothing of value elsewhere: no file named, none left.
      CHECK(outcome.bytesKeptIn.empty());
      CHECK_EQ(FileBytes(path).size(), (row.target == kNew ? fresh : old).size());
      CHECK_EQ(FileBytes(path), row.target == kNew ? fresh : old);
      CHECK_EQ(folder.Names(), std::vector<std::string>{"target.bin"});
    }
  }
}

// The write touches no file but the target and its own: when every name of
// its own kind is taken, or when it cannot tell whether the target's name
// holds a file, it writes nothing and says why.
TEST_CASE("AWriteThatCannotTellWhatANameHoldsWritesNothing") {
  TempFolder folder("unsure");
  const std::string path = folder / "target.bin";
  const std::vector<std::uint8_t> old = Pattern(1000, 2);
  struct Row {
    const char* what;
    Script script;
    DWORD error;
  } rows[] = {
      {"every backup name taken", {.ownNamesTaken = true}, ERROR_CANNOT_MAKE},
      {"the target's attributes denied",
       {.attributesError = ERROR_ACCESS_DENIED},
       ERROR_ACCESS_DENIED},
      {"the target's name too long to look at",
       {.attributesError = ERROR_FILENAME_EXCED_RANGE},
       ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    TempFolder::RemoveTree(folder.path());
    CreateDirectoryA(folder.path().c_str(), nullptr);
    CHECK(PutFile(path, old));
    ScriptScope scope(row.script);
    const FileWriteOutcome outcome = WriteWholeFile(scope.api, path, Buffer(Pattern(3000, 4)));
    CHECK_FALSE(outcome.written);
    CHECK_EQ(outcome.error, row.error);
    CHECK_EQ(g_calls.replaces + g_calls.moves, 0);
    CHECK_EQ(FileBytes(path), old);
    CHECK_EQ(folder.Names(), std::vector<std::string>{"target.bin"});
  }
}

// Where no file of our own can be made beside the target, nothing else holds
// the new content or the old one while the target is written. A write that
// stops there part way (a full disk, an I/O error) must not leave a picture
// cut short under the name: a new file goes again, and an existing one gets
// its old content back from memory. Only where even that fails is the file
// said to be damaged.
TEST_CASE("WithNoRoomForAFileOfOurOwnAWriteThatStopsPartWayLeavesNoHalfFile") {
  TempFolder folder("no-room-half");
  const std::string path = folder / "target.bin";
  const std::vector<std::uint8_t> old = Pattern(1000, 2), fresh = Pattern(3000, 4);
  enum Held { kNothing, kOld, kDamaged };
  using Steps = std::vector<std::string>;
  auto noRoom = [](Script script) {
    script.temporaryError = ERROR_ACCESS_DENIED;
    return script;
  };
  struct Row {
    const char* what;
    Script script;
    bool existing;
    ExistingFile existingFile;
    Held target;
    DWORD error;
    Steps steps;
  } rows[] = {
      {"a new name, the write stops half way",
       noRoom({.inPlaceWriteFails = true}),
       false,
       ExistingFile::Replace,
       kNothing,
       ERROR_IO_DEVICE,
       {"grow", "write"}},
      {"a new name kept, the write stops half way",
       noRoom({.inPlaceWriteFails = true}),
       false,
       ExistingFile::Keep,
       kNothing,
       ERROR_IO_DEVICE,
       {"grow", "write"}},
      {"a new name, the disk full as it grows",
       noRoom({.claimError = ERROR_DISK_FULL}),
       false,
       ExistingFile::Keep,
       kNothing,
       ERROR_DISK_FULL,
       {"grow"}},
      {"a new name, the half file cannot be removed",
       noRoom({.deleteFailures = -1, .inPlaceWriteFails = true}),
       false,
       ExistingFile::Keep,
       kDamaged,
       ERROR_IO_DEVICE,
       {"grow", "write"}},
      {"over a file, the write stops half way",
       noRoom({.inPlaceWriteFails = true}),
       true,
       ExistingFile::Replace,
       kOld,
       ERROR_IO_DEVICE,
       {"grow", "write", "write", "end", "flush"}},
      {"over a link, the write stops half way",
       noRoom({.links = 3, .inPlaceWriteFails = true}),
       true,
       ExistingFile::Replace,
       kOld,
       ERROR_IO_DEVICE,
       {"grow", "write", "write", "end", "flush"}},
      {"over a file, the old content cannot be put back",
       noRoom({.inPlaceWriteFails = true, .laterWritesFail = true}),
       true,
       ExistingFile::Replace,
       kDamaged,
       ERROR_IO_DEVICE,
       {"grow", "write", "write"}},
      {"over a file, no memory to hold the old content",
       noRoom({.noMemory = true}),
       true,
       ExistingFile::Replace,
       kOld,
       ERROR_NOT_ENOUGH_MEMORY,
       {}},
  };
  for (const Row& row : rows) {
    INFO(row.what);
    TempFolder::RemoveTree(folder.path());
    CreateDirectoryA(folder.path().c_str(), nullptr);
    if (row.existing) CHECK(PutFile(path, old));
    ScriptScope scope(row.script);
    const FileWriteOutcome outcome =
        WriteWholeFile(scope.api, path, Buffer(fresh), row.existingFile);
    CHECK_FALSE(outcome.written);
    CHECK_EQ(outcome.error, row.error);
    CHECK_EQ(g_calls.steps, row.steps);
    CHECK_EQ(outcome.damaged, row.target == kDamaged);
    CHECK(outcome.bytesKeptIn.empty());
    CHECK(outcome.oldBytesKeptIn.empty());
    switch (row.target) {
      case kNothing:
        CHECK(folder.Names().empty());
        break;
      case kOld:
        CHECK_EQ(FileBytes(path), old);
        CHECK_EQ(folder.Names(), std::vector<std::string>{"target.bin"});
        break;
      case kDamaged: {
        const std::vector<std::uint8_t> left = FileBytes(path);
        CHECK(left != old);
        CHECK(left != fresh);
        break;
      }
    }
  }
}
