// MainWindow: the program's one window, its controls named as in the layout,
// and the handlers of its events (handlers.cpp).
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/folder_picker.h"
#include "app/full_screen_view.h"
#include "app/gallery_window.h"
#include "app/neighbours.h"
#include "app/picture_box.h"
#include "app/push_button.h"
#include "app/save_file_dialog.h"
#include "app/status_bar.h"
#include "app/story_loader.h"
#include "app/story_tip.h"
#include "app/view_owner.h"
#include "app/window_layout.h"
#include "catalog/delete_picture_seam.h"
#include "catalog/favourites.h"
#include "catalog/push_catalog.h"
#include "services/settings_seam.h"
#include "services/win32_handles.h"

class CollectionPlatform;

class MainWindow final : public ViewOwner {
 public:
  static constexpr const char* kClassName = "VerandelMainWindow";
  static constexpr const char* kCaption = "Verandel";
  static constexpr DWORD kStyle =
      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

  // Control identifiers, as WM_COMMAND reports them.
  enum ControlId : int {
    kPictureBoxId = 100,
    kButton1Id = 101,
    kButton2Id,
    kButton3Id,
    kButton4Id,
    kButton5Id,
    kStatusBarId = 110,
  };

  // The commands added to the system menu: below 0xF000, where the system's
  // own begin, with the low four bits clear, which the system uses itself.
  enum SystemCommandId : UINT {
    kSaveAllPicturesCommand = 0x0110,
    kOpenAssetFolderCommand = 0x0120,
    kFullScreenCommand = 0x0130,
    kDesktopSpotlightCommand = 0x0140,
    kStoryLinkCommand = 0x0150,
    kDeletePictureCommand = 0x0180,
    kRestoreDeletedCommand = 0x0190,
    kIncludeKeptCommand = 0x01A0,
    kKeepAtStartCommand = 0x01B0,
    kGalleryCommand = 0x01C0,
    kFavouriteCommand = 0x0200,
    kSignInWallpaperCommand = 0x0210,
  };
  static constexpr const char* kFullScreenText = "全屏查看";
  static constexpr const char* kGalleryText = "浏览全部图片";
  static constexpr const char* kSaveAllPicturesText = "保存全部图片…";
  static constexpr const char* kOpenAssetFolderText = "打开推送文件夹";
  static constexpr const char* kDesktopSpotlightText = "包括桌面聚焦图片";
  static constexpr const char* kStoryLinkText = "了解此图片";
  static constexpr const char* kDeletePictureText = "删除此图片";
  static constexpr const char* kRestoreDeletedText = "恢复已删除的图片";
  static constexpr const char* kIncludeKeptText = "包括已保存的图片";
  static constexpr const char* kKeepAtStartText = "启动时保存新图片";
  static constexpr const char* kFavouriteText = "收藏此图片";
  static constexpr const char* kSignInWallpaperText = "登录时更换桌面壁纸";

  // Posted by the stories' worker when a book is read; wParam is the
  // request's number.
  static constexpr UINT kStoriesReadMessage = WM_APP + 1;
  // The timer that comes after the paint of a picture put on show (a timer
  // comes only when no paint is due): its neighbours are made ready then.
  static constexpr UINT_PTR kNeighboursTimer = 1;
  // The timer that comes once the window has been idle a while after the
  // neighbours were asked for: the picture on show is made ready for the
  // full-screen view then, after the neighbours.
  static constexpr UINT_PTR kScreenTimer = 2;
  static constexpr UINT kScreenIdleMs = 250;
  // Posted by the collection's keeper when a keep is done.
  static constexpr UINT kPicturesKeptMessage = WM_APP + 5;
  // Posted by the collection's thread that measures the kept pictures the
  // catalogue left for later, after each batch and when it is done.
  static constexpr UINT kKeptMeasuredMessage = WM_APP + 6;
  // Posted by the index's writer when a write of the unwanted list is done.
  static constexpr UINT kUnwantedWrittenMessage = WM_APP + 12;
  // How 了解此图片 hands the address to the browser: ShellExecuteW unless a
  // test passes its own.
  using LinkOpener = decltype(&::ShellExecuteW);

