/*
 * Sends the bytes to the reader for the format DetectPictureFormat reports, either to decode a
 * full Image or only to measure its sides. Both functions pass the caller's limits on unchanged,
 * and neither gives a result for icons, cursors or unrecognised data.
 */
#include "services/picture/format.h"
#include "services/picture/readers.h"

std::optional<Image> DecodeImage(Bytes bytes, const PictureLimits& limits) {
  switch (DetectPictureFormat(bytes)) {
    case PictureFormat::Bmp:
      return DecodeBmp(bytes, limits);
    case PictureFormat::Jpeg:
      return DecodeJpeg(bytes, limits);
    case PictureFormat::Png:
      return DecodePng(bytes, limits);
    case PictureFormat::Gif:
      return DecodeGif(bytes, limits);
    case PictureFormat::Pcx8:
    case PictureFormat::Pcx1:
      return DecodePcx(bytes, limits);
    // Icons and cursors have no reader in this dispatch, so both functions give nothing for them,
    // as for unknown data.
    case PictureFormat::Icon:
    case PictureFormat::Cursor:
    case PictureFormat::None:
      break;
  }
  return std::nullopt;
}

std::optional<PictureSize> MeasureImage(Bytes bytes, const PictureLimits& limits) {
  switch (DetectPictureFormat(bytes)) {
    case PictureFormat::Bmp:
      return MeasureBmp(bytes, limits);
    case PictureFormat::Jpeg:
      return MeasureJpeg(bytes, limits);
    case PictureFormat::Png:
      return MeasurePng(bytes, limits);
    case PictureFormat::Gif: {
      // Whether a GIF gives a picture rests on its image data: it is decoded.
      std::optional<Image> image = DecodeGif(bytes, limits);
      if (!image) return std::nullopt;
      // DecodeGif returns the whole logical screen, so this is the screen's size, not the first
      // image's.
      return PictureSize{image->width, image->height};
    }
    case PictureFormat::Pcx8:
    case PictureFormat::Pcx1:
      return MeasurePcx(bytes, limits);
    case PictureFormat::Icon:
    case PictureFormat::Cursor:
    case PictureFormat::None:
      break;
  }
  return std::nullopt;
}
