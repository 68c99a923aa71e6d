/*
 * Shows the catalogue's pictures as tiles in an owner-data list view, under a search box and a
 * favourites-only check box, with a count in the status bar. Open creates the window (OnCreate
 * makes the controls, the font and the image list), places it, opens the thumbnail store, fills
 * the rows, starts the thumbnail workers and starts a thread that prunes the store. Workers make
 * thumbnails, and a single hasher learns hashes for stories. Each pushes its result into a locked
 * queue and posts one message, and the window thread drains that queue into a bounded image list,
 * or into the rows' texts. rows_ holds every picture and shown_ holds the indexes of those the
 * search lets through; list items are positions in shown_. OnClose and OnNcDestroy stop the
 * threads before any state they touch is cleared.
 */
#include "app/gallery_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "app/favourite_story.h"
#include "app/file_drag.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/window_layout.h"
#include "catalog/favourites.h"
#include "catalog/gallery_search.h"
#include "catalog/keep_pictures.h"
#include "catalog/scan_platform.h"
#include "catalog/thumbnail.h"
#include "services/files.h"
#include "services/settings.h"
#include "services/story_sources.h"
#include "services/text_convert.h"

namespace {

// The gallery's sizes at 96 DPI.
constexpr int kMargin = 6;
constexpr int kSearchHeight = 23;
// Between the search box and the check box, and the check box's own box and
// the gap before its text.
constexpr int kCheckGap = 12;
constexpr int kCheckBox = 20;
// The box each thumbnail is fitted in. Scaled turns it into pixels, so at a dpi of one and a half
// kBaseDpi it is 240 by 150.
constexpr int kBoxWidth = 160;
constexpr int kBoxHeight = 100;
constexpr int kTileGapX = 24;
constexpr int kTileTextHeight = 44;
// Used only where no remembered place is on a monitor, and then cut down to the monitor's work
// area in Place.
constexpr int kDefaultWidth = 900;
constexpr int kDefaultHeight = 640;

// The two slots the image list begins with.
constexpr int kWaitingSlot = 0;
// Slots 0 and 1 are added first, in this order, by MakeImages, and Hold's search for a slot to
// reuse starts at 2, so neither placeholder is ever replaced.
constexpr int kCannotShowSlot = 1;

// A class already registered counts as success, so a gallery opened again after closing reuses it.
bool RegisterGalleryClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXA windowClass = {};
  if (GetClassInfoExA(instance, GalleryWindow::kClassName, &windowClass)) return true;
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = GalleryWindow::kClassName;
  return RegisterClassExA(&windowClass) != 0;
}

// MulDiv rounds to the nearest whole pixel; for example 6 at twice kBaseDpi gives 12.
int Scaled(int value, int dpi) { return MulDiv(value, dpi, kBaseDpi); }

// A top-down 32-bit section of the box's size, its bits for the caller to
// fill; nullptr where it cannot be made.
HBITMAP MakeSection(std::int32_t width, std::int32_t height, std::uint8_t** bits) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the section top-down, so row y starts at byte y * width * 4 with no
  // padding, since 32-bit rows are always DWORD-aligned.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* memory = nullptr;
  // On failure memory stays nullptr, so *bits is nullptr too; callers test the bitmap, not the
  // bits.
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
  *bits = static_cast<std::uint8_t*>(memory);
  return bitmap;
}