  // The user's choices are stored through settings (the registry's own
  // calls unless a test stands in for one).
  explicit MainWindow(const SettingsPlatform& settings = SettingsPlatform());
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window hidden, its icons, font and controls, then raises the
  // created event (OnWindowCreated) while the window is still invisible.
  // False when the window cannot be created.
  bool Create(HINSTANCE instance);
  // Shows the window; the focus goes to 按钮1.
  void Show();
  HWND hwnd() const override { return hwnd_; }
  // The DPI the window is laid out for.
  int dpi() const { return dpi_; }

  // Whether the window ends the message loop when it is destroyed.
  void set_quit_on_destroy(bool quit) { quitOnDestroy_ = quit; }

  // The keyboard handling that runs before a key message is dispatched; true
  // when the key was handled here and must not be dispatched.
  bool PreTranslateMessage(const MSG& message);

  // Tab stops in focus order.
  static constexpr int kFocusCount = 5;
  HWND FocusOrder(int index) const;

  // What the full-screen view asks of the window.
  const DecodedPicture* ShownPicture() const override { return 图片框1.Shown(); }
  std::uint64_t ShownPictureSerial() const override { return 图片框1.ShownSerial(); }
  const PushEntry* ShownEntry() const override;
  void ShowOlder() override { OnPreviousClicked(); }
  void ShowNewer() override { OnNextClicked(); }
  void SetViewer(HWND viewer) override;
  HWND FirstFocus() const override { return FocusOrder(0); }
  bool RunViewKey(WPARAM key, LPARAM lparam) override;

  // What the commands' table asks of the window (commands.cpp): whether a
  // picture is on show (not the placeholder), whether any is left out,
  // whether the picture's story has a link to open, and the choices.
  bool PictureOnShow() const;
  bool PicturesLeftOut() const;
  bool ShownStoryHasLink() const;
  bool with_desktop_pictures() const;
  bool folder_remembered() const { return rememberedFolder_.has_value(); }
  bool include_kept() const { return includeKept_; }
  bool keep_at_start() const { return keepAtStart_; }

  // Event handlers (handlers.cpp).
  void ShowEntry(PushEntry entry);
  void OnWindowCreated();
  void OnLatestClicked();
  void OnPreviousClicked();
  void OnNextClicked();
  void OnSetWallpaperClicked();
  void OnSavePictureClicked();
  // A double-click on 图片框1, and 全屏查看 in the system menu (handlers.cpp).
  void OnFullScreenChosen();
  // The system menu's commands (handlers.cpp).
  void OnSaveAllPicturesChosen();
  void OnOpenAssetFolderChosen();
  // Takes the desktop's Spotlight pictures in or leaves them out, stores the
  // choice, and shows the catalogue scanned again as at start-up.
  void OnDesktopSpotlightChosen();
  // Takes the pictures kept in the remembered folder in or leaves them out,
  // stores the choice, and shows the catalogue scanned again.
  void OnIncludeKeptChosen();
  // Switches keeping the new pictures at every start on or off and stores
  // the choice.
  void OnKeepAtStartChosen();

  // 收藏此图片 and Ctrl+D, in the window and in the view: marks the picture
  // on show as a favourite, keeping it in the kept folder at once (asking
  // for a folder where none is known yet), or unmarks it (its kept copy
  // stays). The list is stored with the user's settings, apart from the
  // index (handlers.cpp).
  void OnFavouriteChosen();
  // Whether the picture on show is a favourite: its bytes are on the list.
  bool shown_favourite() const { return shownFavourite_; }
  // The gallery's 收藏 and Ctrl+D on the pictures at paths: where every one
  // of them is a favourite, all are unmarked; else all are marked, each kept
  // as marking one keeps it (a folder asked for once where none is known),
  // the questions over owner.
  void ToggleFavourites(const std::vector<Text>& paths, HWND owner);
  // The favourites as stored.
  const std::vector<FavouritePicture>& favourites() const { return favourites_; }
  // The story of the picture on show as Windows tells it, without the star.
  const std::shared_ptr<const PictureStory>& plain_story() const { return plainStory_; }
  // Whether the user's Run key starts this program's own /wallpaper newest.
  bool signs_in_wallpaper() const;

