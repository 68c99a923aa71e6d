// What the window does when it has been created, when a button is clicked
// and when one of its commands in the system menu is chosen.
#include "app/main_window.h"

#include "app/collection_home.h"

#include <shellapi.h>

#include <algorithm>
#include <future>
#include <set>
#include <span>
#include <system_error>

#include "app/clipboard.h"
#include "app/favourite_story.h"
#include "app/folder_picker.h"
#include "app/program.h"
#include "catalog/delete_picture.h"
#include "catalog/keep_pictures.h"
#include "catalog/scan_platform.h"
#include "services/date.h"
#include "services/files.h"
#include "services/settings.h"
#include "services/story_sources.h"
#include "services/text_convert.h"
#include "services/settings_seam.h"
#include "services/sign_in.h"
#include "services/wallpaper.h"

const PushEntry* MainWindow::ShownEntry() const { return g_current.get(); }

void MainWindow::ShowEntry(PushEntry entry) {
  const PrepareRequest left{g_current->path, 图片框1.CurrentShowArea()};
  const std::optional<FileStamp> leftStamp = shownStamp_;
  *g_current = std::move(entry);
  plainStory_ = g_current->story;
  const PrepareRequest shown{g_current->path, 图片框1.CurrentShowArea()};
  FileStamp stamp;
  std::optional<PreparedPicture> prepared = neighbours_.Take(shown, &stamp);
  // Work for pictures that are no neighbours now stops at once; the new
  // neighbours are made ready once this picture is painted.
  const std::vector<PrepareRequest> neighbours = NeighbourRequests();
  neighbours_.Retain(neighbours);
  // The picture a step leaves is the neighbour on that side: it is kept as
  // made ready rather than let go and made again.
  if (leftStamp && left != shown &&
      std::find(neighbours.begin(), neighbours.end(), left) != neighbours.end()) {
    if (std::optional<PreparedPicture> kept = 图片框1.GiveUpShown(left.area)) {
      neighbours_.Give(left, *leftStamp, std::move(*kept));
    }
  }
  if (prepared) {
    shownStamp_ = stamp;
    图片框1.SetPrepared(std::move(*prepared));
  } else {
    // The file as it was before and after it was read: one written meanwhile
    // is not kept past its step, its bytes perhaps half of each.
    shownStamp_ = neighbours_.Stamp(g_current->path);
    ByteBuffer bytes = ReadWholeFile(g_current->path);
    // Where there are stories, the hash they are looked up by is made on a
    // thread of its own while the box decodes (the box keeps the buffer, so
    // its bytes stay where they are).
    std::future<std::optional<PictureHash>> hashing;
    if (StoriesWantHash() && !bytes.empty()) {
      const std::span<const std::uint8_t> data = bytes.bytes();
      try {
        hashing = std::async(std::launch::async, [data] { return HashPicture(data); });
      } catch (const std::system_error&) {
        // No thread to be had: the story's lookup hashes the bytes itself.
      }
    }
    图片框1.SetPicture(std::move(bytes));
    if (hashing.valid()) {
      if (const std::optional<PictureHash> hash = hashing.get()) 图片框1.KeepBytesHash(*hash);
    }
    if (shownStamp_ != neighbours_.Stamp(g_current->path)) shownStamp_.reset();
  }
  状态条1.SetPartText(1, "推送日期：" + DateToText(g_current->date));
  shownFavourite_ = ShownIsFavourite();
  UpdateCommands();
  ShowStoryOfCurrent();
  UpdateCommands();
  if (hwnd_ != nullptr) {
    // The picture made ready for the view waits for the window to be idle
    // again; with no neighbours to make first, from now.
    if (neighbours.empty()) {
      SetTimer(hwnd_, kScreenTimer, kScreenIdleMs, nullptr);
    } else {
      KillTimer(hwnd_, kScreenTimer);
      SetTimer(hwnd_, kNeighboursTimer, USER_TIMER_MINIMUM, nullptr);
    }
  }
}

std::vector<PrepareRequest> MainWindow::NeighbourRequests() const {
  std::vector<PrepareRequest> requests;
  const std::int32_t count = g_catalog->Count();
  const std::int32_t cursor = g_catalog->cursor();
  if (count < 2 || cursor < 1 || cursor > count) return requests;
  const ShowArea area = 图片框1.CurrentShowArea();
  // As Previous and Next move the cursor, wrapping at either end.
  for (const std::int32_t position :
       {cursor <= 1 ? count : cursor - 1, cursor >= count ? 1 : cursor + 1}) {
    if (position == cursor) continue;
    const PushEntry entry = g_catalog->EntryAt(position);
    if (IsPlaceholder(entry)) continue;
    const PrepareRequest request{entry.path, area};
    if (std::find(requests.begin(), requests.end(), request) == requests.end())
      requests.push_back(request);
  }
  return requests;
}

