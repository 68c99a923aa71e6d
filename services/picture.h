// Win32 edge of the pictures: decoding into a DecodedPicture (icons become
// icon handles), drawing, device bitmaps, and measuring a picture file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "services/picture/format.h"
#include "services/picture/image.h"
#include "services/picture/readers.h"
#include "services/picture/shown_size.h"
#include "services/text.h"

struct DecodedPicture {
  PictureFormat format = PictureFormat::None;
  std::int32_t width = 0;  // the picture's own size, which is what is placed
  std::int32_t height = 0;
  HICON icon = nullptr;  // Icon and Cursor only
  // Every other format: top-down BGRA, straight alpha; the picture's size,
  // or smaller for a picture decoded for showing.
  Image image;
};

// A new picture owned by the caller, or nullptr: fewer than 8 bytes, bytes of
// no known format, or a reader or the icon functions that fail. The bytes are
// only read.
DecodedPicture* DecodePicture(const std::uint8_t* bytes, std::int32_t size);
// DecodePicture for showing in the area: a JPEG's pixels decoded at the scale
// shown_size.h picks (the picture's own size in width and height), every
// other format as DecodePicture makes it. Gives nullptr for the same bytes as
// DecodePicture, and once cancel is set.
DecodedPicture* DecodePictureToShow(const std::uint8_t* bytes, std::int32_t size,
                                    const ShowArea& area, const CancelFlag* cancel = nullptr);
// Destroys the icon, frees the pixels and the record; nullptr does nothing.
void FreeDecodedPicture(DecodedPicture* picture);
// Draws the picture stretched over (x, y, width, height); a PNG's transparent
// parts over background (0x00BBGGRR). Draws nothing when a bitmap cannot be
// made; false then.
bool DrawPicture(HDC dc, const DecodedPicture* picture, COLORREF background, int x, int y,
                 int width, int height);
// A bitmap compatible with the screen, of the picture's size, transparent
// parts white; a 1-bit PCX gives a monochrome bitmap. nullptr when there is
// no picture. The caller deletes it with DeleteObject.
HBITMAP DecodeToBitmap(const std::uint8_t* bytes, std::int32_t size);
// For callers that only want the size: the bitmap DecodeToBitmap makes, of
// the same size and format, but a colour picture's pixels are never copied
// into it (their contents are unset). nullptr when there is no picture.
HBITMAP DecodeToBlankBitmap(const std::uint8_t* bytes, std::int32_t size);
// The size of the bitmap DecodeToBlankBitmap makes, without making one where
// the display has made a bitmap of that size and depth for a picture of that
// kind before (the display answers the same for the same size; making and
// freeing a screen-sized bitmap costs more than reading the file); nothing
// when there is no picture or no bitmap.
std::optional<PictureSize> BlankBitmapSize(Bytes bytes);

// The icon the platform makes from the image of an icon or cursor file that
// ChooseIconEntry (readers.h) picks for `width`: CreateIconFromResourceEx at
// the image's own size, or else (an image of other than 16 bits)
// CreateIconFromResource. nullptr when the directory or the image's headers
// do not agree with the file, or the icon functions fail. The caller destroys
// it.
HICON MakeIconFromFile(Bytes file, std::uint8_t width = 32);

// Measurement: the size of the bitmap the file's picture makes (the
// platform's bitmap loader is the fallback); 0 x 0 for anything that cannot
// be measured. The file is read once and measured without making the picture;
// safe to call from several threads at once.
PictureSize MeasurePictureFile(const Text& path);
// For the scan, which keeps only pictures wider than high: a file whose header
// declares a picture no wider than high gives that size without the rest of
// the file being checked, for it is left out whether or not a picture could
// be made of it; any other file is measured as MeasurePictureFile does.
PictureSize MeasurePictureFileForScan(const Text& path);
// The same two for a file already read.
PictureSize MeasurePictureBytes(Bytes bytes);
PictureSize MeasurePictureBytesForScan(Bytes bytes);
// Each of these measures the file afresh.
std::int32_t GetPictureWidth(const Text& path);
std::int32_t GetPictureHeight(const Text& path);
