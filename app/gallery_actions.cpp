// What the gallery's tiles do: shown in the window or the view, made the
// wallpaper, kept, copied, deleted, marked as favourites, each through the window's own command.
#include "app/clipboard.h"
#include "app/gallery_window.h"
#include "app/main_window.h"
#include "app/program.h"
#include "services/wallpaper.h"

void GalleryWindow::ShowChosen(bool fullScreen) {
  const Row* row = RowAt(FocusedItem());
  const std::vector<Text> selected = SelectedPaths();
  if (row == nullptr && !selected.empty()) {
    for (std::size_t i = 0; i < shown_.size() && row == nullptr; ++i) {
      if (rows_[static_cast<std::size_t>(shown_[i])].path == selected.front())
        row = &rows_[static_cast<std::size_t>(shown_[i])];
    }
  }
  if (row == nullptr) return;
  // The gallery stays open behind the window, or the view.
  if (!owner_.ShowPicture(row->path)) return;
  if (fullScreen) {
    owner_.OnFullScreenChosen();
  } else {
    SetForegroundWindow(owner_.hwnd());
  }
}

void GalleryWindow::SetWallpaperChosen() {
  const std::vector<Text> selected = SelectedPaths();
  if (selected.size() != 1) return;
  // Set as the button sets it: the picture's size decides how it covers the
  // display.
  for (std::int32_t position = 1; position <= g_catalog->Count(); ++position) {
    const PushEntry entry = g_catalog->EntryAt(position);
    if (entry.path != selected.front()) continue;
    SetDesktopWallpaper(entry.path, entry.width, entry.height);
    return;
  }
}

void GalleryWindow::SaveChosen() {
  const std::vector<Text> selected = SelectedPaths();
  if (!selected.empty()) owner_.KeepPicturesChosen(selected, hwnd_);
}

void GalleryWindow::CopyChosen() { CopyPicturesToClipboard(hwnd_, SelectedPaths()); }

void GalleryWindow::DeleteChosen() {
  const std::vector<Text> selected = SelectedPaths();
  if (!selected.empty()) owner_.DeletePictures(selected, hwnd_);
}

void GalleryWindow::FavouriteChosen() { owner_.ToggleFavourites(SelectedPaths(), hwnd_); }
