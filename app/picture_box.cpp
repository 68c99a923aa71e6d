/*
 * Shows one picture in a child window. The stored bytes either start a GIF animation or are
 * decoded for the current show area, unless a prepared picture arrives already decoded. A timer
 * steps the animation on the window's thread. Every change to what is on show goes through
 * Invalidate, which bumps ShownSerial and repaints both the box and any viewer. ClearPicture must
 * run before bytes_ is replaced, because the animation reads from those bytes.
 */
#include "app/picture_box.h"

#include "app/picture_paint.h"
#include "services/picture/format.h"

namespace {

// The box's only timer id; OnTimer ignores any other.
constexpr UINT_PTR kAnimationTimer = 1;

// Returns true when the class already exists, so a second box reuses the first registration.
bool RegisterPictureBoxClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXA windowClass = {};
  if (GetClassInfoExA(instance, PictureBox::kClassName, &windowClass)) return true;
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;  // a double-click opens the picture full screen
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.lpszClassName = PictureBox::kClassName;
  return RegisterClassExA(&windowClass) != 0;
}

}  // namespace

// DestroyWindow runs OnDestroy, which kills the timer and nulls hwnd_; ClearPicture then only
// frees the decoded picture and the animation.
PictureBox::~PictureBox() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  ClearPicture();
  if (backgroundBrush_ != nullptr) DeleteObject(backgroundBrush_);
}

// Passing `this` as the create parameter lets WindowProc bind the object at WM_NCCREATE. Without
// WS_VISIBLE the box starts hidden.
bool PictureBox::Create(HWND parent, int id, int x, int y, int width, int height) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!RegisterPictureBoxClass(instance, WindowProc)) return false;
  HWND created = CreateWindowExA(0, kClassName, "", WS_CHILD | WS_BORDER | WS_CLIPSIBLINGS, x, y,
                                 width, height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
  return created != nullptr;
}

// Leaves bytes_, hash_ and decodedFor_ as they are; callers set or reset them.
void PictureBox::ClearPicture() {
  if (hwnd_ != nullptr) KillTimer(hwnd_, kAnimationTimer);
  animation_.reset();
  frame_ = DecodedPicture();
  framesShown_ = 0;
  FreeDecodedPicture(decoded_);
  decoded_ = nullptr;
}

void PictureBox::SetPicture(const ByteBuffer& bytes) { SetPicture(bytes.Copy()); }

void PictureBox::SetPicture(ByteBuffer&& bytes) {
  ClearPicture();  // the animation reads the stored bytes: stop it before they go
  bytes_ = std::move(bytes);
  // New bytes have no hash yet; a stale one would look up another picture's stories.
  hash_.reset();
  if (!StartAnimation()) DecodeForShowing();
  Invalidate();
}

// A decoded picture is adopted together with its area, so TooSmallFor and GiveUpShown compare
// against the area it was made for.
void PictureBox::SetPrepared(PreparedPicture&& prepared) {
  ClearPicture();
  bytes_ = std::move(prepared.bytes);
  hash_ = prepared.hash;
  if (prepared.decoded) {
    decoded_ = prepared.decoded.release();
    decodedFor_ = prepared.area;
  } else if (!StartAnimation()) {
    DecodeForShowing();
  }
  Invalidate();
}

// decodedFor_ is the viewer's area while a viewer exists, so a picture decoded for full screen is
// not replaced when the box resizes.
void PictureBox::DecodeForShowing() {
  FreeDecodedPicture(decoded_);
  decodedFor_ = CurrentShowArea();
  ++decodes_;
  decoded_ = DecodePictureToShow(bytes_.data(), bytes_.size(), decodedFor_);
}

// Ownership of decoded_ moves into the result. It is nulled before ClearPicture so it is not freed
// there, and hash_ is reset only after it has been copied.
std::optional<PreparedPicture> PictureBox::GiveUpShown(const ShowArea& area) {
  // A GIF is played from its bytes, as one made ready is.
  if (animation_ || decoded_ == nullptr || !(decodedFor_ == area) ||
      DetectPictureFormat(bytes_.bytes()) == PictureFormat::Gif) {
    return std::nullopt;
  }
  PreparedPicture given;
  given.bytes = std::move(bytes_);
  given.area = area;
  given.hash = hash_;
  given.decoded.reset(decoded_);
  decoded_ = nullptr;
  hash_.reset();
  ClearPicture();
  return given;
}

ShowArea PictureBox::AreaOfViewer(HWND viewer) {
  RECT client = {0, 0, 0, 0};
  GetClientRect(viewer, &client);
  // True marks the area as fitted whole, unlike the box's own stretched area.
  return {client.right, client.bottom, true};
}

ShowArea PictureBox::CurrentShowArea() const {
  if (viewer_ != nullptr) return AreaOfViewer(viewer_);
  RECT client = {0, 0, 0, 0};
  if (hwnd_ != nullptr) GetClientRect(hwnd_, &client);
  return {client.right, client.bottom, false};
}

void PictureBox::Invalidate() {
  ++shownSerial_;
  if (hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, FALSE);
  if (viewer_ != nullptr) InvalidateRect(viewer_, nullptr, FALSE);
}

// Removing the viewer repaints the box, which skipped painting while covered. The parent is
// notified on every call, even when the same viewer is set again.
void PictureBox::SetViewer(HWND viewer) {
  const bool gone = viewer_ != nullptr && viewer == nullptr;
  viewer_ = viewer;
  if (gone && hwnd_ != nullptr) InvalidateRect(hwnd_, nullptr, FALSE);
  if (hwnd_ != nullptr && GetParent(hwnd_) != nullptr) {
    SendMessageA(GetParent(hwnd_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), kShowAreaChanged),
                 reinterpret_cast<LPARAM>(hwnd_));
  }
  // One decoded for the viewer stays as it is for the box.
  if (viewer_ != nullptr) DecodeAgainWhereTooSmall();
}

