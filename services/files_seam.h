// The platform calls of the whole-file read and write, gathered so that a test
// can stand in for one of them (a failing or short write, a failed flush,
// close or replace, a full disk when the file grows, memory that runs out,
// a folder where no file may be made, a busy target, the
// documented failures of ReplaceFileA) and see how the target is replaced.
// Every member defaults to the real API; ReadWholeFile and WriteWholeFile
// without a platform use the real one.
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
FileWriteOutcome WriteWholeFile(const FilePlatform& api, const Text& path, const ByteBuffer& data,
                                ExistingFile existing = ExistingFile::Replace);
// The same for bytes the caller holds elsewhere (a buffer used again for
// picture after picture).
FileWriteOutcome WriteWholeFile(const FilePlatform& api, const Text& path,
                                std::span<const std::uint8_t> data,
                                ExistingFile existing = ExistingFile::Replace);
