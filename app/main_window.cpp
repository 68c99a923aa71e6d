#include "app/main_window.h"

#include <commctrl.h>

#include "app/collection_home.h"
#include "app/commands.h"
#include "app/program.h"
#include "catalog/collection_seam.h"
#include "catalog/keep_pictures.h"
#include "resources/resource_ids.h"
#include "services/picture.h"
#include "services/story.h"

namespace {

bool RegisterMainWindowClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXA windowClass = {};
  if (GetClassInfoExA(instance, MainWindow::kClassName, &windowClass)) return true;
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = MainWindow::kClassName;
  return RegisterClassExA(&windowClass) != 0;
}

// The same face as font, made for fontDpi, at dpi instead.
UniqueFont MakeFontForDpi(HFONT font, int fontDpi, int dpi) {
  LOGFONTA face = {};
  if (GetObjectA(font, sizeof face, &face) != sizeof face) return UniqueFont();
  face.lfHeight = MulDiv(face.lfHeight, dpi, fontDpi);
  face.lfWidth = MulDiv(face.lfWidth, dpi, fontDpi);
  return UniqueFont(CreateFontIndirectA(&face));
}

// GetSystemMetricsForDpi where the system has it (Windows 10 1607 and
// later), else the system's figure.
int SystemMetricForDpi(int index, int dpi) {
  using Function = int(WINAPI*)(int, UINT);
  static const auto forDpi = reinterpret_cast<Function>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "GetSystemMetricsForDpi")));
  if (forDpi != nullptr) return forDpi(index, static_cast<UINT>(dpi));
  return GetSystemMetrics(index);
}

// The icon file's bytes as the program's resources hold them; empty when the
// module carries none.
Bytes WindowIconFile() {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(IDR_WINDOW_ICON), MAKEINTRESOURCEA(10));
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD size = SizeofResource(module, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  return {static_cast<const std::uint8_t*>(data), size};
}

}  // namespace

MainWindow::MainWindow(const SettingsPlatform& settings)
    : settings_(settings), pickFolder_(PickFolder), home_(std::make_unique<CollectionHome>()) {
  home_->platform = MakeWin32CollectionPlatform();
  home_->collection = std::make_unique<Collection>(*home_->platform);
}

MainWindow::~MainWindow() {
  home_->collection->StopJoining();
  // The icons and the scaled font go after the window that uses them.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  // A keep under way stops before its next picture: the process does not
  // live on unseen for the rest of it, and the next start keeps the others.
  home_->collection.reset();
}

void MainWindow::set_collection_platform(std::unique_ptr<CollectionPlatform> platform) {
  home_->collection.reset();
  home_->platform = std::move(platform);
  home_->collection = std::make_unique<Collection>(*home_->platform);
  if (hwnd_ != nullptr) TellCollection();
}

void MainWindow::TellCollection() {
  HWND window = hwnd_;
  Collection::Notices notices;
  notices.kept = [window] { PostMessageA(window, kPicturesKeptMessage, 0, 0); };
  notices.measured = [window] { PostMessageA(window, kKeptMeasuredMessage, 0, 0); };
  notices.written = [window] { PostMessageA(window, kUnwantedWrittenMessage, 0, 0); };
  home_->collection->set_notices(std::move(notices));
}

