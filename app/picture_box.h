// 图片框1: the box that shows one picture stretched over its client area.
//
// It owns a copy of the bytes it was given and the picture decoded from them
// once. A GIF with more than one frame is played instead: its frames are
// composed on a canvas the size of the logical screen and stepped by a timer
// on the GUI thread. The full-screen view shows the same decoded picture or
// frame: the box tells it when that changes. A double-click is reported to
// the parent as WM_COMMAND with STN_DBLCLK, as a static control does.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "services/picture.h"
#include "services/picture/gif_animation.h"
#include "services/story.h"
#include "services/text.h"

struct DecodedPictureFree {
  void operator()(DecodedPicture* picture) const { FreeDecodedPicture(picture); }
};
using DecodedPicturePtr = std::unique_ptr<DecodedPicture, DecodedPictureFree>;

// A picture made ready before it is asked for: its file's bytes and the
// picture decoded from them for an area (DecodePictureToShow); nullptr where
// that was not done: a GIF, which may be animated, an icon or a cursor (a
// handle of the system's, made on the window's thread), or a file that does
// not decode. With it, where it was made, the bytes' hash the stories are
// looked up by.
struct PreparedPicture {
  ByteBuffer bytes;
  ShowArea area;
  DecodedPicturePtr decoded;
  std::optional<PictureHash> hash;
};

class PictureBox {
 public:
  static constexpr const char* kClassName = "VerandelPictureBox";
  // Sent to the parent as WM_COMMAND's notification code when a viewer comes
  // or goes, and with it the area pictures are shown in.
  static constexpr WORD kShowAreaChanged = 0x0100;

  PictureBox() = default;
  ~PictureBox();
  PictureBox(const PictureBox&) = delete;
  PictureBox& operator=(const PictureBox&) = delete;

  // Creates the box hidden as a child of parent.
  bool Create(HWND parent, int id, int x, int y, int width, int height);
  HWND hwnd() const { return hwnd_; }

  // Stores a copy of bytes (the caller keeps its buffer), decodes the copy and
  // invalidates the box; the next paint shows it.
  void SetPicture(const ByteBuffer& bytes);
  // The same with a buffer the caller lets go of: the box keeps it itself
  // instead of a copy (a large picture's bytes are not copied once more).
  void SetPicture(ByteBuffer&& bytes);
  // The same with a picture made ready: its decoded picture is shown as it
  // is; one not decoded is decoded here as SetPicture does.
  void SetPrepared(PreparedPicture&& prepared);
  // The area the picture on show is decoded for: the viewer's, the picture
  // fitted whole, while there is a viewer; else the box's own, stretched.
  ShowArea CurrentShowArea() const;
  // The area a viewer shows the picture in: its client area, fitted whole.
  static ShowArea AreaOfViewer(HWND viewer);
  // The picture on show, given up as a picture made ready for `area`: its
  // bytes and what was decoded from them for that area. Nothing, and the
  // box unchanged, for an animation, a picture not decoded, or one decoded
  // for another area. The box shows nothing after, until the next picture.
  std::optional<PreparedPicture> GiveUpShown(const ShowArea& area);
  // Whether the picture on show, decoded smaller than its full size, falls
  // short of its place in `area` (PlacedSize): shown there, it is decoded
  // again. False for no picture, an icon and an animation.
  bool TooSmallFor(const ShowArea& area) const;
  // How many times the box has decoded a picture itself, on the window's
  // thread (a picture made ready comes decoded).
  std::size_t Decodes() const { return decodes_; }
  // A new buffer holding exactly the stored bytes.
  ByteBuffer GetPicture() const;
  // The stored bytes themselves, until the next SetPicture.
  std::span<const std::uint8_t> PictureBytes() const { return bytes_.bytes(); }
  // The stored bytes' hash, where it was made (with the picture made ready,
  // or kept here once made); nothing otherwise.
  const std::optional<PictureHash>& BytesHash() const { return hash_; }
  void KeepBytesHash(const PictureHash& hash) { hash_ = hash; }

  // The picture on show: the decoded picture, the animation's frame on show,
  // or nullptr.
  const DecodedPicture* Shown() const { return animation_ ? &frame_ : decoded_; }
  // Counts the pictures and frames put on show: it changes with each.
  std::uint64_t ShownSerial() const { return shownSerial_; }
  // A window that shows the same picture, invalidated with the box whenever
  // the picture or the frame on show changes; nullptr for none. While it
  // covers the box, the box is not drawn; it is drawn again once the viewer
  // is gone. The same viewer set again has changed its size: the picture is
  // decoded for it again where it is now too small.
  void SetViewer(HWND viewer);

  bool IsAnimating() const { return animation_.has_value(); }
  // Frames put on show since the last SetPicture.
  std::size_t FramesShown() const { return framesShown_; }
  COLORREF background() const { return background_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

  LRESULT OnCreate();
  LRESULT OnPaint();
  LRESULT OnTimer(WPARAM id);
  LRESULT OnDoubleClick();
  LRESULT OnDestroy();

  void ClearPicture();
  // Decodes the stored bytes for the area now shown in (the animation aside).
  void DecodeForShowing();
  // Decodes the stored bytes again where the picture on show was decoded
  // smaller than the area it is shown in now.
  void DecodeAgainWhereTooSmall();
  bool StartAnimation();
  void ShowNextFrame();
  void Invalidate();
  bool CoveredByViewer() const;

  HWND hwnd_ = nullptr;
  ByteBuffer bytes_;
  std::optional<PictureHash> hash_;
  DecodedPicture* decoded_ = nullptr;
  ShowArea decodedFor_;  // the area decoded_ was decoded for
  COLORREF background_ = 0;
  HBRUSH backgroundBrush_ = nullptr;
  HWND viewer_ = nullptr;
  std::uint64_t shownSerial_ = 0;
  std::size_t decodes_ = 0;

  // The GIF player: the parsed frames, and the composed frame on show drawn
  // with the same rule as any decoded picture.
  std::optional<GifAnimation> animation_;
  DecodedPicture frame_;
  std::size_t framesShown_ = 0;
};
