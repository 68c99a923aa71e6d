/*
 * PickFolder tries the Explorer-style IFileOpenDialog in folder mode. It falls back to
 * SHBrowseForFolderW only when that dialog cannot be created; a cancel in the first dialog never
 * opens the second. Both dialogs pass their wide path through FromWidePath, which marks a path
 * Text cannot spell as Unspellable. ComPtr releases the dialog and shell items on every return
 * path.
 */
#include "app/folder_picker.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "services/text_convert.h"

namespace {

// A COM interface pointer released when it goes.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Copying is deleted so each pointer is released exactly once.
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  // Put does not release a pointer already held, so it is meant for an empty ComPtr.
  T** Put() { return &p_; }
  void** PutVoid() { return reinterpret_cast<void**>(&p_); }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// A path the picker gives; the text, or why it cannot be used.
PickedFolder FromWidePath(const std::wstring& path) {
  PickedFolder picked;
  // A path that converts is Chosen; otherwise the path is kept for display with its unspellable
  // characters shown as "?".
  if (std::optional<Text> text = TextFromWide(path)) {
    picked.kind = PickedFolder::Kind::Chosen;
    picked.folder = *text;
    return picked;
  }
  picked.kind = PickedFolder::Kind::Unspellable;
  picked.folder = ShownTextFromWide(path);
  return picked;
}

// The Explorer-style picker; nothing when the system has none.
std::optional<PickedFolder> PickWithItemDialog(HWND owner, const Text& title, const Text& initial) {
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, dialog.PutVoid())))
    return std::nullopt;
  FILEOPENDIALOGOPTIONS options = 0;
  // The dialog's existing options are kept. FOS_FORCEFILESYSTEM limits the choice to items with a
  // file-system path, which SIGDN_FILESYSPATH needs below.
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                     FOS_NOCHANGEDIR);
  dialog->SetTitle(WideFromText(title).c_str());
  if (!initial.empty()) {
    ComPtr<IShellItem> start;
    // If the initial path cannot be parsed, the dialog opens at its own default folder.
    if (SUCCEEDED(SHCreateItemFromParsingName(WideFromText(initial).c_str(), nullptr,
                                              IID_IShellItem, start.PutVoid())))
      dialog->SetFolder(start.get());
  }
  PickedFolder picked;
  // This returns Cancelled, not nullopt, so PickFolder does not try the older dialog.
  if (FAILED(dialog->Show(owner))) return picked;  // cancelled, or it could not show
  ComPtr<IShellItem> result;
  wchar_t* path = nullptr;
  if (FAILED(dialog->GetResult(result.Put())) ||
      FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr)
    return picked;
  picked = FromWidePath(path);
  // The shell allocated the path with the COM allocator, so CoTaskMemFree releases it.
  CoTaskMemFree(path);
  return picked;
}

PickedFolder PickWithBrowseDialog(HWND owner, const Text& title) {
  const std::wstring wideTitle = WideFromText(title);
  BROWSEINFOW browse = {};
  browse.hwndOwner = owner;
  browse.lpszTitle = wideTitle.c_str();
  // Only file-system folders can be chosen, and BIF_EDITBOX lets the user type a path.
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  PickedFolder picked;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&browse);
  if (list == nullptr) return picked;
  // SHGetPathFromIDListW needs a buffer of at least MAX_PATH characters. If it fails, the result
  // stays Cancelled.
  wchar_t path[MAX_PATH] = {};
  if (SHGetPathFromIDListW(list, path)) picked = FromWidePath(path);
  CoTaskMemFree(list);
  return picked;
}

}  // namespace

PickedFolder PickFolder(HWND owner, const Text& title, const Text& initial) {
  // nullopt comes back only when the Explorer-style dialog could not be created.
  if (std::optional<PickedFolder> picked = PickWithItemDialog(owner, title, initial))
    return *picked;
  return PickWithBrowseDialog(owner, title);
}
