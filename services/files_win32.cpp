// Whole-file read and write through the ANSI file functions.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <utility>
#include <vector>

#include "services/files.h"
#include "services/files_seam.h"

namespace {

// No descriptor, an inheritable handle.
SECURITY_ATTRIBUTES InheritableAttributes() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = nullptr;
  attributes.bInheritHandle = TRUE;
  return attributes;
}

// SetFilePointer returns INVALID_SET_FILE_POINTER both for an error and for a
// real position of 0xFFFFFFFF; only the error code tells them apart. The high
// half of the position is asked for as well: without it some platforms hand
// back the low 32 bits of a position past 4 GiB as if it were the whole.
bool MoveFilePointer(const FilePlatform& api, HANDLE file, LONG distance, DWORD method,
                     DWORD* position, LONG* high) {
  LONG highPart = 0;
  SetLastError(NO_ERROR);
  DWORD result = api.SetFilePointer(file, distance, &highPart, method);
  if (result == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  *position = result;
  *high = highPart;
  return true;
}

// The error of a failed step: what the platform says, or `fallback` where it
// says nothing.
DWORD LastErrorOr(DWORD fallback) {
  const DWORD error = GetLastError();
  return error != NO_ERROR ? error : fallback;
}

// What a whole read came to: the count of bytes read into the block, or the
// error that stopped it.
struct WholeRead {
  std::size_t size = 0;
  DWORD error = 0;
};

// Reads the file at path whole into the block obtain(length) gives (nullptr
// when there is none to be had). The length is the 32-bit position of the
// file's end, taken as a signed number: an empty file and one of 2 GiB or more
// are refused, and so is anything past 4 GiB. A file that shrank meanwhile
// delivers fewer bytes: those are kept.
template <typename Obtain>
WholeRead ReadWhole(const FilePlatform& api, const Text& path, Obtain obtain) {
  if (path.empty()) return {0, ERROR_PATH_NOT_FOUND};  // the file system is not asked
  HANDLE file = OpenForReading(api, path);
  if (file == INVALID_HANDLE_VALUE) return {0, LastErrorOr(ERROR_OPEN_FAILED)};

  WholeRead read;
  DWORD start = 0, end = 0, back = 0;
  LONG startHigh = 0, endHigh = 0, backHigh = 0;
  const bool measured =
      MoveFilePointer(api, file, 0, FILE_CURRENT, &start, &startHigh) &&
      MoveFilePointer(api, file, 0, FILE_END, &end, &endHigh) &&
      MoveFilePointer(api, file, static_cast<LONG>(start), FILE_BEGIN, &back, &backHigh);
  if (!measured) {
    read.error = GetLastError();
  } else if (endHigh != 0 || end >= 0x80000000u) {
    read.error = ERROR_FILE_TOO_LARGE;
  } else if (end == 0) {
    read.error = ERROR_HANDLE_EOF;
  } else if (std::uint8_t* block = obtain(static_cast<std::size_t>(end)); block == nullptr) {
    read.error = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    DWORD delivered = 0;
    SetLastError(NO_ERROR);
    if (!api.ReadFile(file, block, end, &delivered, nullptr))
      read.error = LastErrorOr(ERROR_READ_FAULT);
    else if (delivered == 0)
      read.error = ERROR_HANDLE_EOF;
    else
      read.size = std::min(delivered, end);
  }
  api.CloseHandle(file);
  return read;
}

}  // namespace

HANDLE OpenForReading(const FilePlatform& api, const Text& path, bool sequential) {
  SECURITY_ATTRIBUTES attributes = InheritableAttributes();
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (sequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0);
  return api.CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, &attributes, OPEN_EXISTING,
                         flags, nullptr);
}

DWORD ReadSome(const FilePlatform& api, HANDLE file, std::uint8_t* into, DWORD size) {
  DWORD done = 0;
  return api.ReadFile(file, into, size, &done, nullptr) ? done : 0;
}

