// Whole-file read and write through the ANSI file functions.
#include <windows.h>

#include <cstdio>

#include "services/files.h"
#include "services/files_seam.h"

FilePlatform& CurrentFilePlatform() {
  static FilePlatform platform;
  return platform;
}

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

}  // namespace

ByteBuffer ReadWholeFile(const Text& path) {
  if (path.empty()) return ByteBuffer();
  const FilePlatform& api = CurrentFilePlatform();

  SECURITY_ATTRIBUTES attributes = InheritableAttributes();
  HANDLE file = api.CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, &attributes,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ByteBuffer();

  DWORD start = 0, end = 0, back = 0;
  LONG startHigh = 0, endHigh = 0, backHigh = 0;
  bool measured =
      MoveFilePointer(api, file, 0, FILE_CURRENT, &start, &startHigh) &&
      MoveFilePointer(api, file, 0, FILE_END, &end, &endHigh) &&
      MoveFilePointer(api, file, static_cast<LONG>(start), FILE_BEGIN, &back, &backHigh);
  // The 32-bit position taken as signed: an empty file and one of 2 GiB or
  // more both come out <= 0, and so does anything past 4 GiB.
  LONG length = endHigh == 0 ? static_cast<LONG>(end) : 0;
  if (!measured || length <= 0) {
    api.CloseHandle(file);
    return ByteBuffer();
  }

  ByteBuffer buffer = ByteBuffer::TryAllocate(length);
  if (buffer.empty()) {
    api.CloseHandle(file);
    return ByteBuffer();
  }

  DWORD delivered = 0;
  BOOL read = api.ReadFile(file, buffer.data(), static_cast<DWORD>(length), &delivered, nullptr);
  api.CloseHandle(file);
  if (!read) return ByteBuffer();
  // A file that shrank meanwhile delivers fewer bytes: keep those.
  if (delivered < static_cast<DWORD>(length)) buffer.Truncate(static_cast<std::int32_t>(delivered));
  return buffer;
}

