// Raises one of the program's fatal failures with the real fatal report:
//   fatal_probe MODE MARKER
// MODE code4: Previous() on an empty catalogue (position 0);
//      code1: Next() on an empty catalogue (position 1);
//      alloc: program data larger than any heap can give;
//      workers: the same, on every one of the scan's measuring threads;
//      claim: workers, with the first thread to claim the report held there
//             until every worker has failed;
//      quit:  code4 with a quit message already posted on the thread, as a
//             window destroyed on the way to the report leaves one;
//      again: code4, and while its box is up a timer of the same thread (as
//             the picture box's animation has) fails an allocation;
//      exit:  no failure: the exit routines run and the probe ends with 0.
// Before that it initialises OLE as start-up does and registers an exit
// routine that writes MARKER, which the fatal path must never run.
#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "services/fatal.h"
#include "services/fatal_seam.h"

namespace {

char g_marker[MAX_PATH];

void WriteMarker() {
  HANDLE file = CreateFileA(g_marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// Far beyond any heap, yet below the largest size a request may name.
volatile std::size_t g_hugeCount = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);
char* volatile g_kept = nullptr;

// Run by the report's own message loop: a second failure on the reporting thread.
void CALLBACK FailAllocation(HWND, UINT, UINT_PTR, DWORD) {
  g_kept = new char[g_hugeCount];
  delete[] g_kept;
}

constexpr int kWorkers = 4;

// Holds a thread that has claimed the report until every worker has come
// here or 2 s have passed. Only one ever comes when the claim is one step.
std::atomic<int> g_claims{0};
void HoldTheClaim() {
  ++g_claims;
  for (int i = 0; i < 200 && g_claims < kWorkers; ++i) Sleep(10);
}

// A folder of many files whose every measurement fails for want of memory.
class StarvedPlatform final : public ScanPlatform {
 public:
  Text GetEnvironmentText(const Text&) const override { return Text(); }
  bool FolderExists(const Text&) const override { return true; }
  std::unique_ptr<DirectorySearch> FindFirst(const Text&, ListedItem* item) const override {
    *item = {"0", false};
    return std::make_unique<Listing>();
  }
  PictureSize MeasurePicture(const Text&) const override {
    Sleep(20);                       // every worker is under way before the first fails
    g_kept = new char[g_hugeCount];  // kept where the compiler cannot drop it
    delete[] g_kept;
    return {};
  }
  DateValue GetFileDate(const Text&) const override { return kMinDate; }
  int MeasuringThreads() const override { return kWorkers; }

 private:
  struct Listing final : DirectorySearch {
    int next = 1;
    bool Next(ListedItem* item) override {
      if (next == 64) return false;
      *item = {std::to_string(next++), false};
      return true;
    }
  };
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::strlen(argv[2]) >= sizeof g_marker) return 2;
  std::strcpy(g_marker, argv[2]);
  const char* mode = argv[1];

  if (SUCCEEDED(OleInitialize(nullptr))) SetOleInitialized(true);
  RegisterExitRoutine(WriteMarker);

  PushCatalog catalog;
  if (std::strcmp(mode, "code4") == 0) {
    catalog.Previous();
  } else if (std::strcmp(mode, "quit") == 0) {
    PostQuitMessage(0);
    catalog.Previous();
  } else if (std::strcmp(mode, "again") == 0) {
    SetTimer(nullptr, 0, USER_TIMER_MINIMUM, FailAllocation);
    catalog.Previous();
  } else if (std::strcmp(mode, "code1") == 0) {
    catalog.Next();
  } else if (std::strcmp(mode, "alloc") == 0) {
    char* block = new char[g_hugeCount];
    block[0] = 1;
    delete[] block;
  } else if (std::strcmp(mode, "workers") == 0 || std::strcmp(mode, "claim") == 0) {
    if (std::strcmp(mode, "claim") == 0) g_fatalReportClaimed = HoldTheClaim;
    const StarvedPlatform platform;
    PushCatalog scanned(platform);
    Text folder = "C:\\";
    scanned.Scan(folder);
  } else if (std::strcmp(mode, "exit") != 0) {
    return 2;
  }

  // Only reached when nothing was fatal.
  RunExitRoutines();
  if (IsOleInitialized()) OleUninitialize();
  return 0;
}