// A placeholder tile: a light box, with a text where there is one, drawn
// opaque (GDI leaves the alpha bytes clear).
HBITMAP MakePlaceholder(std::int32_t width, std::int32_t height, const char* text, HFONT font) {
  std::uint8_t* bits = nullptr;
  HBITMAP bitmap = MakeSection(width, height, &bits);
  if (bitmap == nullptr) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT box = {0, 0, width, height};
  FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
  if (text != nullptr) {
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextA(dc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }
  // GDI may batch its drawing, and the flush finishes it before the bytes are written directly
  // below.
  GdiFlush();
  SelectObject(dc, old);
  DeleteDC(dc);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Byte 3 of each four-byte pixel is its alpha; for a 160 by 100 box that is 16000 bytes set.
  for (std::size_t i = 0; i < count; ++i) bits[i * 4 + 3] = 255;
  return bitmap;
}

// The thumbnail in the middle of a box of its own, the rest clear;
// premultiplied, as the image list draws it.
HBITMAP MakeTile(const Image& image, std::int32_t width, std::int32_t height) {
  std::uint8_t* bits = nullptr;
  HBITMAP bitmap = MakeSection(width, height, &bits);
  if (bitmap == nullptr) return nullptr;
  // The whole box is cleared first, so the margins around a smaller thumbnail stay fully
  // transparent.
  std::memset(bits, 0, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // A thumbnail larger than the box is cut to its top-left part. One of 160 by 90 in a 160 by 100
  // box sits at left 0, top 5.
  const std::int32_t w = std::min(image.width, width);
  const std::int32_t h = std::min(image.height, height);
  const std::int32_t left = (width - w) / 2;
  const std::int32_t top = (height - h) / 2;
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* from = image.Row(y);
    std::uint8_t* to = bits + (static_cast<std::size_t>(top + y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(left)) *
                                  4;
    for (std::int32_t x = 0; x < w; ++x, from += 4, to += 4) {
      const unsigned alpha = from[3];
      // Each colour is scaled by alpha; a channel of 200 at alpha 128 becomes 200 * 128 / 255,
      // which is 100.
      for (int c = 0; c < 3; ++c) to[c] = static_cast<std::uint8_t>(from[c] * alpha / 255u);
      to[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return bitmap;
}

// What a file's thumbnail and hash are kept under: its path, size and
// last-write time (the box is the caller's); nothing where the file is not
// there.
std::optional<ThumbnailKey> FileKey(const Text& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A file that is gone gives nothing, so MakeThumbnail posts an entry without an image, which
  // Hold records as cannot show, and LearnHash gives up.
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  ThumbnailKey key;
  key.path = path;
  // The two 32-bit halves are joined, so a file rewritten with another size or write time gets
  // another key, and its old thumbnail and hash are not found.
  key.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  key.writeTime = (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                  data.ftLastWriteTime.dwLowDateTime;
  return key;
}

}  // namespace

// The workers and the hasher go first, so no thread is left running code that uses this object.
// The pruner is joined because destroying a joinable std::thread ends the program.
GalleryWindow::~GalleryWindow() {
  workers_.reset();
  hasher_.reset();
  if (pruner_.joinable()) pruner_.join();
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

bool GalleryWindow::Open() {
  // A gallery already open is restored if minimised and brought forward, with the focus in the
  // search box.
  if (hwnd_ != nullptr) {
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    SetForegroundWindow(hwnd_);
    SetFocus(search_);
    return true;
  }
  HWND owner = owner_.hwnd();
  // The gallery is created owned by the window, so it cannot open without one.
  if (owner == nullptr) return false;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!RegisterGalleryClass(instance, WindowProc)) return false;
  // Owned by the window: above it, no taskbar button of its own, closed with
  // it.
  if (CreateWindowExA(0, kClassName, kCaption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                      CW_USEDEFAULT, kDefaultWidth, kDefaultHeight, owner, nullptr, instance,
                      this) == nullptr) {
    return false;
  }
  // OnCreate clears list_ when any control could not be made, yet lets creation succeed; the
  // half-made window is destroyed here.
  if (list_ == nullptr) {
    DestroyWindow(hwnd_);
    return false;
  }
  // Placing can change the DPI and remake the image list, which resets the workers. While the
  // window is hidden MakeImages does not restart them, so StartWorkers below is what starts them.
  Place();
  // The store may be missing; every use below checks it, and thumbnails are then made from the
  // files every time.
  store_ = OpenThumbnailStore();
  Fill();
  StartWorkers();
  if (store_) {
    // Those of pictures the window no longer shows are dropped, on a thread
    // and a connection of their own: the workers read meanwhile.
    std::vector<Text> paths;
    for (const Row& row : rows_) paths.push_back(row.path);
    try {
      // The thread owns its own copy of the paths, so later changes to rows_ do not reach it. It
      // opens a second store rather than sharing store_ with the workers.
      pruner_ = std::thread([paths = std::move(paths)] {
        if (const std::unique_ptr<ThumbnailStore> store = OpenThumbnailStore())
          store->KeepOnly(paths);
      });
    } catch (const std::system_error&) {
      // No thread: they are dropped at the next opening.
    }
  }
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  SetFocus(search_);
  // Selected after Fill, so the picture on show is found among the tiles, unless the search leaves
  // it out.
  if (g_current != nullptr) SelectPath(g_current->path);
  UpdateWindow(hwnd_);
  return true;
}

void GalleryWindow::Close() {
  // Sent rather than destroyed directly, so closing from code also goes through OnClose and saves
  // the place.
  if (hwnd_ != nullptr) SendMessageA(hwnd_, WM_CLOSE, 0, 0);
}

void GalleryWindow::Place() {
  // At the place remembered, where some monitor still shows it; else at the
  // default size in the middle of the window's monitor.
  dpi_ = WindowDpi(hwnd_);
  RECT place = {};
  const std::optional<WindowPlace> remembered = ReadGalleryPlace();
  if (remembered)
    place = {remembered->left, remembered->top, remembered->right, remembered->bottom};
  // MONITOR_DEFAULTTONULL gives nullptr when the remembered rectangle touches no monitor, for
  // example one since unplugged.
  if (!remembered || MonitorFromRect(&place, MONITOR_DEFAULTTONULL) == nullptr) {
    HMONITOR monitor = MonitorFromWindow(owner_.hwnd(), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    // The primary screen stands in where the window's monitor cannot be asked.
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (monitor != nullptr && GetMonitorInfoA(monitor, &info)) work = info.rcWork;
    // Cut to the work area: 900 at one and a half kBaseDpi is 1350, and on a work area 1280 wide
    // it becomes 1280, with the left edge at work.left.
    const int width = std::min(Scaled(kDefaultWidth, dpi_), int{work.right - work.left});
    const int height = std::min(Scaled(kDefaultHeight, dpi_), int{work.bottom - work.top});
    place.left = work.left + (work.right - work.left - width) / 2;
    place.top = work.top + (work.bottom - work.top - height) / 2;
    place.right = place.left + width;
    place.bottom = place.top + height;
  }
  SetWindowPos(hwnd_, nullptr, place.left, place.top, place.right - place.left,
               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // The move may put the window on a monitor of another DPI than the one read before it, so the
  // font and the tile sizes follow it.
  const int dpi = WindowDpi(hwnd_);
  if (dpi != dpi_) {
    dpi_ = dpi;
    SetFont();
    MakeImages();
  }
  LayOut();
}

LRESULT CALLBACK GalleryWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE is the first message that carries the object pointer; it is stored in
  // GWLP_USERDATA for every later message.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    auto* self = static_cast<GalleryWindow*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<GalleryWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Messages before WM_NCCREATE, and after OnNcDestroy clears the pointer, get the default
  // handling.
  if (self == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  return self->HandleMessage(message, wparam, lparam);
}

LRESULT GalleryWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate();
    case WM_SIZE:
      return OnSize();
    case WM_DPICHANGED:
      return OnDpiChanged(wparam, lparam);
    case WM_COMMAND:
      return OnCommand(wparam, lparam);
    case WM_NOTIFY:
      return OnNotify(lparam);
    case WM_CONTEXTMENU:
      return OnContextMenu(wparam, lparam);
    case WM_SETFOCUS:
      // Activating the gallery, or clicking its frame, always leaves the focus in the search box.
      SetFocus(search_);
      return 0;
    case kThumbnailsMessage:
      return OnThumbnails();
    case kWantMessage:
      return OnWant();
    case kHashesMessage:
      return OnHashes();
    case WM_TIMER:
      // Other timers are passed to the default handling.
      if (wparam == kSearchAgainTimer) return OnSearchAgain();
      return DefWindowProcA(hwnd_, message, wparam, lparam);
    case WM_CLOSE:
      return OnClose();
    case WM_NCDESTROY:
      return OnNcDestroy(wparam, lparam);
    default:
      return DefWindowProcA(hwnd_, message, wparam, lparam);
  }
}

LRESULT GalleryWindow::OnCreate() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  dpi_ = WindowDpi(hwnd_);
  search_ = CreateWindowExA(
      WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0,
      hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSearchId)), instance, nullptr);
  list_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_ICON | LVS_OWNERDATA |
                              LVS_SHOWSELALWAYS | LVS_AUTOARRANGE,
                          0, 0, 0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)),
                          instance, nullptr);
  favouritesOnly_ = CreateWindowExA(
      0, "BUTTON", kFavouritesOnlyText, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0,
      0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFavouritesOnlyId)), instance,
      nullptr);
  status_ = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0,
                            0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusId)),
                            instance, nullptr);
  // A nullptr list_ tells Open that creation failed. Returning 0 still lets CreateWindowExA
  // finish, so Open can destroy the window itself.
  if (search_ == nullptr || list_ == nullptr || status_ == nullptr || favouritesOnly_ == nullptr) {
    list_ = nullptr;
    return 0;
  }
  // The cue banner takes a wide string; the temporary made by WideFromText lives until
  // SendMessageW returns.
  SendMessageW(search_, EM_SETCUEBANNER, TRUE,
               reinterpret_cast<LPARAM>(WideFromText(kCueBanner).c_str()));
  // Double buffering keeps tiles redrawn one by one from flickering.
  SendMessageA(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER, LVS_EX_DOUBLEBUFFER);
  SetFont();
  MakeImages();
  return 0;
}