// Example: a 4000x3000 picture decoded at 1000x750, placed at 1600x1200 → too small. A picture
// decoded at its full width is never too small, however large the area.
bool PictureBox::TooSmallFor(const ShowArea& area) const {
  if (decoded_ == nullptr || decoded_->icon != nullptr) return false;
  const PictureSize full{decoded_->width, decoded_->height};
  const PictureSize placed = PlacedSize(full, area);
  return decoded_->image.width < full.width &&
         (decoded_->image.width < placed.width || decoded_->image.height < placed.height);
}

void PictureBox::DecodeAgainWhereTooSmall() {
  if (!TooSmallFor(CurrentShowArea())) return;
  DecodeForShowing();
  Invalidate();
}

// The box counts as covered only when the visible viewer's rectangle contains all of it, so the
// intersection equals the box.
bool PictureBox::CoveredByViewer() const {
  if (viewer_ == nullptr || !IsWindowVisible(viewer_)) return false;
  RECT box, viewer, both;
  GetWindowRect(hwnd_, &box);
  GetWindowRect(viewer_, &viewer);
  return IntersectRect(&both, &box, &viewer) && EqualRect(&both, &box);
}

ByteBuffer PictureBox::GetPicture() const { return bytes_.Copy(); }

// A false return sends the caller to DecodeForShowing, also when the canvas cannot be allocated.
bool PictureBox::StartAnimation() {
  if (DetectPictureFormat(bytes_.bytes()) != PictureFormat::Gif) return false;
  animation_ = GifAnimation::Open(bytes_.bytes());
  // A single image is a still picture, drawn like any other.
  if (!animation_ || animation_->FrameCount() < 2) {
    animation_.reset();
    return false;
  }
  std::optional<Image> canvas = AllocateImage(animation_->width(), animation_->height());
  if (!canvas) {
    animation_.reset();
    return false;
  }
  // The composed frame carries transparency: drawn with the rule that puts
  // transparent pixels over the background colour.
  frame_.format = PictureFormat::Png;
  frame_.width = canvas->width;
  frame_.height = canvas->height;
  frame_.image = std::move(*canvas);
  ShowNextFrame();
  return true;
}

void PictureBox::ShowNextFrame() {
  // ShowNext returns the index of the frame it composed; that frame's delay times the next step.
  std::size_t shown = animation_->ShowNext(frame_.image);
  ++framesShown_;
  // Without a window there is no timer, so the animation stays on its first frame.
  if (hwnd_ == nullptr) return;
  Invalidate();
  if (animation_->Finished()) {
    KillTimer(hwnd_, kAnimationTimer);
  } else {
    SetTimer(hwnd_, kAnimationTimer, animation_->Frame(shown).delayMs, nullptr);
  }
}

// Messages before WM_NCCREATE, and after OnDestroy clears the pointer, go to DefWindowProcA.
LRESULT CALLBACK PictureBox::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    auto* self = static_cast<PictureBox*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<PictureBox*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  return self->HandleMessage(message, wparam, lparam);
}

LRESULT PictureBox::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate();
    case WM_ERASEBKGND:
      return 1;  // the paint fills the whole box itself
    case WM_PAINT:
      return OnPaint();
    case WM_TIMER:
      return OnTimer(wparam);
    case WM_SIZE:
      // Made larger (a higher DPI): a picture decoded smaller than it is now
      // shown is decoded again.
      if (viewer_ == nullptr) DecodeAgainWhereTooSmall();
      return 0;
    case WM_LBUTTONDBLCLK:
      return OnDoubleClick();
    case WM_DESTROY:
      return OnDestroy();
    default:
      return DefWindowProcA(hwnd_, message, wparam, lparam);
  }
}

// The brush is made once, from the colour read when the window is created.
LRESULT PictureBox::OnCreate() {
  background_ = GetSysColor(COLOR_BTNFACE);
  if (backgroundBrush_ == nullptr) backgroundBrush_ = CreateSolidBrush(background_);
  return 0;
}

LRESULT PictureBox::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd_, &paint);
  // BeginPaint and EndPaint still pair up, so the update region is validated.
  if (CoveredByViewer()) {  // drawn once the viewer is gone
    EndPaint(hwnd_, &paint);
    return 0;
  }
  RECT client;
  GetClientRect(hwnd_, &client);
  PictureLook look;
  look.fit = PictureFit::Stretch;
  look.background = background_;
  look.backgroundBrush = backgroundBrush_;
  // No ResizedPicture is passed, so the display stretches the picture.
  PaintPicture(dc, client, Shown(), look);
  EndPaint(hwnd_, &paint);
  return 0;
}

LRESULT PictureBox::OnTimer(WPARAM id) {
  if (id == kAnimationTimer && animation_) ShowNextFrame();
  return 0;
}

LRESULT PictureBox::OnDoubleClick() {
  HWND parent = GetParent(hwnd_);
  const int id = GetDlgCtrlID(hwnd_);
  if (parent != nullptr) {
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, STN_DBLCLK), reinterpret_cast<LPARAM>(hwnd_));
  }
  return 0;
}

LRESULT PictureBox::OnDestroy() {
  KillTimer(hwnd_, kAnimationTimer);
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  return 0;
}