ByteBuffer ReadWholeFile(const Text& path) { return ReadWholeFile(FilePlatform(), path); }

ByteBuffer ReadWholeFile(const FilePlatform& api, const Text& path) {
  ByteBuffer buffer;
  const WholeRead read = ReadWhole(api, path, [&buffer](std::size_t length) {
    buffer = ByteBuffer::TryAllocate(static_cast<std::int32_t>(length));
    return buffer.data();
  });
  if (read.error != 0) return ByteBuffer();
  buffer.Truncate(static_cast<std::int32_t>(read.size));
  return buffer;
}

WholeFileReader::~WholeFileReader() { Free(kept_); }

WholeFile WholeFileReader::Read(const Text& path) { return Read(FilePlatform(), path); }

WholeFile WholeFileReader::Read(const FilePlatform& api, const Text& path) {
  keeping_ = true;
  WholeFile file;
  file.reader_ = this;
  const WholeRead read = ReadWhole(api, path, [&](std::size_t length) {
    if (length <= kept_.capacity) {
      file.block_ = std::exchange(kept_, Block());
      return file.block_.data;
    }
    // A kept block too small for a file that may be kept goes first, so that
    // the two are never held at once.
    if (length <= kKeptBytes) Free(kept_);
    auto* data = static_cast<std::uint8_t*>(api.Allocate(length));
    if (data != nullptr) file.block_ = {data, length, api.Release};
    return data;
  });
  file.size_ = read.size;
  file.error_ = read.error;
  if (read.error != 0) file.Release();
  return file;
}

void WholeFileReader::Done() {
  Free(kept_);
  keeping_ = false;
}

void WholeFileReader::Free(Block& block) {
  if (block.data != nullptr) block.release(block.data);
  block = Block();
}

void WholeFileReader::TakeBack(Block block) {
  if (keeping_ && block.capacity <= kKeptBytes && block.capacity > kept_.capacity)
    std::swap(block, kept_);
  Free(block);
}

WholeFile::~WholeFile() { Release(); }

WholeFile::WholeFile(WholeFile&& other) noexcept
    : reader_(other.reader_),
      block_(std::exchange(other.block_, WholeFileReader::Block())),
      size_(std::exchange(other.size_, 0)),
      error_(other.error_) {}

WholeFile& WholeFile::operator=(WholeFile&& other) noexcept {
  if (this != &other) {
    Release();
    reader_ = other.reader_;
    block_ = std::exchange(other.block_, WholeFileReader::Block());
    size_ = std::exchange(other.size_, 0);
    error_ = other.error_;
  }
  return *this;
}

void WholeFile::Release() {
  size_ = 0;
  if (block_.data == nullptr) return;
  if (reader_ != nullptr)
    reader_->TakeBack(std::exchange(block_, WholeFileReader::Block()));
  else
    WholeFileReader::Free(block_);
}

namespace {

// The time a write may spend waiting for a target that another program holds
// open for a moment (a reader, a virus scanner, an indexer), in all its steps
// together; a target held longer than that is left alone. Only a sharing
// violation is waited out: "access denied" will not go away by itself.
constexpr ULONGLONG kBusyBudgetMs = 500;
constexpr DWORD kBusyPauseMs = 50;
// Once the old content has left the target's name and the new content could
// not take it, the write keeps trying for this long, whatever the error: a
// virus scanner or a sync client holding the fresh file lets go in time.
constexpr ULONGLONG kRecoveryBudgetMs = 5000;

class BusyWait {
 public:
  explicit BusyWait(ULONGLONG budgetMs = kBusyBudgetMs) : end_(GetTickCount64() + budgetMs) {}
  // After a failure with `error`: true (having paused) when it is worth
  // trying again.
  bool PauseAfter(DWORD error) const { return error == ERROR_SHARING_VIOLATION && Pause(); }
  // True (having paused) while the budget lasts, whatever went wrong.
  bool Pause() const {
    if (GetTickCount64() + kBusyPauseMs > end_) return false;
    Sleep(kBusyPauseMs);
    return true;
  }

