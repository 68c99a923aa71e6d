/*
 * Turns the fixed 96-DPI layout into pixels at a given DPI, and finds that DPI from the window
 * where the system can tell, else from the screen.
 */
#include "app/window_layout.h"

#include "services/win32_handles.h"

namespace {

// Negative figures pass through untouched, which keeps the status bar's -1 edge. MulDiv rounds the
// result: 100 at 144 DPI gives 150.
int Scale(int figure, int dpi) { return figure < 0 ? figure : MulDiv(figure, dpi, kBaseDpi); }

ControlPlace Scale(const ControlPlace& place, int dpi) {
  return {Scale(place.x, dpi), Scale(place.y, dpi), Scale(place.width, dpi),
          Scale(place.height, dpi)};
}

}  // namespace

WindowLayout LayoutForDpi(int dpi) {
  if (dpi <= 0) dpi = kBaseDpi;
  // The copy keeps every field, then each figure is overwritten by its scaled value.
  WindowLayout scaled = kLayout;
  scaled.outerWidth = Scale(kLayout.outerWidth, dpi);
  scaled.outerHeight = Scale(kLayout.outerHeight, dpi);
  scaled.pictureBox = Scale(kLayout.pictureBox, dpi);
  for (int i = 0; i < 5; ++i) scaled.buttons[i] = Scale(kLayout.buttons[i], dpi);
  scaled.statusBar = Scale(kLayout.statusBar, dpi);
  for (int i = 0; i < 2; ++i) scaled.statusPartEdges[i] = Scale(kLayout.statusPartEdges[i], dpi);
  return scaled;
}

int SystemDpi() {
  WindowDc screen(nullptr);
  // A screen DC that cannot be had, or a reading of zero, falls back to 96.
  int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
  return dpi > 0 ? dpi : kBaseDpi;
}

int WindowDpi(HWND window) {
  // Looked up once: systems before Windows 10 1607 lack it.
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // Being static, the lookup runs once per process; a null pointer means the system lacks the
  // call.
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr && window != nullptr) {
    UINT dpi = getDpiForWindow(window);
    // A zero from the call also falls back to the system DPI.
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}
