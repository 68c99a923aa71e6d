// The gallery (全部图片): every picture the window shows, newest first, as a
// tile with its thumbnail and its date and title, found by a search over
// their stories and dates. Standard controls only: an edit box for the
// search (with its cue banner), a virtual list view of large icons, and a
// status bar with the count. A top-level window owned by the main window,
// its size and place remembered, laid out at its monitor's DPI.
//
// Thumbnails are made on workers at below-normal priority (the tiles the
// list asks for first, then those just beyond), kept in the index, and only
// those near the visible tiles are held decoded, in the list's image list.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalog/catalog_index_thumbnails.h"
#include "catalog/thumbnail_workers.h"
#include "services/date.h"
#include "services/picture/image.h"
#include "services/story.h"
#include "services/win32_handles.h"

class MainWindow;

class GalleryWindow {
 public:
  static constexpr const char* kClassName = "VerandelGallery";
  static constexpr const char* kCaption = "全部图片";
  static constexpr const char* kCueBanner = "搜索标题、地点、说明、作者或日期";
  static constexpr const char* kFavouritesOnlyText = "只看收藏";
  enum ControlId : int { kSearchId = 1, kListId = 2, kStatusId = 3, kFavouritesOnlyId = 4 };
  // Posted by the workers when thumbnails are ready, and by the list's
  // requests for the tiles it paints.
  static constexpr UINT kThumbnailsMessage = WM_APP + 1;
  static constexpr UINT kWantMessage = WM_APP + 2;
  // Posted by the hasher when pictures' hashes are known.
  static constexpr UINT kHashesMessage = WM_APP + 3;
  // The timer that applies a search in force again as stories arrive.
  static constexpr UINT_PTR kSearchAgainTimer = 1;
  static constexpr UINT kSearchAgainMilliseconds = 250;
  // The context menu's commands.
  enum MenuId : UINT {
    kViewItem = 1,
    kFullScreenItem,
    kWallpaperItem,
    kSaveItem,
    kCopyItem,
    kDeleteItem,
    kFavouriteItem,
  };
  // How many thumbnails are held decoded at most: some screens' worth.
  static constexpr int kHeldThumbnails = 300;

  explicit GalleryWindow(MainWindow& owner) : owner_(owner) {}
  ~GalleryWindow();
  GalleryWindow(const GalleryWindow&) = delete;
  GalleryWindow& operator=(const GalleryWindow&) = delete;

  // Opens the gallery with the focus in its search box, the picture on show
  // in the window selected and in view; an open gallery comes to the front
  // with its search kept. False where it cannot be made.
  bool Open();
  // Closes it, remembering its place; its workers end first.
  void Close();
  bool IsOpen() const { return hwnd_ != nullptr; }
  HWND hwnd() const { return hwnd_; }
  HWND search() const { return search_; }
  HWND list() const { return list_; }
  HWND status() const { return status_; }
  // The check box 只看收藏 beside the search box.
  HWND favourites_only() const { return favouritesOnly_; }

  // A key message for the gallery or one of its controls, before it is
  // dispatched; true where it was handled here.
  bool TakeKey(const MSG& message);
  // The catalogue changed (a delete, a scan, kept pictures joined): the
  // tiles follow, the search and the selection kept where they can be.
  void CatalogChanged();
  // The stories came: the tiles' texts and the search take them in.
  void StoriesChanged() { CatalogChanged(); }
  // Pictures were marked or unmarked (in the window, the view or here): the
  // tiles' stars follow, and so does the list where only favourites show.
  void FavouritesChanged();

  // The paths of the tiles selected, in the list's order.
  std::vector<Text> SelectedPaths() const;
  // How many thumbnails are held decoded, and how many have been delivered
  // by the workers since the gallery opened.
  std::size_t held() const { return slotOf_.size(); }
  std::size_t delivered() const { return delivered_; }
  // How many pictures the hasher has read since the gallery opened (those
  // whose hash the index kept are not read), and how many hashes are known.
  std::size_t hashesRead() const { return hashesRead_.load(); }
  std::size_t hashesKnown() const { return hashes_.size(); }
  // Whether the tile at item shows its thumbnail, or the placeholder of a
  // picture that cannot be shown.
  bool TileReady(std::int32_t item) const;