 private:
  ULONGLONG end_;
};

// The folder part of a path with its closing separator ("C:\a\" of
// "C:\a\b.jpg"); the trail byte of a double-byte character is no separator.
// The empty text when the path names no folder.
Text FolderWithSeparator(const Text& path) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto value = static_cast<BYTE>(path[i]);
    if (IsDBCSLeadByte(value) && i + 1 < path.size()) {
      ++i;
    } else if (value == '\\' || value == '/' || (value == ':' && i == 1)) {
      end = i + 1;
    }
  }
  return path.substr(0, end);
}

// The new content goes to a file of its own beside the target, under a short
// name (the folder may leave little room below MAX_PATH); the target is
// replaced only once that file holds every byte and is closed, so a failed
// or short write never costs the user the file that was there. The old
// content is moved aside under a name of the same kind while the new one
// takes its place, so that it can be put back should that fail.
Text TemporaryName(const Text& folder, unsigned attempt) {
  char name[16];
  const unsigned tag = (GetCurrentProcessId() * 40503u + GetTickCount() + attempt) & 0xFFFFu;
  std::snprintf(name, sizeof name, "~vd%04X.tmp", tag);
  return folder + name;
}

bool Exists(const FilePlatform& api, const Text& path) {
  return api.GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What the write leaves behind of its own: a file that cannot be removed at
// once is tried again at the end, and named to the caller if it stays.
class OwnFiles {
 public:
  explicit OwnFiles(const FilePlatform& api) : api_(api) {}
  void Discard(const Text& name) {
    if (!api_.DeleteFileA(name.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
      stuck_.push_back(name);
  }
  // The last try; the first file that still will not go, or the empty text.
  Text Remaining() {
    if (stuck_.empty()) return Text();
    Sleep(kBusyPauseMs);
    Text left;
    for (const Text& name : stuck_) {
      if (!api_.DeleteFileA(name.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND && left.empty())
        left = name;
    }
    stuck_.clear();
    return left;
  }

 private:
  const FilePlatform& api_;
  std::vector<Text> stuck_;
};

// Some file systems (network redirectors among them) cannot flush; the data
// is written all the same.
bool FlushNotSupported(DWORD error) {
  return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
}

// Writes all of data at the file's position in one call: 0, or the error.
DWORD WriteAll(const FilePlatform& api, HANDLE file, std::span<const std::uint8_t> data) {
  if (data.empty()) return 0;
  DWORD count = 0;
  SetLastError(NO_ERROR);
  if (!api.WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &count, nullptr))
    return LastErrorOr(ERROR_WRITE_FAULT);
  if (count != static_cast<DWORD>(data.size())) return ERROR_DISK_FULL;  // no room for the rest
  return 0;
}

// Flushes the file unless an error came first: 0, or the error.
DWORD Flush(const FilePlatform& api, HANDLE file, DWORD error) {
  if (error != 0) return error;
  SetLastError(NO_ERROR);
  if (api.FlushFileBuffers(file)) return 0;
  const DWORD flushError = GetLastError();
  return FlushNotSupported(flushError) ? 0
                                       : (flushError != NO_ERROR ? flushError : ERROR_WRITE_FAULT);
}

// Closes the file: `error`, or the close's own error where nothing failed
// before.
DWORD Close(const FilePlatform& api, HANDLE file, DWORD error) {
  SetLastError(NO_ERROR);
  if (!api.CloseHandle(file) && error == 0) return LastErrorOr(ERROR_WRITE_FAULT);
  return error;
}

// Writes data to an open file and closes it: 0, or the error of the step
// that failed.
DWORD FillAndClose(const FilePlatform& api, HANDLE file, std::span<const std::uint8_t> data,
                   bool flush) {
  DWORD error = WriteAll(api, file, data);
  if (flush) error = Flush(api, file, error);
  return Close(api, file, error);
}

enum class Temporary { Written, CannotMake, Failed };

// The content written to a new temporary file beside path, flushed and
// closed. CannotMake when no file can be made in that folder (the name is
// too long, no right to create files there); Failed for anything else (a
// full disk), with the error, and the temporary file is gone again.
Temporary WriteTemporaryFile(const FilePlatform& api, const Text& path,
                             std::span<const std::uint8_t> data, Text& temporary, DWORD& error,
                             OwnFiles& own, bool flush) {
  SECURITY_ATTRIBUTES attributes = InheritableAttributes();
  const Text folder = FolderWithSeparator(path);
  HANDLE file = INVALID_HANDLE_VALUE;
  error = ERROR_FILE_EXISTS;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary = TemporaryName(folder, attempt);
    file = api.CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    // Only a name already taken goes away with another name.
    error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    const bool noRoom = error == ERROR_ACCESS_DENIED || error == ERROR_FILENAME_EXCED_RANGE ||
                        error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
    return noRoom ? Temporary::CannotMake : Temporary::Failed;
  }
  if (file == INVALID_HANDLE_VALUE) return Temporary::Failed;

  error = FillAndClose(api, file, data, flush);
  if (error == 0) return Temporary::Written;
  own.Discard(temporary);
  return Temporary::Failed;
}

// A name of our own beside the target that no file has yet; the empty text
// when every name tried is taken (a file under it would be written over).
Text FreeName(const FilePlatform& api, const Text& path, unsigned first) {
  const Text folder = FolderWithSeparator(path);
  for (unsigned attempt = first; attempt < first + 100; ++attempt) {
    const Text name = TemporaryName(folder, attempt);
    if (!Exists(api, name)) return name;
  }
  return Text();
}

// Opens a file for writing by this program alone, waiting out another
// program that holds it for a moment; INVALID_HANDLE_VALUE with the error.
HANDLE OpenForWriting(const FilePlatform& api, const Text& path, DWORD creation,
                      const BusyWait& busy, DWORD& error, DWORD access = GENERIC_WRITE) {
  SECURITY_ATTRIBUTES attributes = InheritableAttributes();
  for (;;) {
    HANDLE file = api.CreateFileA(path.c_str(), access, 0, &attributes, creation,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    error = LastErrorOr(ERROR_ACCESS_DENIED);
    if (!busy.PauseAfter(error)) return INVALID_HANDLE_VALUE;
  }
}

enum class Target { Free, Missing, Refused };

// Whether the existing target can be opened by this program alone, as a
// write that cuts it needs: a target another program holds is waited for.
// `links` gets the number of names the file has.
Target WaitUntilFree(const FilePlatform& api, const Text& path, const BusyWait& busy, DWORD& error,
                     DWORD* links = nullptr) {
  HANDLE probe = OpenForWriting(api, path, OPEN_EXISTING, busy, error);
  if (probe == INVALID_HANDLE_VALUE)
    return error == ERROR_FILE_NOT_FOUND ? Target::Missing : Target::Refused;
  BY_HANDLE_FILE_INFORMATION information{};
  if (links != nullptr)
    *links = api.GetFileInformationByHandle(probe, &information) ? information.nNumberOfLinks : 1;
  api.CloseHandle(probe);
  return Target::Free;
}

enum class Plan { Replace, New, InPlace, Refuse };

// How the target is to be written. An existing target must be one this
// program could have truncated: not a folder, not hidden, system or
// read-only, and open nowhere else. A link (a symbolic link or junction, or
// a file with other names) is written through, in place: a replaced
// directory entry would leave the file it stands for with the old bytes.
Plan PlanFor(const FilePlatform& api, const Text& path, const BusyWait& busy, DWORD& error) {
  const DWORD found = api.GetFileAttributesA(path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) {
    // Only "not found" says there is no file; any other failure (the folder
    // may not be looked into, the name is too long) leaves open what the
    // name holds, and nothing is written.
    error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Plan::New;
    if (error == NO_ERROR) error = ERROR_ACCESS_DENIED;
    return Plan::Refuse;
  }
  if (found & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
               FILE_ATTRIBUTE_READONLY)) {
    error = ERROR_ACCESS_DENIED;
    return Plan::Refuse;
  }
  DWORD links = 1;
  switch (WaitUntilFree(api, path, busy, error, &links)) {
    case Target::Refused:
      return Plan::Refuse;
    case Target::Missing:
      return Plan::New;
    case Target::Free:
      break;
  }
  if ((found & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || links > 1) return Plan::InPlace;
  return Plan::Replace;
}

bool MoveTo(const FilePlatform& api, HANDLE file, LONGLONG position) {
  LARGE_INTEGER at;
  at.QuadPart = position;
  return api.SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != FALSE;
}

// Removes a file the write made itself under the target's name, trying for
// as long as a busy target is waited for: a file cut short must not stay
// under a name the user (or the next keep) takes for the picture.
bool RemoveMadeFile(const FilePlatform& api, const Text& path) {
  const BusyWait removal;
  do {
    if (api.DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
  } while (removal.Pause());
  return false;
}

// What a write of the target itself came to: 0 or the error; whether any of
// the old content may have been written over; and whether the target is
// left with neither the old content nor the new.
struct InPlace {
  DWORD error = 0;
  bool touched = false;
  bool damaged = false;
};

// A new file made (never one that is there: CREATE_NEW) and filled. It
// claims its whole size before a byte goes in, so that a full disk stops it
// at once, and it is removed again on any failure: a picture cut short never
// stays under the name.
InPlace CreateAndFill(const FilePlatform& api, const Text& path, std::span<const std::uint8_t> data,
                      const BusyWait& busy) {
  InPlace result;
  HANDLE file = OpenForWriting(api, path, CREATE_NEW, busy, result.error);
  if (file == INVALID_HANDLE_VALUE) return result;
  result.touched = true;
  const auto size = static_cast<LONGLONG>(data.size());
  SetLastError(NO_ERROR);
  if (size > 0 && (!MoveTo(api, file, size) || !api.SetEndOfFile(file) || !MoveTo(api, file, 0)))
    result.error = LastErrorOr(ERROR_DISK_FULL);
  if (result.error == 0) result.error = WriteAll(api, file, data);
  result.error = Close(api, file, result.error);
  if (result.error != 0) result.damaged = !RemoveMadeFile(api, path);
  return result;
}

// The target's content as it was, held while the target is written in place
// with no other copy of it anywhere, so that a write that stops part way can
// put it back. A picture fits in memory; a file that does not, or that
// cannot be read, is not written.
class OldContent {
 public:
  explicit OldContent(const FilePlatform& api) : api_(api) {}
  ~OldContent() {
    if (block_ != nullptr) api_.Release(block_);
  }
  OldContent(const OldContent&) = delete;
  OldContent& operator=(const OldContent&) = delete;

  // Reads the whole file (size bytes) from its start: 0, or the error.
  DWORD Read(HANDLE file, LONGLONG size) {
    if (size <= 0) return 0;
    if (size > MAXDWORD) return ERROR_NOT_ENOUGH_MEMORY;
    block_ = static_cast<std::uint8_t*>(api_.Allocate(static_cast<std::size_t>(size)));
    if (block_ == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    size_ = static_cast<std::size_t>(size);
    DWORD delivered = 0;
    SetLastError(NO_ERROR);
    if (!MoveTo(api_, file, 0) ||
        !api_.ReadFile(file, block_, static_cast<DWORD>(size_), &delivered, nullptr))
      return LastErrorOr(ERROR_READ_FAULT);
    return delivered == size_ ? 0 : ERROR_READ_FAULT;
  }
  // Writes it back over whatever the failed write left, sets the end after
  // it and flushes: true when the target holds its old content again.
  bool PutBack(HANDLE file) const {
    const auto size = static_cast<LONGLONG>(size_);
    return MoveTo(api_, file, 0) && WriteAll(api_, file, {block_, size_}) == 0 &&
           MoveTo(api_, file, size) && api_.SetEndOfFile(file) && Flush(api_, file, 0) == 0;
  }

 private:
  const FilePlatform& api_;
  std::uint8_t* block_ = nullptr;
  std::size_t size_ = 0;
};

// The existing file written in place, never cut first: a larger content
// claims its room before any old byte is touched, so that a full disk fails
// with the old content whole; then the bytes go in, the end is set after
// them and the file is flushed, so that it is on the disk before anything
// that could stand in for it (the temporary file) goes. Where no temporary
// file holds the new content (keepOld), the old content is held in memory
// first, and put back should the write fail part way.
InPlace WriteInPlace(const FilePlatform& api, const Text& path, std::span<const std::uint8_t> data,
                     const BusyWait& busy, bool keepOld) {
  InPlace result;
  HANDLE file = OpenForWriting(api, path, OPEN_EXISTING, busy, result.error,
                               keepOld ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE);
  if (file == INVALID_HANDLE_VALUE) return result;
  const auto size = static_cast<LONGLONG>(data.size());
  LARGE_INTEGER zero{}, oldEnd{};
  OldContent old(api);
  bool claimed = false;
  SetLastError(NO_ERROR);
  if (!api.SetFilePointerEx(file, zero, &oldEnd, FILE_END)) {
    result.error = LastErrorOr(ERROR_WRITE_FAULT);
  } else if (keepOld && (result.error = old.Read(file, oldEnd.QuadPart)) != 0) {
    // Not written: nothing could bring the old content back.
  } else if (size > oldEnd.QuadPart && (!MoveTo(api, file, size) || !api.SetEndOfFile(file))) {
    result.error = LastErrorOr(ERROR_DISK_FULL);
  } else {
    claimed = size > oldEnd.QuadPart;
    if (!MoveTo(api, file, 0)) result.error = LastErrorOr(ERROR_WRITE_FAULT);
  }
  if (result.error != 0) {
    // Nothing written yet: a room claimed is given back.
    if (claimed && MoveTo(api, file, oldEnd.QuadPart)) api.SetEndOfFile(file);
    result.error = Close(api, file, result.error);
    return result;
  }
  result.touched = true;
  result.error = WriteAll(api, file, data);
  if (result.error == 0 && (!MoveTo(api, file, size) || !api.SetEndOfFile(file)))
    result.error = LastErrorOr(ERROR_WRITE_FAULT);
  result.error = Flush(api, file, result.error);
  if (result.error != 0 && keepOld) {
    if (old.PutBack(file)) {
      result.touched = false;
    } else {
      result.damaged = true;
    }
  }
  result.error = Close(api, file, result.error);
  return result;
}

bool Rename(const FilePlatform& api, const Text& from, const Text& to) {
  return api.MoveFileExA(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// After a replace failed with `error`, the target's name holds again the old
// content or the new one wherever the platform allows it; 0, or the error.
// Where both are out of reach, outcome.bytesKeptIn names the file that holds
// the new content.
DWORD Recover(const FilePlatform& api, const Text& temporary, const Text& backup, const Text& path,
              std::span<const std::uint8_t> data, DWORD error, const BusyWait& busy, OwnFiles& own,
              FileWriteOutcome& outcome);

// The target written in place, its new content already safe in the
// temporary file, which goes only once the target holds the content on the
// disk. Where the write in place fails part way, the temporary file is kept
// and named; where it failed before the target was touched, there is nothing
// to keep.
DWORD WriteThrough(const FilePlatform& api, const Text& temporary, const Text& path,
                   std::span<const std::uint8_t> data, const BusyWait& busy, OwnFiles& own,
                   FileWriteOutcome& outcome) {
  const InPlace written = WriteInPlace(api, path, data, busy, false);
  if (written.error == 0 || !written.touched) {
    own.Discard(temporary);
  } else {
    outcome.bytesKeptIn = temporary;
  }
  return written.error;
}

DWORD Recover(const FilePlatform& api, const Text& temporary, const Text& backup, const Text& path,
              std::span<const std::uint8_t> data, DWORD error, const BusyWait& busy, OwnFiles& own,
              FileWriteOutcome& outcome) {
  if (Exists(api, path)) {
    // Nothing has moved (the old file could not be moved aside, or the
    // platform cannot replace at all): the old content is in place. A plain
    // rename still saves.
    if (error != ERROR_SHARING_VIOLATION) {
      if (Rename(api, temporary, path)) return 0;
      const DWORD renameError = GetLastError();
      // The right to write the target without the right to delete it (which
      // replacing and renaming need): the probe opened it for writing, so it
      // is written in place.
      if (renameError == ERROR_ACCESS_DENIED && error == ERROR_ACCESS_DENIED)
        return WriteThrough(api, temporary, path, data, busy, own, outcome);
      error = renameError;
    }
    own.Discard(temporary);
    return error;
  }
  // The old content has left the target's name: gone (ERROR_UNABLE_TO_MOVE_
  // REPLACEMENT) or under the backup name (..._2). The new content is what
  // the user asked for: it is given the name for as long as the recovery
  // lasts, and only then does the old come back. The temporary file is never
  // removed while the name is empty.
  const BusyWait recovery(kRecoveryBudgetMs);
  do {
    if (Rename(api, temporary, path)) {
      own.Discard(backup);
      return 0;
    }
  } while (recovery.Pause());
  if (Exists(api, backup) && Rename(api, backup, path)) {
    own.Discard(temporary);
    return error;
  }
  outcome.bytesKeptIn = temporary;
  if (Exists(api, backup)) outcome.oldBytesKeptIn = backup;
  return error;
}

// The temporary file takes the target's place. An existing target is
// replaced as ReplaceFileA does it, which keeps what makes the file the
// user's own (attributes, security, named streams, creation time); where the
// platform cannot do that, a plain rename still puts the content there.
// ReplaceFileA tells a target that is open elsewhere in ways that differ
// between platforms (and Wine's leaves a file of its own behind then), so
// the target is seen to be free just before. 0, or the error.
DWORD PutInPlace(const FilePlatform& api, const Text& temporary, const Text& path,
                 std::span<const std::uint8_t> data, bool existed, const BusyWait& busy,
                 OwnFiles& own, FileWriteOutcome& outcome) {
  DWORD error = 0;
  while (existed) {
    const Target target = WaitUntilFree(api, path, busy, error);
    if (target == Target::Refused) {
      own.Discard(temporary);
      return error;
    }
    if (target == Target::Missing) break;
    const Text backup = FreeName(api, path, 100);
    if (backup.empty()) {
      own.Discard(temporary);
      return ERROR_CANNOT_MAKE;
    }
    if (api.ReplaceFileA(path.c_str(), temporary.c_str(), backup.c_str(),
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      own.Discard(backup);
      return 0;
    }
    error = GetLastError();
    if (error == NO_ERROR) error = ERROR_UNABLE_TO_MOVE_REPLACEMENT;
    if (busy.PauseAfter(error)) continue;
    return Recover(api, temporary, backup, path, data, error, busy, own, outcome);
  }
  // A new file, or the old one gone meanwhile.
  if (Rename(api, temporary, path)) return 0;
  error = GetLastError();
  own.Discard(temporary);
  return error != NO_ERROR ? error : ERROR_ACCESS_DENIED;
}

// The temporary file takes a name no file has: a rename that never replaces,
// so that a file given the name meanwhile stays as it is. 0, or the error
// (ERROR_FILE_EXISTS for a name taken).
DWORD PutInPlaceAsNew(const FilePlatform& api, const Text& temporary, const Text& path,
                      OwnFiles& own) {
  if (api.MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  DWORD error = GetLastError();
  own.Discard(temporary);
  if (error == ERROR_ALREADY_EXISTS || error == NO_ERROR) error = ERROR_FILE_EXISTS;
  return error;
}

bool NameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

}  // namespace

FileWriteOutcome WriteWholeFile(const FilePlatform& api, const Text& path,
                                std::span<const std::uint8_t> data, ExistingFile existing) {
  FileWriteOutcome outcome;
  if (path.empty()) {
    outcome.error = ERROR_INVALID_NAME;
    return outcome;
  }
  const bool keep = existing == ExistingFile::Keep;
  if (keep && Exists(api, path)) {
    outcome.error = ERROR_FILE_EXISTS;
    return outcome;
  }
  const BusyWait busy;
  OwnFiles own(api);
  DWORD error = 0;
  const Plan plan = keep ? Plan::New : PlanFor(api, path, busy, error);
  if (plan == Plan::Refuse) {
    outcome.error = error;
    return outcome;
  }

  Text temporary;
  InPlace written;
  // The content is flushed before it replaces a file, so that a crash in
  // between cannot cost the old content; a new name puts nothing at stake,
  // and is not flushed, as a copy of a file is not.
  switch (WriteTemporaryFile(api, path, data, temporary, error, own, !keep)) {
    case Temporary::Failed:
      break;
    case Temporary::CannotMake:
      // No room for a file of our own there: the user asked for this file,
      // so it is written as it is.
      // Nothing else holds the new content or the old one: a new file goes
      // again on failure, an existing one gets its old content back.
      if (keep) {
        written = CreateAndFill(api, path, data, busy);
        if (NameTaken(written.error)) written.error = ERROR_FILE_EXISTS;
      } else if (plan == Plan::New) {
        written = CreateAndFill(api, path, data, busy);
        // Made by someone else meanwhile: written in place as one found.
        if (NameTaken(written.error)) written = WriteInPlace(api, path, data, busy, true);
      } else {
        written = WriteInPlace(api, path, data, busy, true);
      }
      error = written.error;
      outcome.damaged = written.damaged;
      break;
    case Temporary::Written:
      if (keep) {
        error = PutInPlaceAsNew(api, temporary, path, own);
        break;
      }
      error = plan == Plan::InPlace ? WriteThrough(api, temporary, path, data, busy, own, outcome)
                                    : PutInPlace(api, temporary, path, data, plan == Plan::Replace,
                                                 busy, own, outcome);
      break;
  }
  outcome.written = error == 0;
  outcome.error = error;
  outcome.leftBehind = own.Remaining();
  return outcome;
}

FileWriteOutcome WriteNewFile(const FilePlatform& api, const Text& path,
                              std::span<const std::uint8_t> data) {
  FileWriteOutcome outcome;
  const BusyWait busy;
  const InPlace written = CreateAndFill(api, path, data, busy);
  outcome.written = written.error == 0;
  outcome.error = NameTaken(written.error) ? ERROR_FILE_EXISTS : written.error;
  outcome.damaged = written.damaged;
  return outcome;
}

FileWriteOutcome WriteWholeFile(const FilePlatform& api, const Text& path, const ByteBuffer& data,
                                ExistingFile existing) {
  return WriteWholeFile(api, path, data.bytes(), existing);
}

FileWriteOutcome WriteWholeFileWithOutcome(const Text& path, const ByteBuffer& data,
                                           ExistingFile existing) {
  return WriteWholeFile(FilePlatform(), path, data, existing);
}

Text SystemErrorText(unsigned long error) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  Text text = length > 0 && buffer != nullptr ? Text(buffer, length) : Text();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  char code[32];
  std::snprintf(code, sizeof code, "%lu", error);
  if (text.empty()) return Text("错误代码 ") + code;
  return text + "（错误代码 " + code + "）";
}

bool WriteWholeFile(const Text& path, const ByteBuffer& data) {
  return WriteWholeFile(FilePlatform(), path, data).written;
}
