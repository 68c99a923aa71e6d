// The platform calls of the whole-file read and write, gathered so that a test
// can stand in for one of them (a failing or short write, a failed flush,
// close or replace, a full disk when the file grows, memory that runs out,
// a folder where no file may be made, a busy target, the
// documented failures of ReplaceFileA) and see how the target is replaced.
// Every member defaults to the real API; ReadWholeFile, WholeFileReader and
// WriteWholeFile without a platform use the real one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "services/files.h"

struct FilePlatform {
  decltype(&::CreateFileA) CreateFileA = ::CreateFileA;
  decltype(&::SetFilePointer) SetFilePointer = ::SetFilePointer;
  decltype(&::SetFilePointerEx) SetFilePointerEx = ::SetFilePointerEx;
  decltype(&::SetEndOfFile) SetEndOfFile = ::SetEndOfFile;
  decltype(&::ReadFile) ReadFile = ::ReadFile;
  decltype(&::WriteFile) WriteFile = ::WriteFile;
  decltype(&::FlushFileBuffers) FlushFileBuffers = ::FlushFileBuffers;
  decltype(&::CloseHandle) CloseHandle = ::CloseHandle;
  decltype(&::GetFileAttributesA) GetFileAttributesA = ::GetFileAttributesA;
  decltype(&::GetFileInformationByHandle) GetFileInformationByHandle = ::GetFileInformationByHandle;
  decltype(&::ReplaceFileA) ReplaceFileA = ::ReplaceFileA;
  decltype(&::MoveFileExA) MoveFileExA = ::MoveFileExA;
  decltype(&::DeleteFileA) DeleteFileA = ::DeleteFileA;
  // Memory for a whole file's bytes; nullptr when there is none to be had.
  void* (*Allocate)(std::size_t size) = std::malloc;
  void (*Release)(void* block) = std::free;
};

ByteBuffer ReadWholeFile(const FilePlatform& api, const Text& path);
// A file opened for reading as the whole-file reads open it: shared with
// other readers only, an inheritable handle. `sequential` tells the system
// that the file is read from its start to its end in pieces.
// INVALID_HANDLE_VALUE, with the system's error, on failure.
HANDLE OpenForReading(const FilePlatform& api, const Text& path, bool sequential = false);
// Up to size bytes from the file's position: the count read; 0 at its end or
// on failure.
DWORD ReadSome(const FilePlatform& api, HANDLE file, std::uint8_t* into, DWORD size);
FileWriteOutcome WriteWholeFile(const FilePlatform& api, const Text& path, const ByteBuffer& data,
                                ExistingFile existing = ExistingFile::Replace);
// The same for bytes the caller holds elsewhere (a buffer used again for
// picture after picture).
FileWriteOutcome WriteWholeFile(const FilePlatform& api, const Text& path,
                                std::span<const std::uint8_t> data,
                                ExistingFile existing = ExistingFile::Replace);
// A file made under a name no file has and filled in place, as a copy of a
// file is: no temporary file, and the name looked up once. Its whole size
// is claimed before a byte goes in, and it is removed again on any failure
// (damaged where it could not be). ERROR_FILE_EXISTS where the name is
// taken, whatever holds it.
FileWriteOutcome WriteNewFile(const FilePlatform& api, const Text& path,
                              std::span<const std::uint8_t> data);
