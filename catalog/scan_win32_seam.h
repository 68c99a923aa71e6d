// The system calls of the scan's Windows platform, gathered so that a test can
// stand in for one of them: a listing whose items carry other attributes or
// reparse tags than the test's folder can have, known folders the system
// places elsewhere, memory for reading that is counted. Every member
// defaults to the real API; Win32ScanPlatform uses the real one.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <cstdlib>
#include <memory>

#include "catalog/scan_platform.h"

struct ScanSystemCalls {
  decltype(&::FindFirstFileW) FindFirstFileW = ::FindFirstFileW;
  decltype(&::FindNextFileW) FindNextFileW = ::FindNextFileW;
  decltype(&::SHGetKnownFolderPath) SHGetKnownFolderPath = ::SHGetKnownFolderPath;
  // The block a thread reads its files into.
  void* (*Allocate)(std::size_t size) = std::malloc;
  void (*Release)(void* block) = std::free;
};

// The platform Win32ScanPlatform is, over the given calls.
std::unique_ptr<ScanPlatform> MakeWin32ScanPlatform(const ScanSystemCalls& calls);