 private:
  struct Row {
    Text path;
    DateValue date = 0;
    std::uint64_t size = 0;
    Text tile;
    Text searchText;
    std::string title;  // the story's, UTF-8; empty for none
    bool favourite = false;
  };
  struct Made {
    Text path;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::optional<Image> image;  // nothing: the picture cannot be shown
  };

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnCreate();
  LRESULT OnSize();
  LRESULT OnDpiChanged(WPARAM wparam, LPARAM lparam);
  LRESULT OnCommand(WPARAM wparam, LPARAM lparam);
  LRESULT OnNotify(LPARAM lparam);
  LRESULT OnContextMenu(WPARAM wparam, LPARAM lparam);
  LRESULT OnThumbnails();
  LRESULT OnWant();
  LRESULT OnHashes();
  LRESULT OnSearchAgain();
  LRESULT OnClose();
  LRESULT OnNcDestroy(WPARAM wparam, LPARAM lparam);

  void Place();
  void LayOut();
  void SetFont();
  // The image list for the DPI's box, its two placeholders first.
  void MakeImages();
  void Fill();
  void ApplySearch();
  // Which rows are favourites, and their tiles' texts with the star.
  void FindFavourites();
  void ShowCount();
  // The image of a row's tile; asks for its thumbnail where none is held.
  int ImageOf(std::int32_t item);
  void Hold(const Made& made);
  void StartWorkers();
  void MakeThumbnail(const ThumbnailRequest& request, const CancelFlag& stop);
  // The hashes of the rows that want one for their story, learnt on the
  // hasher; one picture's on it.
  void StartHashing(const std::vector<Text>& paths);
  void LearnHash(const ThumbnailRequest& request, const CancelFlag& stop);
  // The texts of a row, from its story.
  static void Tell(Row& row, const PictureStory* story);
  // The tile's text from its date, title and star.
  static void SetTileText(Row& row);
  // The row of the tile at item; nullptr for none.
  const Row* RowAt(std::int32_t item) const;
  std::int32_t FocusedItem() const;
  void SelectPath(const Text& path);

  // What the tiles do (gallery_actions.cpp).
  void ShowChosen(bool fullScreen);
  void SetWallpaperChosen();
  void SaveChosen();
  void CopyChosen();
  void DeleteChosen();
  void FavouriteChosen();

  MainWindow& owner_;
  HWND hwnd_ = nullptr;
  HWND search_ = nullptr;
  HWND list_ = nullptr;
  HWND status_ = nullptr;
  HWND favouritesOnly_ = nullptr;
  int dpi_ = 96;
  HFONT font_ = nullptr;
  UniqueFont scaledFont_;
  std::int32_t boxWidth_ = 0;
  std::int32_t boxHeight_ = 0;
  HIMAGELIST images_ = nullptr;

  std::vector<Row> rows_;
  std::vector<std::int32_t> shown_;  // the rows the list shows, in its order
  bool searching_ = false;
  // The fingerprints of the files read to tell a favourite, with their
  // sizes: each file is read once while the gallery is open.
  std::map<Text, std::pair<std::uint64_t, std::uint64_t>> fingerprints_;

  // The thumbnails held: slot of each path in the image list, the path in
  // each slot (from 2 on), and when each slot was last painted.
  std::map<Text, int> slotOf_;
  std::vector<Text> slotPath_;
  std::vector<std::uint64_t> slotUsed_;
  std::uint64_t paints_ = 0;
  std::set<Text> cannotShow_;
  std::vector<std::int32_t> asked_;
  // The tile that last asked for each thumbnail not held yet.
  std::map<Text, std::int32_t> waitingAt_;
  bool wantPosted_ = false;
  std::size_t delivered_ = 0;

  std::unique_ptr<ThumbnailStore> store_;
  std::unique_ptr<ThumbnailWorkers> workers_;
  // Drops the thumbnails of pictures gone, once at each opening.
  std::thread pruner_;
  std::mutex madeLock_;
  std::vector<Made> made_;

  // The hashes of the pictures' bytes, for the stories told by hash alone:
  // learnt on one thread of their own, at below-normal priority, and kept
  // while the program runs.
  std::map<Text, PictureHash> hashes_;
  std::map<Text, std::int32_t> rowOf_;  // each path's row
  std::unique_ptr<ThumbnailWorkers> hasher_;
  std::mutex hashedLock_;
  std::vector<std::pair<Text, PictureHash>> hashed_;
  std::atomic<std::size_t> hashesRead_{0};
  bool searchAgainDue_ = false;
};