  // 登录时更换桌面壁纸: registers this program to set the newest picture as
  // the wallpaper at every sign-in, or removes that where it is this
  // program's own; the check mark follows what the registry then holds.
  void OnSignInWallpaperChosen();
  // The check mark of 登录时更换桌面壁纸: on only where the registered
  // command is this program's own, at its present path.

  // At a start with 启动时保存新图片 on and a folder remembered: the
  // catalogue's pictures (not those of the collection itself) kept in that
  // folder as 保存全部图片… keeps them, on the collection's keeper; the
  // window answers meanwhile and shows a message only where a picture could
  // not be kept. Nothing while a keep is under way.
  void KeepAtStartIfChosen();
  // Whether pictures are being kept (at start or through 保存全部图片…);
  // the window learns that a keep is done through kPicturesKeptMessage.
  bool keeping() const;

  // Measures the kept pictures the last scan left for later on a thread of
  // the collection's; they join the catalogue batch by batch, the count in
  // the status bar growing and the picture on show staying on show, and the
  // index learns them once all have joined. A work under way for an earlier
  // scan is stopped first.
  void JoinKeptPictures();
  // Whether kept pictures are being measured.
  bool joining() const;
  // What the catalogue learned that its index does not hold yet, given to
  // the index's writer.
  void WriteIndex();
  // Whether a write of the unwanted list (a delete, a restore) has not been
  // told to the window yet.
  bool recording() const;
  // The collection's platform; a test hands in its own before any work.
  void set_collection_platform(std::unique_ptr<CollectionPlatform> platform);

  // 删除此图片 and the Delete key, in the window and in the view: after one
  // question, the picture's copies in the kept folder go to the Recycle Bin
  // (the user is asked again before a delete that cannot be undone), its
  // fingerprint goes on the unwanted list, and the next older picture is
  // shown (handlers.cpp). Asked over the view, the window behind it takes
  // no input either, and the picture deleted is the one asked about,
  // whatever is on show once the user answers.
  void OnDeletePictureChosen();
  // The gallery's deleting of the pictures at paths: as 删除此图片 deletes
  // one, asked once for all of them, over owner.
  void DeletePictures(const std::vector<Text>& paths, HWND owner);
  // 浏览全部图片 and Ctrl+F: the gallery, opened or brought to the front.
  void OnGalleryChosen();
  // Ctrl+C in the window and the view: the picture on show on the clipboard
  // as a file and as a bitmap.
  void OnCopyChosen();
  // Puts the picture at path on show, the cursor on it, as a step does;
  // false where the catalogue no longer holds it.
  bool ShowPicture(const Text& path);
  // 保存所选图片…: the pictures at paths kept in a folder the user picks,
  // as 保存全部图片… keeps them, the questions over owner.
  void KeepPicturesChosen(const std::vector<Text>& paths, HWND owner);
  // The stories as last read; nullptr before the first book comes.
  const StoryBook* stories() const { return storyBook_.get(); }
  // 恢复已删除的图片: empties the unwanted list and, once the index's
  // writer has, shows the catalogue scanned again, the deleted pictures
  // back in it.
  void OnRestoreDeletedChosen();
  // Tells that the pictures deleted before will show again: the unwanted
  // list was lost with the index.
  void OnUnwantedListLost();
  // Where a picture's kept copies are looked for: the folder the pictures
  // were last kept in, unless another source is handed in.
  using KeptFolderSource = std::function<Text()>;
  void set_kept_folder_source(KeptFolderSource source) { keptFolderSource_ = std::move(source); }
  // The shell's calls that remove the copies; a test hands in its own.
  void set_recycle_platform(const RecyclePlatform& platform) { recycle_ = platform; }
  // The folder picker of 保存全部图片…; a test hands in its own.
  using FolderPicker =
      std::function<PickedFolder(HWND owner, const Text& title, const Text& initial)>;
  void set_folder_picker(FolderPicker picker) { pickFolder_ = std::move(picker); }

