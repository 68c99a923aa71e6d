// The fatal report on Windows, and the program-wide allocation hook that leads
// to it.
#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "services/fatal.h"
#include "services/fatal_seam.h"

namespace {
// The thread whose report is under way, or 0.
std::atomic<DWORD> g_reportingThread{0};
}  // namespace

void (*g_fatalReportClaimed)() = nullptr;

// One report for the process: a failure on a second thread while the first is
// shown waits for the process to end; one raised while the report itself
// runs ends the process at once.
void ReportFatalError(int code, const char* message) {
  const DWORD self = GetCurrentThreadId();
  DWORD expected = 0;
  if (!g_reportingThread.compare_exchange_strong(expected, self)) {
    if (expected == self) ExitProcess(static_cast<UINT>(-1));
    for (;;) Sleep(INFINITE);
  }
  if (g_fatalReportClaimed != nullptr) g_fatalReportClaimed();
  char text[1024];
  FormatFatalText(text, sizeof text, code, message);
  // A quit already posted on this thread (a window destroyed on the way
  // here) would end the box's own message loop at once: the box stays until
  // the user presses OK.
  MSG quit;
  PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  MessageBoxA(nullptr, text, "错误", MB_OK | MB_ICONERROR);
  ClearExitRoutines();
  if (IsOleInitialized()) OleUninitialize();
  ExitProcess(static_cast<UINT>(-1));
}

// Program data that cannot be allocated ends in the fatal report with the byte
// count. Decoders never come here: they allocate picture memory with malloc and
// treat failure as "no picture".
namespace {
void* AllocateOrDie(std::size_t size) {
  if (size == 0) size = 1;
  void* block = std::malloc(size);
  if (block == nullptr) ReportAllocationFailure(size);
  return block;
}
}  // namespace

void* operator new(std::size_t size) { return AllocateOrDie(size); }
void* operator new[](std::size_t size) { return AllocateOrDie(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