void GalleryWindow::SetFont() {
  HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  UniqueFont scaled;
  const int stockDpi = SystemDpi();
  // The stock font is sized for the system DPI and is scaled only when the window's DPI differs;
  // an lfHeight of -12 becomes -18 at one and a half times the system DPI.
  if (dpi_ != stockDpi) {
    LOGFONTA face = {};
    if (GetObjectA(stock, sizeof face, &face) == sizeof face) {
      face.lfHeight = MulDiv(face.lfHeight, dpi_, stockDpi);
      face.lfWidth = MulDiv(face.lfWidth, dpi_, stockDpi);
      scaled = UniqueFont(CreateFontIndirectA(&face));
    }
  }
  // The previous scaled font is released only when scaledFont_ is replaced below, after every
  // control has been given the new one.
  font_ = scaled ? scaled.get() : stock;
  for (HWND control : {search_, favouritesOnly_, list_, status_})
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  scaledFont_ = std::move(scaled);
}

void GalleryWindow::MakeImages() {
  // A box of another size: the thumbnails held are made again for it.
  workers_.reset();
  boxWidth_ = Scaled(kBoxWidth, dpi_);
  boxHeight_ = Scaled(kBoxHeight, dpi_);
  // The image list starts with room for the held thumbnails plus the two placeholders, and grows
  // by 16.
  HIMAGELIST images = ImageList_Create(boxWidth_, boxHeight_, ILC_COLOR32, kHeldThumbnails + 2, 16);
  // Where no image list can be made, the old one and its slots stay in use.
  if (images == nullptr) return;
  // The first placeholder has no text and becomes the waiting slot; the second becomes the
  // cannot-show slot.
  for (const char* text : {static_cast<const char*>(nullptr), "无法显示"}) {
    HBITMAP placeholder = MakePlaceholder(boxWidth_, boxHeight_, text, font_);
    ImageList_Add(images, placeholder, nullptr);
    DeleteObject(placeholder);
  }
  // The list destroys no image list of LVSIL_NORMAL it was given: the old
  // one goes once the list holds the new.
  SendMessageA(list_, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  if (images_ != nullptr) ImageList_Destroy(images_);
  images_ = images;
  // slotPath_ and slotUsed_ are indexed by image-list slot and slotOf_ maps a path to its slot.
  // The two placeholder slots have an empty path and use 0.
  slotOf_.clear();
  slotPath_.assign(2, Text());
  slotUsed_.assign(2, 0);
  // Each tile's cell is the box plus a gap across and a text band below; at kBaseDpi that is 184
  // by 144.
  SendMessageA(
      list_, LVM_SETICONSPACING, 0,
      MAKELPARAM(boxWidth_ + Scaled(kTileGapX, dpi_), boxHeight_ + Scaled(kTileTextHeight, dpi_)));
  // Only a visible gallery restarts its workers here; Open starts them itself after filling.
  if (hwnd_ != nullptr && IsWindowVisible(hwnd_)) StartWorkers();
}

void GalleryWindow::LayOut() {
  RECT client;
  GetClientRect(hwnd_, &client);
  // A WM_SIZE makes the status bar fit itself along the bottom, and its height is read after that.
  SendMessageA(status_, WM_SIZE, 0, 0);
  RECT bar;
  GetWindowRect(status_, &bar);
  const int barHeight = bar.bottom - bar.top;
  const int margin = Scaled(kMargin, dpi_);
  const int searchHeight = Scaled(kSearchHeight, dpi_);
  // The check box as wide as its text in the font of the DPI, at the right
  // of the search box, which takes the rest.
  int checkWidth = Scaled(kCheckBox, dpi_);
  if (HDC dc = GetDC(favouritesOnly_)) {
    HGDIOBJ old = SelectObject(dc, font_);
    SIZE text = {};
    if (GetTextExtentPoint32A(dc, kFavouritesOnlyText,
                              static_cast<int>(std::strlen(kFavouritesOnlyText)), &text))
      checkWidth += text.cx;
    SelectObject(dc, old);
    ReleaseDC(favouritesOnly_, dc);
  }
  // With a client 900 wide, a margin of 6 and a check box 100 wide, the check box starts at 794
  // and the search box is 776 wide. In a narrow window the check box stays at the margin and the
  // search box shrinks to nothing.
  const int checkLeft = std::max(margin, int{client.right} - margin - checkWidth);
  const int width = std::max(0, checkLeft - Scaled(kCheckGap, dpi_) - margin);
  SetWindowPos(search_, nullptr, margin, margin, width, searchHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(favouritesOnly_, nullptr, checkLeft, margin, checkWidth, searchHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The list takes the full width, from below the search row down to the status bar.
  const int listTop = margin + searchHeight + margin;
  SetWindowPos(list_, nullptr, 0, listTop, client.right,
               std::max(0, int{client.bottom} - barHeight - listTop),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT GalleryWindow::OnSize() {
  // WM_SIZE can arrive before the controls exist, or after they failed to be made.
  if (list_ != nullptr) LayOut();
  return 0;
}

LRESULT GalleryWindow::OnDpiChanged(WPARAM wparam, LPARAM lparam) {
  const auto* suggested = reinterpret_cast<const RECT*>(lparam);
  // The low word of wparam is the new DPI; 0 is taken as kBaseDpi. lparam points to the rectangle
  // Windows suggests for that DPI.
  dpi_ = LOWORD(wparam) != 0 ? LOWORD(wparam) : kBaseDpi;
  SetFont();
  MakeImages();
  SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
               suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  LayOut();
  // The cell spacing has changed, so the whole list is erased and painted again.
  InvalidateRect(list_, nullptr, TRUE);
  return 0;
}

void GalleryWindow::Fill() {
  rows_.clear();
  rowOf_.clear();
  // Without a catalogue the gallery is empty.
  if (g_catalog == nullptr) return;
  const StoryBook* book = owner_.stories();
  const bool wantHashes = book != nullptr && book->knowsHashes();
  std::vector<Text> toHash;
  // Newest first, as the window's 取上一次推送 goes from its newest.
  for (std::int32_t position = g_catalog->Count(); position >= 1; --position) {
    const PushEntry entry = g_catalog->EntryAt(position);
    if (IsPlaceholder(entry)) continue;
    std::shared_ptr<const PictureStory> story = entry.story;
    // The picture on show's story as Windows tells it: its star is the
    // tile's own.
    if (!story && g_current != nullptr && g_current->path == entry.path)
      story = owner_.plain_story();
    if (!story && book != nullptr) {
      // By its hash too, where the hasher has learnt it; else it is asked for.
      const auto hash = hashes_.find(entry.path);
      story = StoryOf(*book, entry.path,
                      hash != hashes_.end() ? std::optional<PictureHash>(hash->second)
                                            : std::optional<PictureHash>());
      // A path is hashed only when the book can tell by hash and its hash is not yet known; one
      // whose hash is known but finds no story is not asked for again.
      if (!story && wantHashes && hash == hashes_.end()) toHash.push_back(entry.path);
    }
    Row row;
    row.path = entry.path;
    row.date = entry.date;
    row.size = entry.size;
    Tell(row, story.get());
    // rowOf_ maps a path to its index in rows_; where a path comes twice, emplace keeps the first
    // index.
    rowOf_.emplace(row.path, static_cast<std::int32_t>(rows_.size()));
    rows_.push_back(std::move(row));
  }
  // Favourites come before the search, which needs them for the check box, and hashing comes last,
  // so its results find the rows in place.
  FindFavourites();
  ApplySearch();
  StartHashing(toHash);
}

void GalleryWindow::Tell(Row& row, const PictureStory* story) {
  Text title, description, credit;
  // The texts are turned from UTF-8 into the shown text for searching, while the title stays UTF-8
  // in row.title for SetTileText.
  if (story != nullptr) {
    title = ShownTextFromWide(WideFromUtf8(story->title));
    description = ShownTextFromWide(WideFromUtf8(story->description));
    credit = ShownTextFromWide(WideFromUtf8(story->credit));
  }
  row.title = story != nullptr ? story->title : std::string();
  row.searchText = GallerySearchText(row.date, title, description, credit);
  SetTileText(row);
}

void GalleryWindow::SetTileText(Row& row) {
  // The star as the view and the tooltip write it: before the title, or
  // before the date where there is none.
  if (!row.favourite) {
    // FavouriteTitle takes the UTF-8 title, so both branches convert only at the end.
    row.tile = GalleryTileText(row.date, ShownTextFromWide(WideFromUtf8(row.title)));
    return;
  }
  const Text starred = ShownTextFromWide(WideFromUtf8(FavouriteTitle(row.title, row.date)));
  // Without a title the starred text stands alone as the tile; otherwise it takes the title's
  // place beside the date.
  row.tile = row.title.empty() ? starred : GalleryTileText(row.date, starred);
}

void GalleryWindow::FindFavourites() {
  // Known by their bytes: only files of a favourite's size are read, each
  // once while the gallery is open.
  const std::vector<FavouritePicture>& favourites = owner_.favourites();
  std::vector<PushEntry> entries;
  entries.reserve(rows_.size());
  for (const Row& row : rows_) {
    // Only the path, name and size are filled in; they are all that is set for FavouritePositions
    // to compare.
    PushEntry entry;
    entry.path = entry.name = row.path;
    entry.size = row.size;
    entries.push_back(std::move(entry));
  }
  std::vector<bool> favourite(rows_.size(), false);
  for (const std::int32_t position : FavouritePositions(
           entries, favourites, [&](std::int32_t at) -> std::optional<std::uint64_t> {
             // Positions handed to the callback start at 1.
             const PushEntry& entry = entries[static_cast<std::size_t>(at - 1)];
             const auto known = fingerprints_.find(entry.path);
             // A fingerprint already read is reused only while the file's size is unchanged; after
             // a size change the file is read again.
             if (known != fingerprints_.end() && known->second.first == entry.size)
               return known->second.second;
             const std::optional<std::uint64_t> fingerprint =
                 Win32ScanPlatform().Fingerprint(entry.path);
             // A failed read is not remembered, so the file is tried again the next time.
             if (fingerprint) fingerprints_[entry.path] = {entry.size, *fingerprint};
             return fingerprint;
           })) {
    favourite[static_cast<std::size_t>(position - 1)] = true;
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Row& row = rows_[i];
    row.favourite = favourite[i];
    // Every tile's text is made again, since a star may have come or gone.
    SetTileText(row);
  }
}

void GalleryWindow::FavouritesChanged() {
  if (hwnd_ == nullptr) return;
  FindFavourites();
  // With favourites-only checked, the set of tiles changes, so the search runs again and the
  // selection is put back by path; otherwise only the texts change and a repaint is enough.
  if (Button_GetCheck(favouritesOnly_) == BST_CHECKED) {
    const std::vector<Text> selected = SelectedPaths();
    ApplySearch();
    for (const Text& path : selected) SelectPath(path);
  } else {
    InvalidateRect(list_, nullptr, FALSE);
  }
}

void GalleryWindow::CatalogChanged() {
  if (hwnd_ == nullptr) return;
  // The selection is kept by path, since the indexes change when the rows are filled again.
  const std::vector<Text> selected = SelectedPaths();
  Fill();
  for (const Text& path : selected) SelectPath(path);
}

void GalleryWindow::ApplySearch() {
  char text[512] = {};
  // Search text beyond 511 bytes is cut off.
  GetWindowTextA(search_, text, sizeof text);
  const std::vector<Text> words = GallerySearchWords(text);
  const bool favouritesOnly = Button_GetCheck(favouritesOnly_) == BST_CHECKED;
  // searching_ chooses the status text and decides whether OnHashes runs the search again.
  searching_ = !words.empty() || favouritesOnly;
  shown_.clear();
  shown_.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // shown_ gets rows_ indexes in rising order, which OnHashes relies on when it looks a row up
    // with lower_bound.
    if ((!favouritesOnly || rows_[i].favourite) && GalleryMatches(rows_[i].searchText, words))
      shown_.push_back(static_cast<std::int32_t>(i));
  }
  // The selection was of the tiles before: none is kept across a search.
  ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  // Kept where it was, then taken back to the first tile: the list need
  // not work out a scroll of its own first.
  ListView_SetItemCountEx(list_, static_cast<int>(shown_.size()), LVSICF_NOSCROLL);
  if (!shown_.empty()) ListView_EnsureVisible(list_, 0, FALSE);
  InvalidateRect(list_, nullptr, TRUE);
  ShowCount();
}

void GalleryWindow::ShowCount() {
  const Text all = IntToText(static_cast<std::int32_t>(rows_.size()));
  // With 10 rows and 3 found while searching, this reads 找到 3 张，共 10 张.
  const Text text = searching_ ? "找到 " + IntToText(static_cast<std::int32_t>(shown_.size())) +
                                     " 张，共 " + all + " 张"
                               : "共 " + all + " 张";
  SendMessageA(status_, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

const GalleryWindow::Row* GalleryWindow::RowAt(std::int32_t item) const {
  // The list's item numbers are positions in shown_; -1, for no focus, or a stale item past the
  // end gives nullptr.
  if (item < 0 || static_cast<std::size_t>(item) >= shown_.size()) return nullptr;
  return &rows_[static_cast<std::size_t>(shown_[static_cast<std::size_t>(item)])];
}

bool GalleryWindow::TileReady(std::int32_t item) const {
  const Row* row = RowAt(item);
  // Ready means the thumbnail is in a slot, or the picture is known not to show.
  return row != nullptr && (slotOf_.count(row->path) != 0 || cannotShow_.count(row->path) != 0);
}

std::int32_t GalleryWindow::FocusedItem() const {
  // -1 when no tile has the focus.
  return static_cast<std::int32_t>(ListView_GetNextItem(list_, -1, LVNI_FOCUSED));
}

std::vector<Text> GalleryWindow::SelectedPaths() const {
  std::vector<Text> paths;
  // Nothing is selected before the controls exist or after they are gone.
  if (list_ == nullptr) return paths;
  for (int item = ListView_GetNextItem(list_, -1, LVNI_SELECTED); item >= 0;
       item = ListView_GetNextItem(list_, item, LVNI_SELECTED)) {
    if (const Row* row = RowAt(item)) paths.push_back(row->path);
  }
  return paths;
}

// Only tiles the search shows are found; a path filtered out selects nothing.
void GalleryWindow::SelectPath(const Text& path) {
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    if (rows_[static_cast<std::size_t>(shown_[i])].path != path) continue;
    const int item = static_cast<int>(i);
    ListView_SetItemState(list_, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list_, item, FALSE);
    return;
  }
}

LRESULT GalleryWindow::OnCommand(WPARAM wparam, LPARAM lparam) {
  if (LOWORD(wparam) == kSearchId && HIWORD(wparam) == EN_CHANGE &&
      reinterpret_cast<HWND>(lparam) == search_) {
    ApplySearch();
    return 0;
  }
  if (LOWORD(wparam) == kFavouritesOnlyId && HIWORD(wparam) == BN_CLICKED &&
      reinterpret_cast<HWND>(lparam) == favouritesOnly_) {
    ApplySearch();
    return 0;
  }
  // Notifications from other controls are ignored here; menu commands arrive with an lparam of 0.
  if (lparam != 0) return 0;
  switch (LOWORD(wparam)) {
    case kViewItem:
      ShowChosen(false);
      break;
    case kFullScreenItem:
      ShowChosen(true);
      break;
    case kWallpaperItem:
      SetWallpaperChosen();
      break;
    case kSaveItem:
      SaveChosen();
      break;
    case kCopyItem:
      CopyChosen();
      break;
    case kDeleteItem:
      DeleteChosen();
      break;
    case kFavouriteItem:
      FavouriteChosen();
      break;
    default:
      break;
  }
  return 0;
}

LRESULT GalleryWindow::OnNotify(LPARAM lparam) {
  const auto* header = reinterpret_cast<const NMHDR*>(lparam);
  if (header->hwndFrom != list_) return 0;
  switch (header->code) {
    // Owner data: the list keeps no texts or images, and asks for those of each item it paints.
    case LVN_GETDISPINFOA: {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(lparam);
      const Row* row = RowAt(info->item.iItem);
      if (row == nullptr) return 0;
      if ((info->item.mask & LVIF_TEXT) != 0 && info->item.pszText != nullptr &&
          info->item.cchTextMax > 0) {
        // One character is kept for the terminating null.
        const std::size_t room = static_cast<std::size_t>(info->item.cchTextMax) - 1;
        std::size_t length = std::min(row->tile.size(), room);
        // Never half a double-byte character at the cut.
        if (length < row->tile.size()) {
          // The walk starts from the first byte, since in code page 936 a trailing byte can look
          // like a lead byte. For "A" followed by two double-byte characters and a room of 4, the
          // cut falls at 3, after the first of them.
          std::size_t i = 0;
          while (i < length) {
            const std::size_t step = IsLeadByte936(static_cast<std::uint8_t>(row->tile[i])) ? 2 : 1;
            if (i + step > length) break;
            i += step;
          }
          length = i;
        }
        std::memcpy(info->item.pszText, row->tile.data(), length);
        info->item.pszText[length] = '\0';
      }
      // ImageOf may also queue a thumbnail request for the item.
      if ((info->item.mask & LVIF_IMAGE) != 0) info->item.iImage = ImageOf(info->item.iItem);
      return 0;
    }
    case NM_DBLCLK: {
      const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(lparam);
      // A double-click on empty space gives an iItem of -1 and does nothing.
      if (activate->iItem >= 0) ShowChosen(false);
      return 0;
    }
    case LVN_BEGINDRAG:
    case LVN_BEGINRDRAG:
      // Dragging with either button carries the selected files out.
      DragFilesOut(SelectedPaths());
      return 0;
    default:
      return 0;
  }
}

LRESULT GalleryWindow::OnContextMenu(WPARAM wparam, LPARAM lparam) {
  if (reinterpret_cast<HWND>(wparam) != list_)
    return DefWindowProcA(hwnd_, WM_CONTEXTMENU, wparam, lparam);
  POINT at = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  // Coordinates of -1, -1 mean the menu was asked for from the keyboard.
  if (at.x == -1 && at.y == -1) {
    // From the keyboard: at the focused tile.
    RECT tile = {};
    const int item = FocusedItem();
    if (item < 0 || !ListView_GetItemRect(list_, item, &tile, LVIR_ICON))
      GetClientRect(list_, &tile);
    at = {tile.left + (tile.right - tile.left) / 2, tile.top + (tile.bottom - tile.top) / 2};
    ClientToScreen(list_, &at);
  }
  const std::size_t selected = SelectedPaths().size();
  // There is no menu without a selection, so every command acts on at least one path.
  if (selected == 0) return 0;
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return 0;
  // Viewing, full-screen and wallpaper act on one picture and are greyed when several are chosen.
  const UINT one = selected == 1 ? UINT{MF_ENABLED} : UINT{MF_GRAYED};
  AppendMenuA(menu, MF_STRING | one, kViewItem, "查看\tEnter");
  AppendMenuA(menu, MF_STRING | one, kFullScreenItem, "全屏查看\tSpace");
  AppendMenuA(menu, MF_STRING | one, kWallpaperItem, "设置桌面壁纸");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, kSaveItem, "保存所选图片…");
  AppendMenuA(menu, MF_STRING, kCopyItem, "复制\tCtrl+C");
  AppendMenuA(menu, MF_STRING, kDeleteItem, "删除\tDelete");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  // Checked as 收藏此图片 is: where every tile chosen is a favourite, it
  // unmarks them.
  bool allFavourites = true;
  for (int item = ListView_GetNextItem(list_, -1, LVNI_SELECTED); item >= 0 && allFavourites;
       item = ListView_GetNextItem(list_, item, LVNI_SELECTED)) {
    // The loop stops at the first chosen tile that is not a favourite.
    if (const Row* row = RowAt(item)) allFavourites = row->favourite;
  }
  AppendMenuA(menu, MF_STRING | (allFavourites ? UINT{MF_CHECKED} : UINT{MF_UNCHECKED}),
              kFavouriteItem, "收藏\tCtrl+D");
  SetMenuDefaultItem(menu, kViewItem, FALSE);
  // The chosen item comes back as a WM_COMMAND with an lparam of 0, which OnCommand dispatches.
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr);
  DestroyMenu(menu);
  return 0;
}

bool GalleryWindow::TakeKey(const MSG& message) {
  // True means the key was handled here; false lets it go its usual way.
  if (hwnd_ == nullptr || message.message != WM_KEYDOWN) return false;
  if (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd)) return false;
  const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  // Bit 30 is set when the key was already down, so an auto-repeated key does not act again.
  const bool repeat = (message.lParam & (LPARAM{1} << 30)) != 0;
  const bool inList = message.hwnd == list_;
  // Keys held with Alt are left to the system, for example Alt+F4.
  if (alt) return false;
  if (control && !shift) {
    switch (message.wParam) {
      case 'F':
        SetFocus(search_);
        SendMessageA(search_, EM_SETSEL, 0, -1);
        return true;
      case 'A':
        if (!inList) return false;  // the search box's own
        ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED);
        return true;
      case 'C':
        // In the search box, Ctrl+C copies its text as usual.
        if (!inList) return false;
        CopyChosen();
        return true;
      case 'D':
        // Held down, it marks or unmarks once.
        if (!repeat) FavouriteChosen();
        return true;
      default:
        return false;
    }
  }
  // Shift combinations pass through, so Shift with the arrows still extends the list's selection.
  if (control || shift) return false;
  switch (message.wParam) {
    case VK_ESCAPE: {
      if (repeat) return true;
      // A search in force is cleared first; then Esc closes.
      if (GetWindowTextLengthA(search_) > 0) {
        SetWindowTextA(search_, "");
        return true;
      }
      Close();
      return true;
    }
    case VK_TAB: {
      // The search box, the check box, the tiles, and round again.
      HWND focus = GetFocus();
      SetFocus(focus == search_ ? favouritesOnly_ : focus == favouritesOnly_ ? list_ : search_);
      return true;
    }
    case VK_RETURN:
      if (repeat) return true;
      if (inList) ShowChosen(false);
      if (!inList && !shown_.empty()) {
        // From the search box: to the tiles found.
        SetFocus(list_);
        // Where no tile has the focus, the first is focused and selected, so Enter and Space have
        // one to act on.
        if (FocusedItem() < 0)
          ListView_SetItemState(list_, 0, LVIS_SELECTED | LVIS_FOCUSED,
                                LVIS_SELECTED | LVIS_FOCUSED);
      }
      return true;
    case VK_DOWN:
      // In the list, Down is left to the list's own movement.
      if (inList || shown_.empty()) return false;
      SetFocus(list_);
      if (FocusedItem() < 0)
        ListView_SetItemState(list_, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      return true;
    case VK_SPACE:
      if (!inList) return false;
      if (!repeat) ShowChosen(true);
      return true;
    case VK_DELETE:
      if (!inList) return false;
      if (!repeat) DeleteChosen();
      return true;
    default:
      return false;
  }
}

LRESULT GalleryWindow::OnClose() {
  // The threads stop before the window goes, so none posts to a window being destroyed.
  workers_.reset();
  hasher_.reset();
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (GetWindowPlacement(hwnd_, &placement)) {
    const RECT& r = placement.rcNormalPosition;
    // rcNormalPosition is the restored rectangle, so a gallery closed while maximised or minimised
    // reopens at its normal size.
    WriteGalleryPlace(WindowPlace{r.left, r.top, r.right, r.bottom}, nullptr);
  }
  HWND owner = owner_.hwnd();
  DestroyWindow(hwnd_);
  // The window is brought forward only when it still exists and shows.
  if (owner != nullptr && IsWindow(owner) && IsWindowVisible(owner)) SetForegroundWindow(owner);
  return 0;
}

LRESULT GalleryWindow::OnNcDestroy(WPARAM wparam, LPARAM lparam) {
  workers_.reset();
  hasher_.reset();
  KillTimer(hwnd_, kSearchAgainTimer);
  // The pruner is joined before the next Open can assign a new thread to it.
  if (pruner_.joinable()) pruner_.join();
  store_.reset();
  // Cleared first, so any message after this one gets the default handling.
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
  LRESULT result = DefWindowProcA(hwnd_, WM_NCDESTROY, wparam, lparam);
  // Children are destroyed before their parent's WM_NCDESTROY, so the list no longer uses the
  // image list when it is destroyed here.
  if (images_ != nullptr) ImageList_Destroy(images_);
  images_ = nullptr;
  hwnd_ = search_ = list_ = status_ = favouritesOnly_ = nullptr;
  rows_.clear();
  fingerprints_.clear();
  shown_.clear();
  slotOf_.clear();
  slotPath_.clear();
  slotUsed_.clear();
  cannotShow_.clear();
  asked_.clear();
  waitingAt_.clear();
  // A kWantMessage still queued for the destroyed window never arrives, so the flag would
  // otherwise block later requests.
  wantPosted_ = false;
  {
    std::lock_guard<std::mutex> hold(madeLock_);
    made_.clear();
  }
  // The hashes learnt stay for the next opening: it tells at once.
  rowOf_.clear();
  {
    std::lock_guard<std::mutex> hold(hashedLock_);
    hashed_.clear();
  }
  // Reset with the rest, so each opening counts the files it reads afresh.
  hashesRead_ = 0;
  searchAgainDue_ = false;
  scaledFont_.reset();
  return result;
}

// ---- Thumbnails ----------------------------------------------------------

void GalleryWindow::StartWorkers() {
  // Starting twice is harmless; the workers run until they are reset.
  if (workers_) return;
  // hardware_concurrency may report 0, and one worker is then used.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  workers_ = std::make_unique<ThumbnailWorkers>(
      cores,
      [this](const ThumbnailRequest& request, const CancelFlag& stop) {
        MakeThumbnail(request, stop);
      },
      [] { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); });
}