std::optional<PrepareRequest> MainWindow::ScreenRequest() const {
  if (!shownStamp_ || IsPlaceholder(*g_current) || 图片框1.CurrentShowArea().whole)
    return std::nullopt;
  const ShowArea area = 全屏视图.AreaToCover();
  if (!图片框1.TooSmallFor(area)) return std::nullopt;
  return PrepareRequest{g_current->path, area};
}

LRESULT MainWindow::OnTimer(WPARAM id) {
  if (id == kNeighboursTimer) {
    KillTimer(hwnd_, kNeighboursTimer);
    neighbours_.Want(NeighbourRequests());
    SetTimer(hwnd_, kScreenTimer, kScreenIdleMs, nullptr);
  } else if (id == kScreenTimer) {
    PrepareForScreen();
  }
  return 0;
}

void MainWindow::PrepareForScreen() {
  // A step is likelier than the view: while the neighbours are being made,
  // the timer comes again.
  if (!neighbours_.Idle()) return;
  KillTimer(hwnd_, kScreenTimer);
  const std::optional<PrepareRequest> screen = ScreenRequest();
  if (!screen) return;
  // The neighbours made stay; the picture on show at the screen's size is
  // made after them, and let go at the next step.
  std::vector<PrepareRequest> wanted = NeighbourRequests();
  wanted.push_back(*screen);
  neighbours_.Want(wanted);
}

LRESULT MainWindow::OnMonitorMaybeChanged() {
  if (!全屏视图.IsOpen()) SetTimer(hwnd_, kScreenTimer, kScreenIdleMs, nullptr);
  return 0;
}

void MainWindow::SetViewer(HWND viewer) {
  if (hwnd_ != nullptr) KillTimer(hwnd_, kScreenTimer);
  if (viewer != nullptr) ShowPreparedForScreen(viewer);
  图片框1.SetViewer(viewer);
}

void MainWindow::ShowPreparedForScreen(HWND viewer) {
  const ShowArea area = PictureBox::AreaOfViewer(viewer);
  if (!shownStamp_ || !图片框1.TooSmallFor(area)) return;
  FileStamp stamp;
  std::optional<PreparedPicture> prepared = neighbours_.Take({g_current->path, area}, &stamp);
  // Made from the file as it is now, but not as the box read it: the box's
  // own bytes are decoded as they would be without it.
  if (!prepared || prepared->decoded == nullptr || stamp != *shownStamp_) return;
  if (!prepared->hash) prepared->hash = 图片框1.BytesHash();
  图片框1.SetPrepared(std::move(*prepared));
}

void MainWindow::OnWindowCreated() {
  状态条1.SetPartText(0, "推送总数：" + IntToText(g_catalog->Count()));
  ShowEntry(g_catalog->Latest());
  画廊.CatalogChanged();
}

void MainWindow::OnLatestClicked() { ShowEntry(g_catalog->Latest()); }

void MainWindow::OnPreviousClicked() { ShowEntry(g_catalog->Previous()); }

void MainWindow::OnNextClicked() { ShowEntry(g_catalog->Next()); }

void MainWindow::OnSetWallpaperClicked() {
  SetDesktopWallpaper(g_current->path, g_current->width, g_current->height);
}

void MainWindow::OnSavePictureClicked() {
  if (!通用对话框1.Open()) return;
  Text fileName = 通用对话框1.FileName();
  if (fileName.empty()) return;
  ByteBuffer picture = 图片框1.GetPicture();
  // With nothing on show there is nothing to save: writing would create an
  // empty file, or cut an existing one the user picked to 0 bytes.
  if (picture.empty()) return;
  const FileWriteOutcome outcome = WriteWholeFileWithOutcome(fileName, picture);
  if (outcome.written) return;
  // The user chose a file and must know that it does not hold the picture.
  Text message = "图片没有保存到 " + fileName + "。\r\n\r\n" + SystemErrorText(outcome.error);
  if (!outcome.bytesKeptIn.empty()) message += "\r\n\r\n图片已写入 " + outcome.bytesKeptIn + "。";
  if (!outcome.oldBytesKeptIn.empty())
    message += "\r\n\r\n原文件的内容在 " + outcome.oldBytesKeptIn + "。";
  if (!outcome.leftBehind.empty())
    message += "\r\n\r\n未能删除临时文件 " + outcome.leftBehind + "。";
  if (outcome.damaged)
    message += "\r\n\r\n" + fileName + " 已损坏：写入中途停止，原来的内容也未能恢复。";
  MessageBoxA(hwnd_, message.c_str(), "保存图片", MB_OK | MB_ICONWARNING);
}

