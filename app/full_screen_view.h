// The full-screen view: the picture on show, fitted whole on black over the
// whole monitor that holds most of MainWindow, in that monitor's own pixels.
//
// It keeps no picture of its own: it draws the one 图片框1 decoded (or the
// frame its animation is on), and steps through the catalogue by MainWindow's
// own handlers, so that the window shows, on closing, what the view showed
// last. Left and Right step as 取上一次推送 and 取下一次推送, Home as
// 取最近推送, the wheel up to older and down to newer pictures; Esc, a
// double-click or Alt+F4 close it.
#pragma once

#include <windows.h>

#include "app/picture_paint.h"

class MainWindow;

class FullScreenView {
 public:
  static constexpr const char* kClassName = "VerandelFullScreenView";
  static constexpr const char* kCaption = "全屏查看";
  // Posted to the view by TakeActivation.
  static constexpr UINT kTakeActivationMessage = WM_APP + 1;

  explicit FullScreenView(MainWindow& owner) : owner_(owner) {}
  ~FullScreenView();
  FullScreenView(const FullScreenView&) = delete;
  FullScreenView& operator=(const FullScreenView&) = delete;

  // Opens the view over the window's monitor and gives it the focus; an open
  // view is only brought to the front. False when it cannot be created.
  bool Open();
  // Closes the view; the window gets the focus back on the control that had
  // it. Nothing when the view is not open.
  void Close();
  bool IsOpen() const { return hwnd_ != nullptr; }
  // A key message meant for the window while the view is open: the view
  // takes it, and the activation with it.
  void TakeKey(const MSG& message);
  // The window was activated while the view is open: once the activation is
  // done, the view takes it back, and the keys with it.
  void TakeActivation();
  HWND hwnd() const { return hwnd_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

  LRESULT OnPaint();
  LRESULT OnKeyDown(WPARAM key, LPARAM lparam);
  LRESULT OnTakeActivation();
  LRESULT OnMouseWheel(WPARAM wparam);
  LRESULT OnClose();
  LRESULT OnNcDestroy(WPARAM wparam, LPARAM lparam);

  // Places the view over the whole monitor that holds most of the window.
  void CoverMonitor();

  MainWindow& owner_;
  HWND hwnd_ = nullptr;
  // The control of the window that had the focus when the view opened.
  HWND focusBefore_ = nullptr;
  // Wheel movement not yet turned into steps, in WHEEL_DELTA units.
  int wheel_ = 0;
  // The picture on show resized to the monitor, until it changes.
  ResizedPicture resized_;
};