// On a worker: from the index where it holds the thumbnail for the file as
// it is, else from the file, then kept in the index.
void GalleryWindow::MakeThumbnail(const ThumbnailRequest& request, const CancelFlag& stop) {
  Made made;
  made.path = request.path;
  made.width = request.width;
  made.height = request.height;
  // The box size is part of the key, so each size is kept apart in the store.
  if (std::optional<ThumbnailKey> file = FileKey(request.path)) {
    ThumbnailKey& key = *file;
    key.width = request.width;
    key.height = request.height;
    if (store_) {
      if (const auto kept = store_->Find(key)) made.image = DecodeThumbnail(*kept);
    }
    // The stop flag is checked before the whole file is read, so a closed gallery or a changed DPI
    // does not pay for work no longer wanted.
    if (!made.image && !stop.load()) {
      const ByteBuffer bytes = ReadWholeFile(request.path);
      if (!bytes.empty()) made.image = ::MakeThumbnail(bytes.bytes(), key.width, key.height, &stop);
      if (made.image && store_ && !stop.load()) store_->Put(key, EncodeThumbnail(*made.image));
    }
  }
  // Work that was stopped posts nothing.
  if (stop.load()) return;
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(madeLock_);
    // Only the result that finds the queue empty posts a message; later ones wait in the same
    // queue until OnThumbnails swaps it out.
    post = made_.empty();
    made_.push_back(std::move(made));
  }
  if (post) PostMessageA(hwnd_, kThumbnailsMessage, 0, 0);
}