void MainWindow::OnFullScreenChosen() { 全屏视图.Open(); }

void MainWindow::OnSaveAllPicturesChosen() {
  if (KeepablePictures(*g_catalog) == 0) {
    MessageBoxA(hwnd_, kNothingToKeep, kKeepTitle, MB_OK | MB_ICONINFORMATION);
    return;
  }
  KeepPictures(*g_catalog, hwnd_);
}

void MainWindow::KeepPicturesChosen(const std::vector<Text>& paths, HWND owner) {
  PushCatalog pictures;
  for (std::int32_t position = 1; position <= g_catalog->Count(); ++position) {
    const PushEntry entry = g_catalog->EntryAt(position);
    if (std::find(paths.begin(), paths.end(), entry.path) != paths.end()) pictures.Append(entry);
  }
  if (KeepablePictures(pictures) == 0) return;
  KeepPictures(pictures, owner);
}

std::optional<Text> MainWindow::PickKeepFolder(HWND owner, const char* title) {
  const PickedFolder picked = pickFolder_(owner, title, keepFolder_);
  if (picked.kind == PickedFolder::Kind::Cancelled) return std::nullopt;
  if (picked.kind == PickedFolder::Kind::Unspellable) {
    const Text message =
        "这个文件夹的路径中有本程序无法使用的字符（显示为“?”），请选择另一个文件夹：\r\n" +
        picked.folder;
    MessageBoxA(owner, message.c_str(), title, MB_OK | MB_ICONWARNING);
    return std::nullopt;
  }
  // Windows' own folders are never written into, nor remembered.
  if (g_catalog->IsWindowsFolder(picked.folder)) {
    MessageBoxA(owner, (Text(kWindowsFolderRefused) + picked.folder).c_str(), title,
                MB_OK | MB_ICONWARNING);
    return std::nullopt;
  }
  keepFolder_ = picked.folder;
  // The folder is remembered for the collection; one that cannot be is
  // only not remembered.
  if (WriteKeepFolder(settings_, picked.folder, nullptr)) {
    rememberedFolder_ = picked.folder;
    UpdateCommands();
  }
  return picked.folder;
}

void MainWindow::KeepPictures(PushCatalog& pictures, HWND owner) {
  const std::optional<Text> folder = PickKeepFolder(owner, kKeepTitle);
  if (!folder) return;
  // Kept on the collection's keeper, the stories read there too: the
  // window answers meanwhile, and tells what it came to once it is done.
  home_->collection->Keep(pictures, *folder, Collection::KeepKind::AllPictures);
}

