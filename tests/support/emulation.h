// Tests that run where the 32-bit program runs under a user-mode emulator
// (qemu-i386 on a machine whose kernel runs no 32-bit code). There the
// guest's addresses are not the host's: no other process can reach the
// program's memory (VirtualAllocEx, ReadProcessMemory, WriteProcessMemory),
// and the address space ends just above 2 GiB. tools/wine-exec sets
// VERANDEL_I386_EMULATED=1 for a 32-bit program started that way.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace emulation {

// The exit code ctest takes for "skipped" (SKIP_RETURN_CODE).
inline constexpr int kSkipped = 77;

inline bool Emulated() {
  const char* value = std::getenv("VERANDEL_I386_EMULATED");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// Ends the test case as skipped. ctest runs each case in a process of its
// own, so ending the process ends this case alone.
[[noreturn]] inline void Skip(const char* reason) {
  std::printf("  skipped: %s\n", reason);
  std::fflush(stdout);
  std::exit(kSkipped);
}

// Under qemu-user (7.2) a 32-bit Wine process that runs several threads of
// ours crashes or hangs in most runs ("wine client error: read: Bad file
// descriptor", the emulator's SIGSEGV, or no end at all; seen with the scan
// cases' three measuring threads): such a case cannot pass there reliably.
// The emulator keeps one descriptor table for all the threads of a process,
// so a thread returning from a signal may find its %fs and %gs loaded with
// the descriptors the newest thread set (docs/wine.md).
inline void SkipWhereThreadsAreUnreliable() {
  if (Emulated())
    Skip("emulated: a 32-bit Wine process with several threads crashes or hangs under qemu-user");
}

}  // namespace emulation
