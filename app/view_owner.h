// What the full-screen view asks of the window it belongs to: the picture on
// show and its entry, the steps through the catalogue, and where the focus
// goes back to. The view knows the window only through this.
#pragma once

#include <windows.h>

#include <cstdint>

#include "app/picture_paint.h"
#include "catalog/push_catalog.h"

class ViewOwner {
 public:
  // Bit 30 of a key message's lParam: the key was down already (a repeat).
  static constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;

  ViewOwner() = default;
  virtual ~ViewOwner() = default;
  ViewOwner(const ViewOwner&) = delete;
  ViewOwner& operator=(const ViewOwner&) = delete;

  // The window; nullptr before it is made and after it is gone.
  virtual HWND hwnd() const = 0;
  // The picture on show as decoded (or the frame its animation is on), and a
  // number that changes whenever that picture does; nullptr for none.
  virtual const DecodedPicture* ShownPicture() const = 0;
  virtual std::uint64_t ShownPictureSerial() const = 0;
  // The catalogue's entry on show; nullptr for none.
  virtual const PushEntry* ShownEntry() const = 0;
  // The steps, as the window's own buttons take them.
  virtual void ShowOlder() = 0;
  virtual void ShowNewer() = 0;
  virtual void ShowNewest() = 0;
  // Deletes the picture on show as the window's own command does, after its
  // question.
  virtual void DeleteShown() = 0;
  // Marks or unmarks the picture on show as a favourite, as the window's own
  // command does.
  virtual void MarkShownFavourite() = 0;
  // The window that shows the picture too, and is painted anew when it
  // changes; nullptr for none. Set again when its size changes.
  virtual void SetViewer(HWND viewer) = 0;
  // Where the focus goes back to when the control that had it is gone.
  virtual HWND FirstFocus() const = 0;
};