void MainWindow::OnOpenAssetFolderChosen() {
  const Text folder = g_catalog->GetAssetFolder();
  char full[MAX_PATH] = {};
  const DWORD length = GetFullPathNameA(folder.c_str(), MAX_PATH, full, nullptr);
  const Text path = length > 0 && length < MAX_PATH ? Text(full, length) : folder;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
  if (error == 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) error = ERROR_DIRECTORY;
  if (error == 0) {
    const auto opened = reinterpret_cast<INT_PTR>(
        ShellExecuteA(hwnd_, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (opened > 32) return;
    error = GetLastError();
    if (error == 0) error = ERROR_FILE_NOT_FOUND;
  }
  const Text message = "无法打开推送文件夹：\r\n" + path + "\r\n\r\n" + SystemErrorText(error);
  MessageBoxA(hwnd_, message.c_str(), kOpenAssetFolderText, MB_OK | MB_ICONWARNING);
}

void MainWindow::OnDesktopSpotlightChosen() {
  const bool on = !g_catalog->with_desktop_pictures();
  unsigned long error = 0;
  const bool stored = WriteDesktopSpotlight(settings_, on, &error);
  g_catalog->set_with_desktop_pictures(on);
  UpdateCommands();
  ShowRescanned();
  ReadStories();  // the desktop's stories come and go with its pictures
  if (stored) return;
  // The choice holds until the program ends, and the user must know that it
  // goes with it.
  const Text message = Text(on ? "已包括桌面聚焦图片" : "已不再包括桌面聚焦图片") +
                       "，但这个选择无法保存，下次启动时不会记住。\r\n\r\n" +
                       SystemErrorText(error);
  MessageBoxA(hwnd_, message.c_str(), kDesktopSpotlightText, MB_OK | MB_ICONWARNING);
}

void MainWindow::ReportChoiceNotStored(const char* item, bool on, unsigned long error) {
  // The choice holds until the program ends, and the user must know that it
  // goes with it.
  const Text message = Text(on ? "已选择“" : "已取消“") + item +
                       "”，但这个选择无法保存，下次启动时不会记住。\r\n\r\n" +
                       SystemErrorText(error);
  MessageBoxA(hwnd_, message.c_str(), item, MB_OK | MB_ICONWARNING);
}

void MainWindow::OnIncludeKeptChosen() {
  if (!rememberedFolder_) return;  // greyed
  const bool on = !includeKept_;
  unsigned long error = 0;
  const bool stored = WriteIncludeKept(settings_, on, &error);
  includeKept_ = on;
  UpdateCommands();
  g_catalog->set_kept_folder(on ? *rememberedFolder_ : Text());
  ShowRescanned();
  if (!stored) ReportChoiceNotStored(kIncludeKeptText, on, error);
}

void MainWindow::OnKeepAtStartChosen() {
  if (!rememberedFolder_) return;  // greyed
  const bool on = !keepAtStart_;
  unsigned long error = 0;
  const bool stored = WriteKeepAtStart(settings_, on, &error);
  keepAtStart_ = on;
  UpdateCommands();
  if (!stored) ReportChoiceNotStored(kKeepAtStartText, on, error);
}

bool MainWindow::signs_in_wallpaper() const { return ReadSignIn() == SignInValue::Ours; }

void MainWindow::OnSignInWallpaperChosen() {
  // Checked only for our own command: unchecking removes it, and anything
  // else (nothing, the command of this program at an old place, another
  // program's value) is replaced by ours, the user having checked the item.
  const bool on = ReadSignIn() != SignInValue::Ours;
  unsigned long error = 0;
  const bool done = on ? RegisterSignIn(&error) : UnregisterSignIn(&error);
  UpdateCommands();
  if (done) return;
  const Text message = Text(on ? "无法登记登录时更换桌面壁纸。" : "无法取消登录时更换桌面壁纸。") +
                       "\r\n\r\n" + SystemErrorText(error);
  MessageBoxA(hwnd_, message.c_str(), kSignInWallpaperText, MB_OK | MB_ICONWARNING);
}

void MainWindow::KeepAtStartIfChosen() {
  if (keepAtStart_ && rememberedFolder_)
    home_->collection->Keep(*g_catalog, *rememberedFolder_, Collection::KeepKind::AtStart);
}

LRESULT MainWindow::OnPicturesKept() {
  for (const Collection::KeepDone& done : home_->collection->TakeKept()) {
    const KeepReport& report = done.report;
    if (done.kind == Collection::KeepKind::AtStart) {
      // At start, only what could not be kept is told.
      if (report.AllKept()) continue;
    } else if (includeKept_ && rememberedFolder_ &&
               g_catalog->kept_folder() != *rememberedFolder_) {
      // Included, the collection is the one in the folder remembered now.
      g_catalog->set_kept_folder(*rememberedFolder_);
      RescanKeepingPicture();
    }
    const Text message = KeepMessage(report, done.folder, SystemErrorText);
    const UINT icon = report.AllKept() ? UINT{MB_ICONINFORMATION} : UINT{MB_ICONWARNING};
    MessageBoxA(hwnd_, message.c_str(), kKeepTitle, MB_OK | icon);
  }
  return 0;
}

void MainWindow::ShowRescanned() {
  HCURSOR before = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));  // IDC_WAIT
  home_->collection->Rescan(*g_catalog);
  SetCursor(before);
  OnWindowCreated();
  JoinKeptPictures();
}

void MainWindow::RescanKeepingPicture() {
  home_->collection->Rescan(*g_catalog);
  std::int32_t at = 0;
  for (std::int32_t position = 1; position <= g_catalog->Count() && at == 0; ++position) {
    if (g_catalog->EntryAt(position).path == g_current->path) at = position;
  }
  if (at == 0) {
    OnWindowCreated();
  } else {
    g_catalog->set_cursor(at);
    状态条1.SetPartText(0, "推送总数：" + IntToText(g_catalog->Count()));
    画廊.CatalogChanged();
  }
  JoinKeptPictures();
}

void MainWindow::JoinKeptPictures() { home_->collection->Join(*g_catalog); }

bool MainWindow::keeping() const { return home_->collection->keeping(); }

bool MainWindow::joining() const { return home_->collection->joining(); }

bool MainWindow::recording() const { return home_->collection->writing(); }

void MainWindow::WriteIndex() { WriteIndexChanges(*g_catalog); }

LRESULT MainWindow::OnKeptMeasured() {
  if (!home_->collection->TakeMeasured(*g_catalog)) return 0;
  状态条1.SetPartText(0, "推送总数：" + IntToText(g_catalog->Count()));
  画廊.CatalogChanged();
  // The picture on show stays; where there was none, the newest comes.
  if (IsPlaceholder(*g_current) && !IsPlaceholder(g_catalog->EntryAt(1))) {
    ShowEntry(g_catalog->Latest());
  }
  return 0;
}

