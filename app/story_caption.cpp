#include "app/story_caption.h"

#include <algorithm>
#include <string>

#include "services/text_convert.h"

namespace {

// At 96 DPI, in pixels: the margin to the picture's left and the view's
// bottom edge, the height of the two lines, the gap between them and the
// shadow's offset.
constexpr int kMargin = 24;
constexpr int kTitleHeight = 36;
constexpr int kCreditHeight = 20;
constexpr int kGap = 4;
constexpr int kShadow = 2;

const COLORREF kInk = RGB(255, 255, 255);
const COLORREF kShadowInk = RGB(16, 16, 16);

// The face of the window's font (DEFAULT_GUI_FONT), its lines height pixels
// high.
HFONT MakeFont(int height, int weight) {
  LOGFONTW face = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
  face.lfHeight = height;  // the cell's height, so that the lines stack exactly
  face.lfWidth = 0;
  face.lfWeight = weight;
  face.lfQuality = ANTIALIASED_QUALITY;  // smoothed over any picture, with no coloured fringe
  return CreateFontIndirectW(&face);
}

// One line, bottom-left in `line`, cut with an ellipsis where it is wider:
// the shadow first, then the letters.
void DrawLine(HDC dc, const std::wstring& text, HFONT font, RECT line, int shadow) {
  HGDIOBJ old = SelectObject(dc, font);
  const UINT format = DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
  SetTextColor(dc, kShadowInk);
  for (int offset = 1; offset <= shadow; ++offset) {
    RECT moved = line;
    OffsetRect(&moved, offset, offset);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &moved, format);
  }
  SetTextColor(dc, kInk);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line, format);
  SelectObject(dc, old);
}

}  // namespace

StoryCaptionPlace PlaceStoryCaption(const RECT& area, const RECT& picture, int dpi) {
  if (dpi <= 0) dpi = 96;
  auto scaled = [dpi](int figure) { return MulDiv(figure, dpi, 96); };
  StoryCaptionPlace place = {};
  int margin = scaled(kMargin);
  place.titleHeight = scaled(kTitleHeight);
  place.creditHeight = scaled(kCreditHeight);
  place.gap = scaled(kGap);
  place.shadow = std::max(1, scaled(kShadow));
  // The bottom sixth holds the margin, both lines and the shadow: where it
  // is lower (a small view at a high DPI), all of them shrink alike.
  const int sixth = (area.bottom - area.top) / 6;
  const int needed = margin + place.titleHeight + place.gap + place.creditHeight + place.shadow;
  if (needed > sixth && needed > 0) {
    auto shrink = [&](int figure) { return MulDiv(figure, std::max(sixth, 0), needed); };
    margin = shrink(margin);
    place.titleHeight = shrink(place.titleHeight);
    place.creditHeight = shrink(place.creditHeight);
    place.gap = shrink(place.gap);
    place.shadow = shrink(place.shadow);
  }
  const bool onPicture = picture.right > picture.left && picture.bottom > picture.top;
  const LONG left = onPicture ? std::max(area.left, picture.left) : area.left;
  const LONG right = onPicture ? std::min(area.right, picture.right) : area.right;
  place.band.left = left + margin;
  place.band.right = std::max(place.band.left, right - margin);
  place.band.bottom = area.bottom - margin;
  place.band.top = area.bottom - sixth;
  return place;
}

void PaintStoryCaption(HDC dc, const StoryCaptionPlace& place, const PictureStory& story) {
  if (story.title.empty() && story.credit.empty()) return;
  if (place.titleHeight <= 0 || place.band.right <= place.band.left) return;
  const int saved = SaveDC(dc);
  // Nothing of it, its shadow included, ever reaches above the bottom sixth.
  IntersectClipRect(dc, place.band.left, place.band.top, place.band.right + place.shadow,
                    place.band.bottom + place.shadow);
  SetBkMode(dc, TRANSPARENT);
  RECT line = place.band;
  if (!story.credit.empty()) {
    HFONT font = MakeFont(place.creditHeight, FW_NORMAL);
    DrawLine(dc, WideFromUtf8(story.credit), font, line, place.shadow);
    DeleteObject(font);
    line.bottom -= place.creditHeight + place.gap;
  }
  if (!story.title.empty()) {
    HFONT font = MakeFont(place.titleHeight, FW_BOLD);
    DrawLine(dc, WideFromUtf8(story.title), font, line, place.shadow);
    DeleteObject(font);
  }
  RestoreDC(dc, saved);
}
