// The full-screen view: the picture on show, fitted whole on black over the
// whole monitor that holds most of its owner's window, in that monitor's own pixels.
//
// It keeps no picture of its own: it draws the one its owner has on show (or
// the frame its animation is on), and steps through the catalogue by the
// owner's own steps, so that the window shows, on closing, what the view
// showed last. Left and Right step as 取上一次推送 and 取下一次推送, Home as
// 取最近推送, the wheel up to older and down to newer pictures, Delete
// deletes the picture as 删除此图片 does; Esc, a
// double-click or Alt+F4 close it. The picture's story, where it has one, is
// written over its bottom-left corner; I hides and shows it, a choice kept
// in the settings.
#pragma once

#include <windows.h>

#include "app/full_screen_view_seam.h"
#include "app/picture_paint.h"
#include "app/view_owner.h"

class FullScreenView {
 public:
  static constexpr const char* kClassName = "VerandelFullScreenView";
  static constexpr const char* kCaption = "全屏查看";
  // Posted to the view by TakeActivation.
  static constexpr UINT kTakeActivationMessage = WM_APP + 1;

  explicit FullScreenView(ViewOwner& owner, const ViewPlatform& platform = ViewPlatform())
      : owner_(owner), platform_(platform) {}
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
  // The area the view shows the picture in, were it opened now: the whole
  // monitor that holds most of the window, the picture fitted whole.
  ShowArea AreaToCover() const;
  // Whether the story is written over the picture.
  bool story_shown() const { return storyShown_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

  LRESULT OnMonitorChanged();
  LRESULT OnPaint();
  LRESULT OnKeyDown(WPARAM key, LPARAM lparam);
  LRESULT OnTakeActivation();
  LRESULT OnMouseWheel(WPARAM wparam);
  LRESULT OnClose();
  LRESULT OnNcDestroy(WPARAM wparam, LPARAM lparam);

  // The whole monitor that holds most of the window, in its own pixels.
  RECT MonitorToCover() const;
  // Places the view over it.
  void CoverMonitor();

  // The story of the picture on show over it, where it is shown.
  void PaintStory(HDC dc, const RECT& client);
  // I: hides or shows the story, and keeps the choice.
  LRESULT OnStoryKey(LPARAM lparam);

  ViewOwner& owner_;
  const ViewPlatform platform_;
  HWND hwnd_ = nullptr;
  // The control of the window that had the focus when the view opened.
  HWND focusBefore_ = nullptr;
  // Wheel movement not yet turned into steps, in WHEEL_DELTA units.
  int wheel_ = 0;
  // The picture on show resized to the monitor, until it changes.
  ResizedPicture resized_;
  // The choice of I, read from the settings when the view first opens.
  bool storyShown_ = true;
  bool storyChoiceRead_ = false;
};
