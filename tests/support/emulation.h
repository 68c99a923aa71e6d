// Tests that run where the 32-bit program runs under a user-mode emulator
// (qemu-i386 on a machine whose kernel runs no 32-bit code). There the
// guest's addresses are not the host's: no other process can reach the
// program's memory (VirtualAllocEx, ReadProcessMemory, WriteProcessMemory),
// and the address space ends just above 2 GiB. tools/wine-exec sets
// VERANDEL_I386_EMULATED=1 for a 32-bit program started that way.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace emulation {

// The exit code ctest takes for "skipped" (SKIP_RETURN_CODE).
inline constexpr int kSkipped = 77;

inline bool Emulated() {
  char value[8] = {};
  const DWORD length = GetEnvironmentVariableA("VERANDEL_I386_EMULATED", value, sizeof value);
  return length == 1 && value[0] == '1';
}

// Ends the test case as skipped. ctest runs each case in a process of its
// own, so ending the process ends this case alone.
[[noreturn]] inline void Skip(const char* reason) {
  std::printf("  skipped: %s\n", reason);
  std::fflush(stdout);
  std::exit(kSkipped);
}

}  // namespace emulation