bool MainWindow::Create(HINSTANCE instance) {
  if (!RegisterMainWindowClass(instance, WindowProc)) return false;
  // Placed for the system's DPI; the window learns its own once it exists.
  dpi_ = SystemDpi();
  WindowLayout layout = LayoutForDpi(dpi_);
  int x = (GetSystemMetrics(SM_CXSCREEN) - layout.outerWidth) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - layout.outerHeight) / 2;
  HWND created = CreateWindowExA(0, kClassName, kCaption, kStyle, x, y, layout.outerWidth,
                                 layout.outerHeight, nullptr, nullptr, instance, this);
  if (created == nullptr) return false;
  TellCollection();

  dpi_ = WindowDpi(hwnd_);
  layout = LayoutForDpi(dpi_);
  RECT outer;
  GetWindowRect(hwnd_, &outer);
  if (outer.right - outer.left != layout.outerWidth ||
      outer.bottom - outer.top != layout.outerHeight) {
    SetWindowPos(hwnd_, nullptr, outer.left, outer.top, layout.outerWidth, layout.outerHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  favourites_ = FavouritesFromBytes(ReadFavourites(settings_));
  AddSystemMenuCommands();
  通用对话框1.SetOwner(hwnd_);
  font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (!CreateControls()) {
    // A window that never came up ends no message loop: a quit posted now
    // would close the fatal report that follows before the user can read it.
    quitOnDestroy_ = false;
    DestroyWindow(hwnd_);
    return false;
  }
  LayOut();
  OnWindowCreated();
  return true;
}

void MainWindow::Show() {
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  SetFocus(FocusOrder(0));
}

bool MainWindow::CreateControls() {
  const WindowLayout layout = LayoutForDpi(dpi_);
  const ControlPlace* b = layout.buttons;
  const ControlPlace& p = layout.pictureBox;
  // Creation order is also the z-order, the first on top: each new child goes
  // to the bottom of its siblings.
  bool created =
      按钮5.Create(hwnd_, kButton5Id, "保存图片", b[4].x, b[4].y, b[4].width, b[4].height, font_) &&
      按钮4.Create(hwnd_, kButton4Id, "设置桌面壁纸", b[3].x, b[3].y, b[3].width, b[3].height,
                   font_) &&
      按钮3.Create(hwnd_, kButton3Id, "取下一次推送", b[2].x, b[2].y, b[2].width, b[2].height,
                   font_) &&
      状态条1.Create(hwnd_, kStatusBarId, font_, layout.statusBar, layout.statusPartEdges) &&
      按钮2.Create(hwnd_, kButton2Id, "取上一次推送", b[1].x, b[1].y, b[1].width, b[1].height,
                   font_) &&
      图片框1.Create(hwnd_, kPictureBoxId, p.x, p.y, p.width, p.height) &&
      按钮1.Create(hwnd_, kButton1Id, "取最近推送", b[0].x, b[0].y, b[0].width, b[0].height, font_);
  if (!created) return false;
  for (HWND control : {按钮5.hwnd(), 按钮4.hwnd(), 按钮3.hwnd(), 状态条1.hwnd(), 按钮2.hwnd(),
                       图片框1.hwnd(), 按钮1.hwnd()}) {
    ShowWindow(control, SW_SHOWNA);
  }
  return true;
}

void MainWindow::LayOut() {
  const WindowLayout layout = LayoutForDpi(dpi_);
  // The controls still hold the font in use: it is deleted on the way out,
  // once each has the new one.
  UniqueFont previousFont = std::move(scaledFont_);
  SetIcons();
  SetFont();
  auto place = [](HWND control, const ControlPlace& at) {
    SetWindowPos(control, nullptr, at.x, at.y, at.width, at.height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  };
  const PushButton* buttons[] = {&按钮1, &按钮2, &按钮3, &按钮4, &按钮5};
  for (int i = 0; i < 5; ++i) {
    place(buttons[i]->hwnd(), layout.buttons[i]);
    SendMessageA(buttons[i]->hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  storyTip_.SetFont(font_, dpi_);
  place(图片框1.hwnd(), layout.pictureBox);
  // The bar's height follows its font: it docks again once it has the new one.
  状态条1.SetLayout(font_, layout.statusPartEdges);
  RECT client;
  GetClientRect(hwnd_, &client);
  SendMessageA(状态条1.hwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void MainWindow::SetFont() {
  // DEFAULT_GUI_FONT is made for the system's DPI (96 at 100 %): it is the
  // font itself there, and the same face scaled for a window at another DPI.
  HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const int stockDpi = SystemDpi();
  UniqueFont scaled = dpi_ == stockDpi ? UniqueFont() : MakeFontForDpi(stock, stockDpi, dpi_);
  font_ = scaled ? scaled.get() : stock;
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  scaledFont_ = std::move(scaled);
}

void MainWindow::SetIcons() {
  UniqueIcon big, small;
  if (dpi_ == kBaseDpi) {
    // At 100 % the icon file's own rule picks the image: the first entry of
    // 32 (large) or 16 pixels (small) with 16 colours or more, else the last
    // entry, the 16-pixel image.
    const Bytes file = WindowIconFile();
    big = UniqueIcon(MakeIconFromFile(file, 32));
    small = UniqueIcon(MakeIconFromFile(file, 16));
  } else {
    // The sizes the system draws the caption and Alt+Tab icons at for this
    // DPI, each made from the nearest image of the same file.
    HINSTANCE instance = GetModuleHandleA(nullptr);
    auto load = [&](int size) {
      return UniqueIcon(static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_VERANDEL),
                                                      IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    };
    big = load(SystemMetricForDpi(SM_CXICON, dpi_));
    small = load(SystemMetricForDpi(SM_CXSMICON, dpi_));
  }
  if (big) SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  if (small) SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  // The window has let go of the old icons once it holds the new ones.
  if (big) bigIcon_ = std::move(big);
  if (small) smallIcon_ = std::move(small);
}

void MainWindow::AddSystemMenuCommands() {
  HMENU menu = GetSystemMenu(hwnd_, FALSE);
  if (menu == nullptr) return;
  rememberedFolder_ = ReadKeepFolder(settings_);
  includeKept_ = ReadIncludeKept(settings_);
  keepAtStart_ = ReadKeepAtStart(settings_);
  AppendCommandItems(menu);
  UpdateCommands();
}

void MainWindow::UpdateCommands() { UpdateCommandItems(GetSystemMenu(hwnd_, FALSE), *this); }

bool MainWindow::PictureOnShow() const {
  return g_current != nullptr && !IsPlaceholder(*g_current);
}

bool MainWindow::PicturesLeftOut() const {
  return g_catalog != nullptr && !g_catalog->unwanted().empty();
}

bool MainWindow::ShownStoryHasLink() const {
  return g_current != nullptr && g_current->story && !OpenableLink(g_current->story->link).empty();
}

bool MainWindow::with_desktop_pictures() const {
  return g_catalog != nullptr && g_catalog->with_desktop_pictures();
}

bool MainWindow::RunViewKey(WPARAM key, LPARAM lparam) {
  return RunCommandKey(*this, static_cast<UINT>(key), lparam, kInViewKeys);
}

HWND MainWindow::FocusOrder(int index) const {
  switch (index) {
    case 0:
      return 按钮1.hwnd();
    case 1:
      return 按钮2.hwnd();
    case 2:
      return 按钮3.hwnd();
    case 3:
      return 按钮4.hwnd();
    case 4:
      return 按钮5.hwnd();
    default:
      return nullptr;
  }
}

void MainWindow::MoveFocus(int step) {
  HWND focus = GetFocus();
  int current = -1;
  for (int i = 0; i < kFocusCount; ++i) {
    if (FocusOrder(i) == focus) current = i;
  }
  if (current < 0) current = step > 0 ? kFocusCount - 1 : 0;
  // Only visible, enabled controls take the focus; all five are, but a
  // control switched off would be passed over.
  for (int tries = 0; tries < kFocusCount; ++tries) {
    current = (current + step + kFocusCount) % kFocusCount;
    HWND candidate = FocusOrder(current);
    if (IsWindowVisible(candidate) && IsWindowEnabled(candidate)) {
      SetFocus(candidate);
      return;
    }
  }
}

bool MainWindow::IsOwnWindow(HWND hwnd) const {
  return hwnd_ != nullptr && hwnd != nullptr && (hwnd == hwnd_ || IsChild(hwnd_, hwnd));
}

bool MainWindow::PreTranslateMessage(const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  if (画廊.TakeKey(message)) return true;
  if (!IsOwnWindow(message.hwnd)) return false;
  // While the view is open it takes the keys, even where the window has the
  // focus for a moment (a click on it, on another monitor): Esc then closes
  // the view, never the program behind it.
  if (全屏视图.IsOpen()) {
    全屏视图.TakeKey(message);
    return true;
  }
  if (message.message == WM_KEYDOWN &&
      RunCommandKey(*this, static_cast<UINT>(message.wParam), message.lParam, kInWindowKeys)) {
    return true;
  }
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  if (control || alt) return false;
  switch (message.wParam) {
    case VK_TAB:
      MoveFocus(shift ? -1 : 1);
      return true;
    case VK_ESCAPE:
      if (shift) return false;
      // A repeat (bit 30: the key was down already) is Esc held past the
      // repeat delay: it closed what it was pressed for, and no more.
      if ((message.lParam & kKeyWasDown) != 0) return true;
      SendMessageA(hwnd_, WM_CLOSE, 0, 0);
      return true;
    case VK_RETURN:
    case VK_F1:
      return !shift;  // nothing: no default button, no help file
    default:
      return false;
  }
}

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    auto* self = static_cast<MainWindow*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  return self->HandleMessage(message, wparam, lparam);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      return OnCommand(wparam, lparam);
    case WM_SYSCOMMAND:
      return OnSysCommand(wparam, lparam);
    case WM_SETFOCUS:
      return OnSetFocus();
    case WM_ACTIVATE:
      return OnActivate(wparam, lparam);
    case WM_SIZE:
      return OnSize(wparam, lparam);
    case WM_DPICHANGED:
      return OnDpiChanged(wparam, lparam);
    case WM_EXITSIZEMOVE:
    case WM_DISPLAYCHANGE:
      return OnMonitorMaybeChanged();
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wparam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_DESTROY:
      return OnDestroy();
    case WM_NCDESTROY:
      return OnNcDestroy(wparam, lparam);
    case kStoriesReadMessage:
      return OnStoriesRead(wparam);
    case WM_TIMER:
      return OnTimer(wparam);
    case kPicturesKeptMessage:
      return OnPicturesKept();
    case kKeptMeasuredMessage:
      return OnKeptMeasured();
    case kUnwantedWrittenMessage:
      return OnUnwantedWritten();
    default:
      return DefWindowProcA(hwnd_, message, wparam, lparam);
  }
}

LRESULT MainWindow::OnCommand(WPARAM wparam, LPARAM lparam) {
  if (LOWORD(wparam) == kPictureBoxId && HIWORD(wparam) == STN_DBLCLK && lparam != 0) {
    OnFullScreenChosen();
    return 0;
  }
  if (LOWORD(wparam) == kPictureBoxId && HIWORD(wparam) == PictureBox::kShowAreaChanged &&
      lparam != 0) {
    // The pictures either side are made ready again for the new area, once
    // the picture on show is painted in it.
    neighbours_.Retain({});
    if (hwnd_ != nullptr) SetTimer(hwnd_, kNeighboursTimer, USER_TIMER_MINIMUM, nullptr);
    return 0;
  }
  if (HIWORD(wparam) != BN_CLICKED || lparam == 0) return 0;
  switch (LOWORD(wparam)) {
    case kButton1Id:
      OnLatestClicked();
      break;
    case kButton2Id:
      OnPreviousClicked();
      break;
    case kButton3Id:
      OnNextClicked();
      break;
    case kButton4Id:
      OnSetWallpaperClicked();
      break;
    case kButton5Id:
      OnSavePictureClicked();
      break;
    default:
      break;
  }
  return 0;
}

LRESULT MainWindow::OnSysCommand(WPARAM wparam, LPARAM lparam) {
  const Command* command = CommandOfMenuId(static_cast<UINT>(wparam));
  if (command == nullptr) return DefWindowProcA(hwnd_, WM_SYSCOMMAND, wparam, lparam);
  command->run(*this);
  return 0;
}

LRESULT MainWindow::OnSetFocus() {
  // The window passes the focus on: back to the control that had it when the
  // window was last deactivated, else to the first tab stop.
  HWND target = lastFocus_;
  if (target == nullptr || !IsWindow(target) || !IsWindowVisible(target) ||
      !IsWindowEnabled(target)) {
    target = FocusOrder(0);
  }
  if (target != nullptr) SetFocus(target);
  return 0;
}

LRESULT MainWindow::OnActivate(WPARAM wparam, LPARAM lparam) {
  if (LOWORD(wparam) == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(hwnd_, focus)) lastFocus_ = focus;
    return 0;
  }
  // Activated while the view is open: the view takes the activation back.
  if (全屏视图.IsOpen()) 全屏视图.TakeActivation();
  return DefWindowProcA(hwnd_, WM_ACTIVATE, wparam, lparam);
}

LRESULT MainWindow::OnSize(WPARAM wparam, LPARAM lparam) {
  // The status bar docks itself at the bottom when told of the new size.
  if (状态条1.hwnd() != nullptr) SendMessageA(状态条1.hwnd(), WM_SIZE, wparam, lparam);
  return 0;
}

LRESULT MainWindow::OnDpiChanged(WPARAM wparam, LPARAM lparam) {
  // Moved to a display of another scale: the system suggests where the window
  // goes; the size is the layout's at the new DPI. The picture, the texts and
  // the focus stay as they are.
  const auto* suggested = reinterpret_cast<const RECT*>(lparam);
  dpi_ = LOWORD(wparam) != 0 ? LOWORD(wparam) : kBaseDpi;
  const WindowLayout layout = LayoutForDpi(dpi_);
  SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, layout.outerWidth,
               layout.outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  LayOut();
  return 0;
}

LRESULT MainWindow::OnDestroy() {
  // What was measured of the kept pictures is kept for the next start.
  if (g_catalog) home_->collection->FinishJoining(*g_catalog);
  if (quitOnDestroy_) PostQuitMessage(0);
  return 0;
}

LRESULT MainWindow::OnNcDestroy(WPARAM wparam, LPARAM lparam) {
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
  LRESULT result = DefWindowProcA(hwnd_, WM_NCDESTROY, wparam, lparam);
  hwnd_ = nullptr;
  return result;
}
