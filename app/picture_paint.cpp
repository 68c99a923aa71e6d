#include "app/picture_paint.h"

RECT PlacePicture(int width, int height, int areaWidth, int areaHeight, PictureFit fit) {
  if (areaWidth <= 0 || areaHeight <= 0) return {0, 0, 0, 0};
  if (fit == PictureFit::Stretch) return {0, 0, areaWidth, areaHeight};
  if (width <= 0 || height <= 0) return {0, 0, 0, 0};
  // Wider than the area's proportions: it takes the full width; else the
  // full height. Compared in 64 bits, as a 32-bit product may overflow.
  int placedWidth = areaWidth;
  int placedHeight = areaHeight;
  if (static_cast<long long>(width) * areaHeight >= static_cast<long long>(height) * areaWidth) {
    placedHeight = MulDiv(height, areaWidth, width);
  } else {
    placedWidth = MulDiv(width, areaHeight, height);
  }
  if (placedWidth < 1) placedWidth = 1;
  if (placedHeight < 1) placedHeight = 1;
  const int left = (areaWidth - placedWidth) / 2;
  const int top = (areaHeight - placedHeight) / 2;
  return {left, top, left + placedWidth, top + placedHeight};
}

namespace {

void Fill(HDC dc, const RECT& rect, HBRUSH brush) {
  if (rect.right > rect.left && rect.bottom > rect.top) FillRect(dc, &rect, brush);
}

void PaintText(HDC dc, const RECT& area, const PictureLook& look) {
  if (look.text == nullptr || look.text[0] == '\0') return;
  HGDIOBJ previousFont = look.font != nullptr ? SelectObject(dc, look.font) : nullptr;
  const COLORREF previousColour = SetTextColor(dc, look.textColour);
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  RECT box = area;
  DrawTextA(dc, look.text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SetBkMode(dc, previousMode);
  SetTextColor(dc, previousColour);
  if (previousFont != nullptr) SelectObject(dc, previousFont);
}

}  // namespace

void PaintPicture(HDC dc, const RECT& area, const DecodedPicture* picture,
                  const PictureLook& look) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  RECT placed = picture != nullptr
                    ? PlacePicture(picture->width, picture->height, width, height, look.fit)
                    : RECT{0, 0, 0, 0};
  OffsetRect(&placed, area.left, area.top);
  // An icon is drawn over what is there, so the background goes under it;
  // anything else covers its rectangle, and only the rest is filled first,
  // so that stepping through pictures never flashes the background.
  const bool opaque = picture != nullptr && picture->icon == nullptr && !IsRectEmpty(&placed);
  if (!opaque) {
    Fill(dc, area, look.backgroundBrush);
  } else {
    Fill(dc, {area.left, area.top, area.right, placed.top}, look.backgroundBrush);
    Fill(dc, {area.left, placed.bottom, area.right, area.bottom}, look.backgroundBrush);
    Fill(dc, {area.left, placed.top, placed.left, placed.bottom}, look.backgroundBrush);
    Fill(dc, {placed.right, placed.top, area.right, placed.bottom}, look.backgroundBrush);
  }
  if (picture == nullptr) {
    PaintText(dc, area, look);
    return;
  }
  if (IsRectEmpty(&placed)) return;
  const bool drawn = DrawPicture(dc, picture, look.background, placed.left, placed.top,
                                 placed.right - placed.left, placed.bottom - placed.top);
  if (!drawn && opaque) Fill(dc, placed, look.backgroundBrush);
}
