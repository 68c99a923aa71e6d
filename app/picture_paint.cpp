#include "app/picture_paint.h"

#include <cstring>

#include "services/picture/composite.h"
#include "services/picture/scale.h"
#include "services/picture/shown_size.h"

RECT PlacePicture(int width, int height, int areaWidth, int areaHeight, PictureFit fit) {
  // The same rounding as the size a JPEG is decoded at for the area.
  const PictureSize placed =
      PlacedSize({width, height}, ShowArea{areaWidth, areaHeight, fit == PictureFit::Whole});
  if (placed.width <= 0 || placed.height <= 0) return {0, 0, 0, 0};
  const int left = (areaWidth - placed.width) / 2;
  const int top = (areaHeight - placed.height) / 2;
  return {left, top, left + placed.width, top + placed.height};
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

// Copies the picture resized to its place; false when it cannot be made.
bool DrawResized(HDC dc, const DecodedPicture& picture, const RECT& placed, COLORREF background,
                 ResizedPicture& resized) {
  const int width = placed.right - placed.left;
  const int height = placed.bottom - placed.top;
  // A JPEG's pixels made at the size of their place (decoded for showing
  // whole) are copied as they are: every pixel is opaque.
  const Image* source = nullptr;
  if (picture.format == PictureFormat::Jpeg && picture.image.width == width &&
      picture.image.height == height && picture.image.pixels) {
    resized.image.reset();
    source = &picture.image;
  }
  const bool current = resized.image && resized.madeFor == resized.shown &&
                       resized.image->width == width && resized.image->height == height;
  if (source == nullptr && !current) {
    // One resized picture at a time: one of the same size is made again in
    // its own memory, as the view steps through pictures of one shape.
    const bool sameSize =
        resized.image && resized.image->width == width && resized.image->height == height;
    if (!sameSize) {
      resized.image.reset();
      resized.image = AllocateImage(width, height, PixelFill::None);
    }
    if (!resized.image || !ResizeInto(picture.image, *resized.image)) {
      resized.image.reset();
      return false;
    }
    resized.madeFor = resized.shown;
    if (picture.format == PictureFormat::Png) {
      CompositeOverBackground(*resized.image, GetBValue(background), GetGValue(background),
                              GetRValue(background));
    }
  }
  if (source == nullptr) source = &*resized.image;
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows run from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return SetDIBitsToDevice(dc, placed.left, placed.top, static_cast<DWORD>(width),
                           static_cast<DWORD>(height), 0, 0, 0, static_cast<UINT>(height),
                           source->pixels.get(), &info, DIB_RGB_COLORS) > 0;
}

}  // namespace

void PaintPicture(HDC dc, const RECT& area, const DecodedPicture* picture, const PictureLook& look,
                  ResizedPicture* resized) {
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
  bool drawn = resized != nullptr && picture->icon == nullptr &&
               DrawResized(dc, *picture, placed, look.background, *resized);
  if (!drawn) {
    drawn = DrawPicture(dc, picture, look.background, placed.left, placed.top,
                        placed.right - placed.left, placed.bottom - placed.top);
  }
  if (!drawn && opaque) Fill(dc, placed, look.backgroundBrush);
}