int GalleryWindow::ImageOf(std::int32_t item) {
  const Row* row = RowAt(item);
  if (row == nullptr) return kWaitingSlot;
  const auto held = slotOf_.find(row->path);
  if (held != slotOf_.end()) {
    // paints_ grows with each tile drawn from a slot; the smallest stamp marks the slot painted
    // longest ago.
    slotUsed_[static_cast<std::size_t>(held->second)] = ++paints_;
    return held->second;
  }
  if (cannotShow_.count(row->path) != 0) return kCannotShowSlot;
  // The items painted in one pass collect in asked_, and a single kWantMessage turns them into
  // requests.
  asked_.push_back(item);
  waitingAt_[row->path] = item;
  if (!wantPosted_) {
    // If posting fails, the flag stays false and the next painted tile tries again.
    wantPosted_ = PostMessageA(hwnd_, kWantMessage, 0, 0) != 0;
  }
  return kWaitingSlot;
}

LRESULT GalleryWindow::OnWant() {
  wantPosted_ = false;
  if (!workers_ || asked_.empty()) {
    asked_.clear();
    return 0;
  }
  // The tiles the list painted, in its order; then those just beyond, a
  // screen's worth after and before.
  std::sort(asked_.begin(), asked_.end());
  asked_.erase(std::unique(asked_.begin(), asked_.end()), asked_.end());
  const std::int32_t first = asked_.front();
  const std::int32_t last = asked_.back();
  // For items 20 to 31 the page is 12: requests go for 20 to 31, then 32 to 43, then 19 down to 8.
  // RowAt drops items past either end.
  const std::int32_t page = std::max<std::int32_t>(last - first + 1, 8);
  std::vector<std::int32_t> items = asked_;
  for (std::int32_t i = last + 1; i <= last + page; ++i) items.push_back(i);
  for (std::int32_t i = first - 1; i >= first - page; --i) items.push_back(i);
  asked_.clear();
  std::vector<ThumbnailRequest> requests;
  for (const std::int32_t item : items) {
    const Row* row = RowAt(item);
    if (row == nullptr || slotOf_.count(row->path) != 0 || cannotShow_.count(row->path) != 0)
      continue;
    requests.push_back({row->path, boxWidth_, boxHeight_});
  }
  workers_->Want(std::move(requests));
  return 0;
}