namespace {

// The time a write may spend waiting for a target that another program holds
// open for a moment (a reader, a virus scanner, an indexer), in all its steps
// together; a target held longer than that is left alone. Only a sharing
// violation is waited out: "access denied" will not go away by itself.
constexpr ULONGLONG kBusyBudgetMs = 500;
constexpr DWORD kBusyPauseMs = 50;

class BusyWait {
 public:
  BusyWait() : end_(GetTickCount64() + kBusyBudgetMs) {}
  // After a failure with `error`: true (having paused) when it is worth
  // trying again.
  bool PauseAfter(DWORD error) const {
    if (error != ERROR_SHARING_VIOLATION || GetTickCount64() + kBusyPauseMs > end_) return false;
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
// or short write never costs the user the file that was there.
Text TemporaryName(const Text& folder, unsigned attempt) {
  char name[16];
  const unsigned tag = (GetCurrentProcessId() * 40503u + GetTickCount() + attempt) & 0xFFFFu;
  std::snprintf(name, sizeof name, "~vd%04X.tmp", tag);
  return folder + name;
}

enum class Temporary { Written, CannotMake, Failed };

// The content written to a new temporary file beside path, flushed and
// closed. CannotMake when no file can be made in that folder (the name is
// too long, no right to create files there); Failed for anything else (a
// full disk), and the temporary file is gone again.
Temporary WriteTemporaryFile(const FilePlatform& api, const Text& path, const ByteBuffer& data,
                             Text& temporary) {
  SECURITY_ATTRIBUTES attributes = InheritableAttributes();
  const Text folder = FolderWithSeparator(path);
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary = TemporaryName(folder, attempt);
    file = api.CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    // Only a name already taken goes away with another name.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    const bool noRoom = error == ERROR_ACCESS_DENIED || error == ERROR_FILENAME_EXCED_RANGE ||
                        error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
    return noRoom ? Temporary::CannotMake : Temporary::Failed;
  }
  if (file == INVALID_HANDLE_VALUE) return Temporary::Failed;

  bool written = true;
  if (!data.empty()) {
    DWORD count = 0;
    written = api.WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &count, nullptr) &&
              count == static_cast<DWORD>(data.size());
  }
  bool flushed = written && api.FlushFileBuffers(file);
  bool closed = api.CloseHandle(file) != FALSE;
  if (written && flushed && closed) return Temporary::Written;
  api.DeleteFileA(temporary.c_str());
  return Temporary::Failed;
}

enum class Target { Free, Missing, Refused };

// Whether the existing target can be opened by this program alone, as a
// write that cuts it needs: a target another program holds is waited for.
Target WaitUntilFree(const FilePlatform& api, const Text& path, const BusyWait& busy) {
  SECURITY_ATTRIBUTES attributes = InheritableAttributes();
  for (;;) {
    HANDLE probe = api.CreateFileA(path.c_str(), GENERIC_WRITE, 0, &attributes, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      api.CloseHandle(probe);
      return Target::Free;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Target::Missing;
    if (!busy.PauseAfter(error)) return Target::Refused;
  }
}

// An existing target must be one this program could have truncated: not a
// folder, not hidden, system or read-only, and open nowhere else.
bool TargetIsReplaceable(const FilePlatform& api, const Text& path, const BusyWait& busy,
                         bool& existed) {
  const DWORD found = api.GetFileAttributesA(path.c_str());
  existed = found != INVALID_FILE_ATTRIBUTES;
  if (!existed) return true;  // a new file
  if (found & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
               FILE_ATTRIBUTE_READONLY))
    return false;
  return WaitUntilFree(api, path, busy) != Target::Refused;
}

// The temporary file takes the target's place. An existing target is
// replaced as ReplaceFileA does it, which keeps what makes the file the
// user's own (attributes, security, named streams, creation time); where the
// platform cannot do that, a plain rename still puts the content there.
// ReplaceFileA tells a target that is open elsewhere in ways that differ
// between platforms (and Wine's leaves a file of its own behind then), so
// the target is seen to be free just before.
bool ReplaceTarget(const FilePlatform& api, const Text& temporary, const Text& path, bool existed,
                   const BusyWait& busy) {
  while (existed) {
    const Target target = WaitUntilFree(api, path, busy);
    if (target == Target::Refused) return false;
    if (target == Target::Missing) break;
    if (api.ReplaceFileA(path.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr))
      return true;
    const DWORD error = GetLastError();
    if (!busy.PauseAfter(error)) {
      if (error == ERROR_SHARING_VIOLATION) return false;
      break;
    }
  }
  return api.MoveFileExA(temporary.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// The target written in place: created, or cut to nothing, then filled.
bool WriteDirectly(const FilePlatform& api, const Text& path, const ByteBuffer& data,
                   const BusyWait& busy) {
  SECURITY_ATTRIBUTES attributes = InheritableAttributes();
  HANDLE file = INVALID_HANDLE_VALUE;
  for (;;) {
    file = api.CreateFileA(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
    if (!busy.PauseAfter(GetLastError())) return false;
  }
  bool written = true;
  if (!data.empty()) {
    DWORD count = 0;
    written = api.WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &count, nullptr) &&
              count == static_cast<DWORD>(data.size());
  }
  const bool closed = api.CloseHandle(file) != FALSE;
  return written && closed;
}

}  // namespace

bool WriteWholeFile(const Text& path, const ByteBuffer& data) {
  if (path.empty()) return false;
  const FilePlatform& api = CurrentFilePlatform();
  const BusyWait busy;
  bool existed = false;
  if (!TargetIsReplaceable(api, path, busy, existed)) return false;

  Text temporary;
  switch (WriteTemporaryFile(api, path, data, temporary)) {
    case Temporary::Failed:
      return false;
    case Temporary::CannotMake:
      // No room for a file of our own there: the user asked for this file,
      // so it is written as it is.
      return WriteDirectly(api, path, data, busy);
    case Temporary::Written:
      break;
  }
  if (!ReplaceTarget(api, temporary, path, existed, busy)) {
    api.DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
}
