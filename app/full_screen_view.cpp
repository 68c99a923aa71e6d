#include "app/full_screen_view.h"

#include "app/picture_paint.h"
#include "app/story_caption.h"
#include "app/window_layout.h"
#include "catalog/keep_pictures.h"
#include "services/settings.h"

namespace {

bool RegisterViewClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXA windowClass = {};
  if (GetClassInfoExA(instance, FullScreenView::kClassName, &windowClass)) return true;
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;  // a double-click closes the view
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = nullptr;  // the paint covers every pixel
  windowClass.lpszClassName = FullScreenView::kClassName;
  return RegisterClassExA(&windowClass) != 0;
}

bool KeyIsDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

FullScreenView::~FullScreenView() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

bool FullScreenView::Open() {
  if (hwnd_ != nullptr) {
    SetForegroundWindow(hwnd_);
    return true;
  }
  HWND owner = owner_.hwnd();
  if (owner == nullptr) return false;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!RegisterViewClass(instance, WindowProc)) return false;
  HWND focus = GetFocus();
  focusBefore_ = focus != nullptr && IsChild(owner, focus) ? focus : nullptr;
  wheel_ = 0;
  if (!storyChoiceRead_) {
    storyShown_ = ReadShowStory();
    storyChoiceRead_ = true;
  }
  // Owned by the window: no taskbar button of its own, always above it, and
  // closed with it.
  if (CreateWindowExA(0, kClassName, kCaption, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, owner,
                      nullptr, instance, this) == nullptr) {
    return false;
  }
  CoverMonitor();
  owner_.SetViewer(hwnd_);
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
  UpdateWindow(hwnd_);
  return true;
}

void FullScreenView::Close() {
  if (hwnd_ == nullptr) return;
  HWND focus = focusBefore_;
  DestroyWindow(hwnd_);
  HWND owner = owner_.hwnd();
  if (owner == nullptr || !IsWindow(owner)) return;
  SetForegroundWindow(owner);
  if (focus == nullptr || !IsWindow(focus) || !IsWindowVisible(focus) || !IsWindowEnabled(focus)) {
    focus = owner_.FirstFocus();
  }
  SetFocus(focus);
}

void FullScreenView::TakeKey(const MSG& message) {
  if (hwnd_ == nullptr) return;
  OnTakeActivation();
  SendMessageA(hwnd_, message.message, message.wParam, message.lParam);
}

// Posted, as the system is still in the middle of activating the window; a
// view closed meanwhile never sees the message.
void FullScreenView::TakeActivation() {
  if (hwnd_ != nullptr && IsWindowVisible(hwnd_)) PostMessageA(hwnd_, kTakeActivationMessage, 0, 0);
}

LRESULT FullScreenView::OnTakeActivation() {
  SetForegroundWindow(hwnd_);
  SetFocus(hwnd_);
  return 0;
}

RECT FullScreenView::MonitorToCover() const {
  HMONITOR monitor = MonitorFromWindow(owner_.hwnd(), MONITOR_DEFAULTTONEAREST);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (monitor != nullptr && platform_.GetMonitorInfoA(monitor, &info)) area = info.rcMonitor;
  return area;
}

ShowArea FullScreenView::AreaToCover() const {
  const RECT area = MonitorToCover();
  return {area.right - area.left, area.bottom - area.top, true};
}

void FullScreenView::CoverMonitor() {
  const RECT area = MonitorToCover();
  SetWindowPos(hwnd_, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT CALLBACK FullScreenView::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    auto* self = static_cast<FullScreenView*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<FullScreenView*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  return self->HandleMessage(message, wparam, lparam);
}

LRESULT FullScreenView::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole view itself
    case WM_PAINT:
      return OnPaint();
    case WM_KEYDOWN:
      return OnKeyDown(wparam, lparam);
    case WM_MOUSEWHEEL:
      return OnMouseWheel(wparam);
    case kTakeActivationMessage:
      return OnTakeActivation();
    case WM_LBUTTONDBLCLK:
      return OnClose();
    case WM_CLOSE:
      return OnClose();
    case WM_DPICHANGED:
    case WM_DISPLAYCHANGE:
      return OnMonitorChanged();
    case WM_NCDESTROY:
      return OnNcDestroy(wparam, lparam);
    default:
      return DefWindowProcA(hwnd_, message, wparam, lparam);
  }
}