LRESULT GalleryWindow::OnThumbnails() {
  std::vector<Made> made;
  {
    std::lock_guard<std::mutex> hold(madeLock_);
    made.swap(made_);
  }
  for (const Made& one : made) {
    if (one.width != boxWidth_ || one.height != boxHeight_) continue;  // for a box gone
    // delivered_ counts the thumbnails taken in at the current size.
    ++delivered_;
    Hold(one);
    // Only the tile that waits for it is painted again, where it still
    // shows that picture: the rest of the list stays as it is.
    const auto waiting = waitingAt_.find(one.path);
    if (waiting == waitingAt_.end()) continue;
    const Row* row = RowAt(waiting->second);
    // After a search the item may show another picture, and it is then left as painted.
    if (row != nullptr && row->path == one.path)
      ListView_RedrawItems(list_, waiting->second, waiting->second);
    waitingAt_.erase(waiting);
  }
  return 0;
}

void GalleryWindow::Hold(const Made& made) {
  // A picture already in a slot keeps it.
  if (slotOf_.count(made.path) != 0) return;
  if (!made.image) {
    cannotShow_.insert(made.path);
    return;
  }
  HBITMAP tile = MakeTile(*made.image, boxWidth_, boxHeight_);
  if (tile == nullptr) return;
  int slot = -1;
  // Slots are added until the image list holds kHeldThumbnails plus the two placeholders.
  if (static_cast<int>(slotPath_.size()) < kHeldThumbnails + 2) {
    slot = ImageList_Add(images_, tile, nullptr);
    if (slot >= 0) {
      slotPath_.resize(static_cast<std::size_t>(slot) + 1);
      slotUsed_.resize(static_cast<std::size_t>(slot) + 1, 0);
    }
  } else {
    // The one painted longest ago makes room: it is made again if it comes
    // back into view.
    slot = 2;
    // The scan starts past the placeholders, at slot 2 as the first candidate.
    for (int i = 3; i < static_cast<int>(slotUsed_.size()); ++i) {
      if (slotUsed_[static_cast<std::size_t>(i)] < slotUsed_[static_cast<std::size_t>(slot)])
        slot = i;
    }
    // The picture that leaves is forgotten, so its next paint asks for it again.
    slotOf_.erase(slotPath_[static_cast<std::size_t>(slot)]);
    if (!ImageList_Replace(images_, slot, tile, nullptr)) slot = -1;
  }
  // The image list keeps its own copy, so the tile bitmap is deleted either way.
  DeleteObject(tile);
  if (slot < 0) return;
  slotPath_[static_cast<std::size_t>(slot)] = made.path;
  slotUsed_[static_cast<std::size_t>(slot)] = ++paints_;
  slotOf_[made.path] = slot;
}