void MainWindow::ReadStories() {
  storyLoader_.Request(hwnd_, kStoriesReadMessage, g_catalog->GetAssetFolder(),
                       g_catalog->with_desktop_pictures());
}

LRESULT MainWindow::OnStoriesRead(WPARAM request) {
  std::shared_ptr<const StoryBook> book = storyLoader_.Take(request);
  if (!book) return 0;  // a later request's book is on its way
  storyBook_ = std::move(book);
  neighbours_.set_hash_wanted(StoriesWantHash());
  ShowStoryOfCurrent();
  画廊.StoriesChanged();
  return 0;
}

void MainWindow::ShowStoryOfCurrent() {
  // Before the book is read, an entry keeps whatever story it came with.
  if (storyBook_) {
    // The hash made with the picture where it was made ready, else here
    // once, kept with the bytes.
    std::optional<PictureHash> hash = 图片框1.BytesHash();
    if (!hash && StoriesWantHash() && !图片框1.PictureBytes().empty()) {
      hash = HashPicture(图片框1.PictureBytes());
      if (hash) 图片框1.KeepBytesHash(*hash);
    }
    plainStory_ = StoryOf(*storyBook_, g_current->path, hash);
  }
  g_current->story =
      shownFavourite_ ? FavouriteStory(plainStory_.get(), g_current->date) : plainStory_;
  const std::wstring tip = StoryTipText(g_current->story.get());
  if (!tip.empty() && storyTip_.hwnd() == nullptr && storyTip_.Create(hwnd_, 图片框1.hwnd()))
    storyTip_.SetFont(font_, dpi_);
  storyTip_.SetText(tip);
  UpdateCommands();
  if (全屏视图.IsOpen()) InvalidateRect(全屏视图.hwnd(), nullptr, FALSE);
}

