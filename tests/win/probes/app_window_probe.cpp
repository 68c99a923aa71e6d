// Runs the program's own start-up, the message loop and shutdown:
//   app_window_probe MODE MARKER
// MODE window:  the main window's class is taken beforehand by one whose
//               windows refuse to be created;
//      control: the picture box's class is taken so, the main window itself
//               comes up;
//      close:   nothing is refused; the test closes the window.
// An exit routine that writes MARKER is registered first: the fatal path must
// never run it. After a normal end the probe adds to MARKER what shutdown left
// behind: "globals freed", "exit routines emptied", "OLE uninitialised".
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "app/picture_box.h"
#include "app/program.h"
#include "services/fatal.h"

namespace {

char g_marker[MAX_PATH];

void WriteMarker(const std::string& text) {
  HANDLE file =
      CreateFileA(g_marker, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

void MarkExitRoutine() { WriteMarker("exit routine\n"); }

LRESULT CALLBACK RefuseCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) return FALSE;
  return DefWindowProcA(window, message, wParam, lParam);
}

bool TakeClass(HINSTANCE instance, const char* name) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = RefuseCreation;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = name;
  return RegisterClassExA(&windowClass) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::strlen(argv[2]) >= sizeof g_marker) return 2;
  std::strcpy(g_marker, argv[2]);
  const std::string mode = argv[1];
  HINSTANCE instance = GetModuleHandleA(nullptr);

  if (mode == "window") {
    if (!TakeClass(instance, MainWindow::kClassName)) return 3;
  } else if (mode == "control") {
    if (!TakeClass(instance, PictureBox::kClassName)) return 3;
  } else if (mode != "close") {
    return 2;
  }

  RegisterExitRoutine(MarkExitRoutine);
  const int code = RunProgram(instance);

  // Only reached after a normal end.
  if (!g_current && !g_catalog) WriteMarker("globals freed\n");
  if (ExitRoutineCount() == 0) WriteMarker("exit routines emptied\n");
  // OLE is initialised on this thread no more: initialising it again is the
  // first initialisation, not a nested one (S_FALSE).
  if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == S_OK) {
    WriteMarker("OLE uninitialised\n");
    CoUninitialize();
  }
  return code;
}