// ---- Hashes, for the stories told by hash alone ---------------------------

void GalleryWindow::StartHashing(const std::vector<Text>& paths) {
  if (paths.empty()) return;
  if (!hasher_) {
    // A single worker reads the files for hashes, so the hasher takes no more than one core away
    // from the thumbnails.
    hasher_ = std::make_unique<ThumbnailWorkers>(
        1,
        [this](const ThumbnailRequest& request, const CancelFlag& stop) {
          LearnHash(request, stop);
        },
        [] { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); });
  }
  std::vector<ThumbnailRequest> requests;
  requests.reserve(paths.size());
  // The box size of 0 by 0 is unused; only the path matters to LearnHash.
  for (const Text& path : paths) requests.push_back({path, 0, 0});
  hasher_->Want(std::move(requests));
}

// On the hasher: from the index where it holds the hash of the file as it
// is, else from the file's bytes, then kept in the index.
void GalleryWindow::LearnHash(const ThumbnailRequest& request, const CancelFlag& stop) {
  const std::optional<ThumbnailKey> key = FileKey(request.path);
  if (!key || stop.load()) return;
  std::optional<PictureHash> hash;
  // A hash kept in the store for the file as it is saves reading the file.
  if (store_) hash = store_->FindHash(*key);
  if (!hash) {
    const ByteBuffer bytes = ReadWholeFile(request.path);
    ++hashesRead_;
    if (bytes.empty() || stop.load()) return;
    hash = HashPicture(bytes.bytes());
    if (!hash) return;
    if (store_) store_->PutHash(*key, *hash);
  }
  if (stop.load()) return;
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(hashedLock_);
    // As with thumbnails, only the first hash into an empty queue posts a message.
    post = hashed_.empty();
    hashed_.emplace_back(request.path, *hash);
  }
  if (post) PostMessageA(hwnd_, kHashesMessage, 0, 0);
}