void MainWindow::OnStoryLinkChosen() {
  // Only an http or https address is handed on: nothing read from the
  // story's files is ever run.
  const std::string link = g_current->story ? OpenableLink(g_current->story->link) : std::string();
  if (link.empty()) return;
  const std::wstring address = WideFromUtf8(link);
  const auto opened = reinterpret_cast<INT_PTR>(
      openLink_(hwnd_, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (opened > 32) return;
  DWORD error = GetLastError();
  if (error == 0) error = ERROR_NO_ASSOCIATION;
  const std::wstring message =
      L"无法在浏览器中打开：\r\n" + address + L"\r\n\r\n" + WideFromText(SystemErrorText(error));
  MessageBoxW(hwnd_, message.c_str(), WideFromText(kStoryLinkText).c_str(), MB_OK | MB_ICONWARNING);
}

namespace {

// The window behind the view takes no input while a question is asked over
// the view: a step there would change the picture on show meanwhile.
class InputHeld {
 public:
  explicit InputHeld(HWND window) : window_(window) {
    if (window_ != nullptr && !EnableWindow(window_, FALSE)) return;
    window_ = nullptr;  // disabled already, or none: left as it is
  }
  ~InputHeld() {
    if (window_ != nullptr) EnableWindow(window_, TRUE);
  }
  InputHeld(const InputHeld&) = delete;
  InputHeld& operator=(const InputHeld&) = delete;

 private:
  HWND window_;
};

}  // namespace

Text MainWindow::KeptFolderForDelete() const {
  return keptFolderSource_   ? keptFolderSource_()
         : rememberedFolder_ ? *rememberedFolder_
                             : keepFolder_;
}

bool MainWindow::RemoveKeptCopies(HWND owner, const Text& keptFolder,
                                  const std::vector<Text>& copies) {
  RemoveReport removed = RemoveCopies(recycle_, owner, copies, false);
  if (removed.outcome == RemoveReport::Outcome::NoRecycleBin) {
    const Text ask = "回收站无法接收 " + keptFolder +
                     " 中的文件。\r\n\r\n要永久删除已保存的副本吗？永久删除的文件无法恢复。";
    if (MessageBoxA(owner, ask.c_str(), kDeletePictureText,
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
      return false;
    }
    removed = RemoveCopies(recycle_, owner, copies, true);
  }
  if (removed.outcome == RemoveReport::Outcome::Cancelled) return false;
  if (removed.outcome == RemoveReport::Outcome::Failed) {
    // Nothing is left out while a copy may still be there: the user can try
    // again.
    const Text message =
        "图片没有删除：已保存的副本无法移到回收站。\r\n\r\n" + RemoveErrorText(removed.error);
    MessageBoxA(owner, message.c_str(), kDeletePictureText, MB_OK | MB_ICONWARNING);
    return false;
  }
  return true;
}

void MainWindow::OnDeletePictureChosen() {
  if (IsPlaceholder(*g_current)) return;
  // Asked over the view while it is open, so that the question shows on
  // top; the window behind it is held meanwhile.
  const bool overView = 全屏视图.IsOpen();
  HWND owner = overView ? 全屏视图.hwnd() : hwnd_;
  // The picture is what the user sees: the bytes on show. What is asked
  // about is kept, and it is that picture that is deleted, whatever is on
  // show once the user answers.
  const PushEntry asked = *g_current;
  const Bytes shown = 图片框1.PictureBytes();
  const std::vector<std::uint8_t> bytes(shown.begin(), shown.end());
  const std::optional<std::uint64_t> fingerprint = FingerprintOfBytes(bytes);
  if (!fingerprint) {
    const Text message = "无法读取这张图片，没有删除：\r\n" + asked.path;
    MessageBoxA(owner, message.c_str(), kDeletePictureText, MB_OK | MB_ICONWARNING);
    return;
  }
  const Text keptFolder = KeptFolderForDelete();
  std::vector<Text> copies = home_->collection->CopiesOf(*g_catalog, keptFolder, bytes);

  Text question = "删除这张图片吗？\r\n\r\n" + asked.name + "（推送日期：" +
                  DateToText(asked.date) + "）\r\n\r\n它将不再显示，也不会再被保存。";
  if (!copies.empty()) {
    question += "已保存在 " + keptFolder + " 中的 " +
                IntToText(static_cast<std::int32_t>(copies.size())) + " 个副本将移到回收站。";
  }
  const InputHeld held(overView ? hwnd_ : nullptr);
  if (MessageBoxA(owner, question.c_str(), kDeletePictureText,
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) != IDYES) {
    return;
  }
  // Unwanted from now on, before its copies are looked for again: a keep
  // under way writes it no more, and one it wrote meanwhile goes too.
  const Collection::Deleting deleting = home_->collection->BeginDelete(*fingerprint);
  copies = home_->collection->CopiesOf(*g_catalog, keptFolder, bytes);
  RemoveReport removed = RemoveCopies(recycle_, owner, copies, false);
  if (removed.outcome == RemoveReport::Outcome::NoRecycleBin) {
    const Text ask = "回收站无法接收 " + keptFolder +
                     " 中的文件。\r\n\r\n要永久删除已保存的副本吗？永久删除的文件无法恢复。";
    if (MessageBoxA(owner, ask.c_str(), kDeletePictureText,
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
      home_->collection->CancelDelete(deleting);
      return;
    }
    removed = RemoveCopies(recycle_, owner, copies, true);
  }
  if (removed.outcome == RemoveReport::Outcome::Cancelled) {
    home_->collection->CancelDelete(deleting);
    return;
  }
  if (removed.outcome == RemoveReport::Outcome::Failed) {
    // Nothing is left out while a copy may still be there: the user can try
    // again.
    home_->collection->CancelDelete(deleting);
    const Text message =
        "图片没有删除：已保存的副本无法移到回收站。\r\n\r\n" + RemoveErrorText(removed.error);
    MessageBoxA(owner, message.c_str(), kDeletePictureText, MB_OK | MB_ICONWARNING);
    return;
  }

  // The index's list learns it on the index's writer; a write that fails is
  // told when it is done (OnUnwantedWritten).
  const bool stillShown = g_current->path == asked.path;
  PushEntry next = home_->collection->FinishDelete(*g_catalog, deleting, asked.path, copies);
  // The count as a scan would give it now; the next older picture comes
  // where the one deleted was on show.
  if (stillShown || next.path != g_current->path) {
    ShowEntry(std::move(next));
  } else {
    UpdateCommands();
  }
  状态条1.SetPartText(0, "推送总数：" + IntToText(g_catalog->Count()));
  画廊.CatalogChanged();
}

void MainWindow::DeletePictures(const std::vector<Text>& paths, HWND owner) {
  if (paths.empty()) return;
  const Text keptFolder = KeptFolderForDelete();
  std::vector<ByteBuffer> pictures;
  std::vector<std::uint64_t> fingerprints;
  for (const Text& path : paths) {
    ByteBuffer bytes = ReadWholeFile(path);
    const std::optional<std::uint64_t> fingerprint = FingerprintOfBytes(bytes.bytes());
    if (!fingerprint) {
      const Text message = "无法读取这张图片，没有删除：\r\n" + path;
      MessageBoxA(owner, message.c_str(), kDeletePictureText, MB_OK | MB_ICONWARNING);
      return;
    }
    fingerprints.push_back(*fingerprint);
    pictures.push_back(std::move(bytes));
  }
  const auto copiesOfAll = [&] {
    std::vector<Text> copies;
    for (const ByteBuffer& bytes : pictures) {
      for (Text& copy : home_->collection->CopiesOf(*g_catalog, keptFolder, bytes.bytes())) {
        if (std::find(copies.begin(), copies.end(), copy) == copies.end())
          copies.push_back(std::move(copy));
      }
    }
    return copies;
  };
  std::vector<Text> copies = copiesOfAll();
  Text question = paths.size() == 1
                      ? Text("删除这张图片吗？\r\n\r\n它将不再显示，也不会再被保存。")
                      : "删除这 " + IntToText(static_cast<std::int32_t>(paths.size())) +
                            " 张图片吗？\r\n\r\n它们将不再显示，也不会再被保存。";
  if (!copies.empty()) {
    question += "已保存在 " + keptFolder + " 中的 " +
                IntToText(static_cast<std::int32_t>(copies.size())) + " 个副本将移到回收站。";
  }
  if (MessageBoxA(owner, question.c_str(), kDeletePictureText,
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) != IDYES) {
    return;
  }
  // Unwanted from now on, before their copies are looked for again: a keep
  // under way writes them no more, and one it wrote meanwhile goes too.
  std::vector<Collection::Deleting> deletings;
  for (const std::uint64_t fingerprint : fingerprints)
    deletings.push_back(home_->collection->BeginDelete(fingerprint));
  copies = copiesOfAll();
  if (!RemoveKeptCopies(owner, keptFolder, copies)) {
    for (const Collection::Deleting& deleting : deletings)
      home_->collection->CancelDelete(deleting);
    return;
  }
  // The index's list learns them on the index's writer; a write that fails
  // is told when it is done (OnUnwantedWritten).
  const Text shown = g_current->path;
  PushEntry next;
  for (std::size_t i = 0; i < paths.size(); ++i)
    next = home_->collection->FinishDelete(*g_catalog, deletings[i], paths[i], copies);
  // The picture on show stays where it is still there, else the one the
  // catalogue's cursor came to.
  if (std::find(paths.begin(), paths.end(), shown) != paths.end() || next.path != shown) {
    ShowEntry(std::move(next));
  }
  状态条1.SetPartText(0, "推送总数：" + IntToText(g_catalog->Count()));
  画廊.CatalogChanged();
  UpdateCommands();
}

void MainWindow::OnGalleryChosen() { 画廊.Open(); }

void MainWindow::OnCopyChosen() {
  if (PictureOnShow()) CopyPicturesToClipboard(hwnd_, {g_current->path});
}

bool MainWindow::ShowPicture(const Text& path) {
  for (std::int32_t position = 1; position <= g_catalog->Count(); ++position) {
    if (g_catalog->EntryAt(position).path != path) continue;
    g_catalog->set_cursor(position);
    ShowEntry(g_catalog->EntryAt(position));
    return true;
  }
  return false;
}

void MainWindow::OnRestoreDeletedChosen() {
  // The list is emptied on the index's writer; the pictures come back once
  // it is (OnUnwantedWritten).
  home_->collection->Restore(*g_catalog);
}

LRESULT MainWindow::OnUnwantedWritten() {
  for (const Collection::Written& written : home_->collection->TakeWritten()) {
    if (written.what == Collection::Written::What::Deleted) {
      if (written.done) continue;
      HWND owner = 全屏视图.IsOpen() ? 全屏视图.hwnd() : hwnd_;
      MessageBoxA(owner, "图片已删除，但这个记录无法保存：下次启动时它会再次显示。",
                  kDeletePictureText, MB_OK | MB_ICONWARNING);
      continue;
    }
    if (!written.done) {
      MessageBoxA(hwnd_, "无法恢复已删除的图片：图片索引无法写入。", kRestoreDeletedText,
                  MB_OK | MB_ICONWARNING);
      continue;
    }
    home_->collection->ForgetRestored(*g_catalog);
    ShowRescanned();
    UpdateCommands();
  }
  return 0;
}

void MainWindow::OnUnwantedListLost() {
  MessageBoxA(hwnd_,
              "图片索引已损坏，已经重新建立，其中删除过的图片的记录已经丢失。\r\n\r\n"
              "以前删除的图片会再次显示，可以再次删除它们。",
              kCaption, MB_OK | MB_ICONWARNING);
}

bool MainWindow::ShownIsFavourite() const {
  if (favourites_.empty() || IsPlaceholder(*g_current)) return false;
  const std::span<const std::uint8_t> bytes = 图片框1.PictureBytes();
  // Only bytes of a favourite's size are fingerprinted.
  if (!AnyFavouriteOfSize(favourites_, bytes.size())) return false;
  const std::optional<FavouritePicture> picture = FavouriteOf(bytes);
  return picture && IsFavourite(favourites_, *picture);
}

void MainWindow::OnFavouriteChosen() {
  if (IsPlaceholder(*g_current)) return;
  // Asked over the view while it is open, so that a message shows on top.
  HWND owner = 全屏视图.IsOpen() ? 全屏视图.hwnd() : hwnd_;
  // The picture is what the user sees: the bytes on show.
  const std::span<const std::uint8_t> bytes = 图片框1.PictureBytes();
  const std::optional<FavouritePicture> picture = FavouriteOf(bytes);
  if (!picture) {
    const Text message = "无法读取这张图片，没有收藏：\r\n" + g_current->path;
    MessageBoxA(owner, message.c_str(), kFavouriteText, MB_OK | MB_ICONWARNING);
    return;
  }
  // The entry as the catalogue has it: named after its own title, never
  // after the star.
  PushEntry entry = *g_current;
  entry.story = plainStory_;
  SetFavourites({{std::move(entry), bytes, *picture}}, !IsFavourite(favourites_, *picture), owner);
}

void MainWindow::ToggleFavourites(const std::vector<Text>& paths, HWND owner) {
  if (paths.empty()) return;
  const std::set<Text> chosen(paths.begin(), paths.end());
  std::vector<ByteBuffer> read;
  std::vector<Marking> pictures;
  read.reserve(paths.size());
  for (std::int32_t position = 1; position <= g_catalog->Count(); ++position) {
    PushEntry entry = g_catalog->EntryAt(position);
    if (IsPlaceholder(entry) || chosen.count(entry.path) == 0) continue;
    read.push_back(ReadWholeFile(entry.path));
    const std::span<const std::uint8_t> bytes = read.back().bytes();
    const std::optional<FavouritePicture> picture = FavouriteOf(bytes);
    if (!picture) {
      const Text message = "无法读取这张图片，没有收藏：\r\n" + entry.path;
      MessageBoxA(owner, message.c_str(), kFavouriteText, MB_OK | MB_ICONWARNING);
      return;
    }
    if (entry.path == g_current->path) entry.story = plainStory_;
    pictures.push_back({std::move(entry), bytes, *picture});
  }
  if (pictures.empty()) return;
  const bool allMarked = std::all_of(pictures.begin(), pictures.end(), [&](const Marking& one) {
    return IsFavourite(favourites_, one.picture);
  });
  SetFavourites(pictures, !allMarked, owner);
}

void MainWindow::SetFavourites(const std::vector<Marking>& pictures, bool marked, HWND owner) {
  KeepReport kept;
  Text folder;
  if (marked) {
    // Kept at once, as 保存全部图片… keeps them: Windows deleting a picture
    // later loses nothing. Where no folder is known yet, the user picks one.
    if (rememberedFolder_) {
      folder = *rememberedFolder_;
    } else {
      const std::optional<Text> picked = PickKeepFolder(owner, kFavouriteText);
      if (!picked) return;
      folder = *picked;
    }
    // Each picture alone, under the name a keep gives it: the rest of the
    // folder is never read, however many pictures it holds.
    for (const Marking& one : pictures) {
      if (IsFavourite(favourites_, one.picture)) continue;
      const KeepReport report = KeepOnePicture(one.entry, one.bytes, folder, storyBook_.get());
      kept.pictures += report.pictures;
      kept.saved += report.saved;
      kept.alreadyThere += report.alreadyThere;
      kept.failures.insert(kept.failures.end(), report.failures.begin(), report.failures.end());
    }
  }
  std::vector<FavouritePicture> favourites = favourites_;
  for (const Marking& one : pictures) SetFavourite(favourites, one.picture, marked);
  unsigned long error = 0;
  const bool stored = WriteFavourites(settings_, FavouritesToBytes(favourites), &error);
  if (stored) {
    favourites_ = std::move(favourites);
    shownFavourite_ = ShownIsFavourite();
    UpdateCommands();
    ShowStoryOfCurrent();
    画廊.FavouritesChanged();
  }
  if (!kept.AllKept()) {
    const Text message = KeepMessage(kept, folder, SystemErrorText);
    MessageBoxA(owner, message.c_str(), kFavouriteText, MB_OK | MB_ICONWARNING);
  }
  if (!stored) {
    const char* what = pictures.size() == 1 ? "这张图片" : "这些图片";
    const Text message = Text(marked ? "无法收藏" : "无法取消收藏") + what +
                         "：收藏无法保存。\r\n\r\n" + SystemErrorText(error);
    MessageBoxA(owner, message.c_str(), kFavouriteText, MB_OK | MB_ICONWARNING);
  }
}