LRESULT FullScreenView::OnMonitorChanged() {
  RECT before;
  GetClientRect(hwnd_, &before);
  CoverMonitor();  // the monitor's pixels, whatever the system suggests
  RECT after;
  GetClientRect(hwnd_, &after);
  // Another size: the picture on show and those either side are made for
  // it, as when the view opened.
  if (!EqualRect(&before, &after)) owner_.SetViewer(hwnd_);
  return 0;
}

LRESULT FullScreenView::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd_, &paint);
  RECT client;
  GetClientRect(hwnd_, &client);
  PictureLook look;
  look.fit = PictureFit::Whole;
  const PushEntry* entry = owner_.ShownEntry();
  if (entry != nullptr && IsPlaceholder(*entry)) {
    // No picture found: its stand-in's name, in the window's colours.
    look.background = GetSysColor(COLOR_BTNFACE);
    look.backgroundBrush = GetSysColorBrush(COLOR_BTNFACE);
    look.text = entry->name.c_str();
    look.textColour = GetSysColor(COLOR_BTNTEXT);
    look.font = reinterpret_cast<HFONT>(SendMessageA(owner_.hwnd(), WM_GETFONT, 0, 0));
  } else {
    look.background = RGB(0, 0, 0);
    look.backgroundBrush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  }
  resized_.shown = owner_.ShownPictureSerial();
  PaintPicture(dc, client, owner_.ShownPicture(), look, &resized_);
  PaintStory(dc, client);
  EndPaint(hwnd_, &paint);
  return 0;
}

LRESULT FullScreenView::OnKeyDown(WPARAM key, LPARAM lparam) {
  // The steps, deleting and the other commands of keys, as the window's
  // table has them for the view.
  if (owner_.RunViewKey(key, lparam)) return 0;
  if (KeyIsDown(VK_SHIFT) || KeyIsDown(VK_CONTROL) || KeyIsDown(VK_MENU)) {
    return DefWindowProcA(hwnd_, WM_KEYDOWN, key, lparam);
  }
  switch (key) {
    case VK_ESCAPE:
      // Held past the repeat delay, Esc has closed the view on its first
      // press; a repeat reaching a view opened since closes nothing.
      if ((lparam & ViewOwner::kKeyWasDown) != 0) return 0;
      return OnClose();
    case 'I':
      return OnStoryKey(lparam);
    default:
      return DefWindowProcA(hwnd_, WM_KEYDOWN, key, lparam);
  }
}

void FullScreenView::PaintStory(HDC dc, const RECT& client) {
  const PushEntry* entry = owner_.ShownEntry();
  if (!storyShown_ || entry == nullptr || !entry->story) return;
  const DecodedPicture* shown = owner_.ShownPicture();
  const RECT picture = shown != nullptr ? PlacePicture(shown->width, shown->height, client.right,
                                                       client.bottom, PictureFit::Whole)
                                        : RECT{0, 0, 0, 0};
  PaintStoryCaption(dc, PlaceStoryCaption(client, picture, WindowDpi(hwnd_)), *entry->story);
}

LRESULT FullScreenView::OnStoryKey(LPARAM lparam) {
  if ((lparam & 0x40000000) != 0) return 0;  // held down: one press is one change
  storyShown_ = !storyShown_;
  // Where it cannot be kept, the choice still holds while the program runs.
  WriteShowStory(storyShown_, nullptr);
  InvalidateRect(hwnd_, nullptr, FALSE);
  return 0;
}

LRESULT FullScreenView::OnMouseWheel(WPARAM wparam) {
  // Each notch (WHEEL_DELTA) is a step: away from the user, older pictures;
  // towards the user, newer ones. A finer wheel adds up to notches.
  wheel_ += GET_WHEEL_DELTA_WPARAM(wparam);
  while (wheel_ >= WHEEL_DELTA) {
    wheel_ -= WHEEL_DELTA;
    owner_.ShowOlder();
  }
  while (wheel_ <= -WHEEL_DELTA) {
    wheel_ += WHEEL_DELTA;
    owner_.ShowNewer();
  }
  return 0;
}

LRESULT FullScreenView::OnClose() {
  Close();
  return 0;
}

LRESULT FullScreenView::OnNcDestroy(WPARAM wparam, LPARAM lparam) {
  owner_.SetViewer(nullptr);
  resized_.image.reset();
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
  LRESULT result = DefWindowProcA(hwnd_, WM_NCDESTROY, wparam, lparam);
  hwnd_ = nullptr;
  return result;
}