  // The pictures' stories (handlers.cpp). Asks the worker for the stories of
  // the catalogue's folders; the picture on show and every one after gets its
  // story once they are read.
  void ReadStories();
  // 了解此图片: the story's link in the default browser, where it is an http
  // or https address.
  void OnStoryLinkChosen();
  void set_link_opener(LinkOpener opener) { openLink_ = opener; }
  // The worker, for a test to hand it another reader before ReadStories.
  StoryLoader& story_loader() { return storyLoader_; }
  // Whether a book of stories has come from the worker.
  bool stories_read() const { return storyBook_ != nullptr; }
  // 图片框1's tooltip: the story of the picture on show.
  const StoryTip& story_tip() const { return storyTip_; }

  // The pictures either side of the one on show, made ready once it is
  // painted (handlers.cpp).
  NeighbourPreparer& neighbours() { return neighbours_; }
  // The requests for them: the entries ← and → go to from the catalogue's
  // cursor, in the area the picture on show is shown in; none for the
  // placeholder or the entry on show itself.
  std::vector<PrepareRequest> NeighbourRequests() const;
  // The request for the picture on show at the size the full-screen view
  // would show it, on the monitor it would cover; none while the view is
  // open, and where the box's own picture is large enough for it (or is no
  // picture of pixels).
  std::optional<PrepareRequest> ScreenRequest() const;

  // The controls, as the layout names them.
  PictureBox 图片框1;
  PushButton 按钮1;
  PushButton 按钮2;
  PushButton 按钮3;
  PushButton 按钮4;
  PushButton 按钮5;
  StatusBar 状态条1;
  SaveFileDialog 通用对话框1;
  // The picture on show, full screen; a window of its own when open.
  FullScreenView 全屏视图{*this};
  // Every picture as a tile; a window of its own when open.
  GalleryWindow 画廊{*this};

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

  LRESULT OnCommand(WPARAM wparam, LPARAM lparam);
  LRESULT OnSysCommand(WPARAM wparam, LPARAM lparam);
  LRESULT OnSetFocus();
  LRESULT OnActivate(WPARAM wparam, LPARAM lparam);
  LRESULT OnSize(WPARAM wparam, LPARAM lparam);
  LRESULT OnDpiChanged(WPARAM wparam, LPARAM lparam);
  LRESULT OnDestroy();
  LRESULT OnNcDestroy(WPARAM wparam, LPARAM lparam);