LRESULT GalleryWindow::OnHashes() {
  std::vector<std::pair<Text, PictureHash>> hashed;
  {
    std::lock_guard<std::mutex> hold(hashedLock_);
    hashed.swap(hashed_);
  }
  const StoryBook* book = owner_.stories();
  bool told = false;
  for (const auto& [path, hash] : hashed) {
    // Hashes are kept even without a book, and across openings, so the next Fill finds stories at
    // once.
    hashes_[path] = hash;
    const auto row = rowOf_.find(path);
    // Paths no longer among the rows are skipped.
    if (book == nullptr || row == rowOf_.end()) continue;
    const std::int32_t i = row->second;
    const std::shared_ptr<const PictureStory> story =
        StoryOf(*book, path, std::optional<PictureHash>(hash));
    if (!story) continue;
    Tell(rows_[static_cast<std::size_t>(i)], story.get());
    told = true;
    // Its tile, where the list shows it (shown_ keeps the rows' order).
    const auto item = std::lower_bound(shown_.begin(), shown_.end(), i);
    if (item != shown_.end() && *item == i) {
      const int at = static_cast<int>(item - shown_.begin());
      ListView_RedrawItems(list_, at, at);
    }
  }
  // A search in force takes the new texts in, a few times a second at most.
  if (told && searching_ && !searchAgainDue_)
    searchAgainDue_ = SetTimer(hwnd_, kSearchAgainTimer, kSearchAgainMilliseconds, nullptr) != 0;
  return 0;
}

LRESULT GalleryWindow::OnSearchAgain() {
  // The timer is one-shot; it is set again by OnHashes when needed.
  KillTimer(hwnd_, kSearchAgainTimer);
  searchAgainDue_ = false;
  // The selection and the scroll stay as they were.
  const std::vector<Text> selected = SelectedPaths();
  POINT origin = {};
  ListView_GetOrigin(list_, &origin);
  ApplySearch();
  for (const Text& path : selected) SelectPath(path);
  POINT now = {};
  ListView_GetOrigin(list_, &now);
  // ApplySearch scrolls back to the first tile; the difference brings it back, so an origin of 300
  // and now 0 scrolls by 300.
  if (now.y != origin.y) ListView_Scroll(list_, 0, origin.y - now.y);
  return 0;
}
