#include "app/program.h"

#include <ole2.h>

#include <optional>

#include "app/main_window.h"
#include "catalog/catalog_index.h"
#include "catalog/scan_platform.h"
#include "services/fatal.h"
#include "services/settings.h"

std::unique_ptr<PushEntry> g_current;
std::unique_ptr<PushCatalog> g_catalog;

namespace {

// The catalogue's index, with its writer.
std::unique_ptr<CatalogIndex> g_index;

}  // namespace

// Accepted before it is told: told once, even where the program ends while
// the message is up.
bool TakeUnwantedLoss() {
  if (!g_index || !g_index->unwanted_lost()) return false;
  g_index->AcceptUnwantedLoss();
  return true;
}

void CreateGlobals() {
  g_current = std::make_unique<PushEntry>();
  g_index = OpenCatalogIndex();
  // The collection joins where it is included and a folder is remembered.
  const std::optional<Text> kept = ReadIncludeKept() ? ReadKeepFolder() : std::nullopt;
  // Windows' own pictures first: the kept ones the index does not hold
  // join once the window is up.
  g_catalog = std::make_unique<PushCatalog>(Win32ScanPlatform());
  g_catalog->set_with_desktop_pictures(ReadDesktopSpotlight());
  g_catalog->set_index(g_index.get());
  g_catalog->set_kept_folder(kept.value_or(Text()));
  g_catalog->set_kept_later(true);
  g_catalog->Refresh();
}

void FreeGlobals() {
  g_current.reset();
  if (g_catalog) {
    g_catalog->Destroy();
    g_catalog.reset();
  }
  g_index.reset();
}

Text FolderOfPath(const Text& path) {
  std::size_t cut = Text::npos;
  std::size_t i = 0;
  while (i < path.size()) {
    auto value = static_cast<BYTE>(path[i]);
    if (IsLeadByte936(value) && i + 1 < path.size()) {
      i += 2;  // the trail byte may be 0x5C and is still no backslash
      continue;
    }
    if (value == '\\') cut = i;
    ++i;
  }
  return cut == Text::npos ? Text() : path.substr(0, cut);
}

void MakeOwnFolderCurrent() {
  char name[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, name, MAX_PATH);
  Text folder = FolderOfPath(Text(name, length < MAX_PATH ? length : MAX_PATH));
  SetCurrentDirectoryA(folder.c_str());  // a failure leaves the folder as it was
}

namespace {

void RunMessageLoop(MainWindow& window) {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (window.PreTranslateMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace

int RunProgram(HINSTANCE instance) {
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  if (SUCCEEDED(OleInitialize(nullptr))) SetOleInitialized(true);
  MakeOwnFolderCurrent();

  CreateGlobals();
  RegisterExitRoutine(FreeGlobals);

  {
    MainWindow window;
    if (!window.Create(instance)) ReportFatalError(0, kMessageWindowFailed);
    // The created handler may have closed the window; only a live one is shown
    // and only then is there a loop to run.
    if (IsWindow(window.hwnd())) {
      window.Show();
      // Nothing of the stories before the window is up: they are read beside
      // the message loop, and shown when they come.
      window.ReadStories();
      const bool lost = TakeUnwantedLoss();
      window.WriteIndex();
      if (lost) window.OnUnwantedListLost();
      window.JoinKeptPictures();
      window.KeepAtStartIfChosen();
      RunMessageLoop(window);
    }
  }

  RunExitRoutines();
  if (IsOleInitialized()) {
    OleUninitialize();
    SetOleInitialized(false);
  }
  return 0;
}