  bool CreateControls();
  // Puts the controls where the layout at dpi_ has them, with the font and
  // icons for that DPI: once the controls exist, and on WM_DPICHANGED. The
  // window's own place and size are set by the caller.
  void LayOut();
  void SetFont();
  void SetIcons();
  void AddSystemMenuCommands();
  // The system menu's items greyed and checked as the commands' table says
  // for the window as it is now.
  void UpdateCommands();
  // The pictures kept in a folder the user picks, as 保存全部图片… does.
  void KeepPictures(PushCatalog& pictures, HWND owner);
  // Asks for the folder pictures are kept in (refusing one of Windows' own)
  // and remembers it; nothing where the user cancelled or was refused.
  std::optional<Text> PickKeepFolder(HWND owner, const char* title);
  // The kept copies of deleted pictures to the Recycle Bin (asked again
  // before a delete that cannot be undone); false where they are not gone
  // and nothing must be left out.
  bool RemoveKeptCopies(HWND owner, const Text& keptFolder, const std::vector<Text>& copies);
  // The folder a deleted picture's kept copies are looked for in.
  Text KeptFolderForDelete() const;
  // Reports a choice of the system menu that could not be stored.
  void ReportChoiceNotStored(const char* item, bool on, unsigned long error);
  LRESULT OnPicturesKept();
  LRESULT OnKeptMeasured();
  LRESULT OnUnwantedWritten();
  // The collection's notices, as messages to the window.
  void TellCollection();
  // The catalogue scanned again, shown as at start-up.
  void ShowRescanned();
  // The catalogue scanned again, the picture on show staying where it is
  // still there.
  void RescanKeepingPicture();
  // Puts the story of the picture on show into g_current (from the book,
  // once read), its tooltip, 了解此图片 and the full-screen view.
  void ShowStoryOfCurrent();
  // Whether the bytes on show are a favourite's; reads no file.
  bool ShownIsFavourite() const;
  // A picture to mark or unmark: its entry (with its story as Windows tells
  // it, for its kept name), its bytes and what they make it on the list.
  struct Marking {
    PushEntry entry;
    std::span<const std::uint8_t> bytes;
    FavouritePicture picture;
  };
  // Marks the pictures (each kept in the kept folder, asked for once where
  // none is known) or unmarks them, stores the list and shows it everywhere.
  void SetFavourites(const std::vector<Marking>& pictures, bool marked, HWND owner);
  // Whether there are stories to look a picture's hash up in.
  bool StoriesWantHash() const { return storyBook_ && !storyBook_->empty(); }
  LRESULT OnStoriesRead(WPARAM request);
  // Once the picture shown last is painted: its neighbours are made ready.
  LRESULT OnTimer(WPARAM id);
  // The screen's timer: once the neighbours are made, the picture on show
  // for the view.
  void PrepareForScreen();
  // The window moved, or the display changed: the picture on show is made
  // ready for the view on the monitor it would cover now, once idle.
  LRESULT OnMonitorMaybeChanged();
  // The view opens: the picture on show made ready for its area, while its
  // file is as the box read it, is shown instead of decoding it here.
  void ShowPreparedForScreen(HWND viewer);
  void MoveFocus(int step);
  bool IsOwnWindow(HWND hwnd) const;

  HWND hwnd_ = nullptr;
  const SettingsPlatform settings_;
  int dpi_ = kBaseDpi;
  // The font in use: DEFAULT_GUI_FONT at the system's DPI (96 at 100 %),
  // else scaledFont_, the same face made for dpi_.
  HFONT font_ = nullptr;
  UniqueFont scaledFont_;
  UniqueIcon bigIcon_;
  UniqueIcon smallIcon_;
  HWND lastFocus_ = nullptr;
  bool quitOnDestroy_ = true;
  // The folder the pictures were last kept in, where the picker opens next.
  Text keepFolder_;
  KeptFolderSource keptFolderSource_;
  RecyclePlatform recycle_;
  FolderPicker pickFolder_;
  // The collection's choices, and the folder remembered for it.
  std::optional<Text> rememberedFolder_;
  bool includeKept_ = false;
  bool keepAtStart_ = false;
  // The collection, over its platform (app/collection_home.h): it keeps,
  // joins, deletes and restores; its end stops a keep under way between two
  // pictures.
  struct CollectionHome;
  std::unique_ptr<CollectionHome> home_;

  // The favourites as stored, and whether the picture on show is one.
  std::vector<FavouritePicture> favourites_;
  bool shownFavourite_ = false;
  // The story of the picture on show as Windows tells it, before a
  // favourite's star is put before its title.
  std::shared_ptr<const PictureStory> plainStory_;

  // The stories as last read; nullptr until the first book comes.
  std::shared_ptr<const StoryBook> storyBook_;
  // Made once there is a story to show; owned by the window.
  StoryTip storyTip_;
  LinkOpener openLink_ = ::ShellExecuteW;
  // Ends before the window's pictures go: its end waits for work under way.
  NeighbourPreparer neighbours_;
  // How the file of the picture on show was when it was read; nothing where
  // it changed while it was read.
  std::optional<FileStamp> shownStamp_;
  // Last, so that it goes first: its end waits for a read under way.
  StoryLoader storyLoader_;
};
