#include "services/picture/format.h"
#include "services/picture/readers.h"

std::optional<Image> DecodeImage(Bytes bytes) {
  switch (DetectPictureFormat(bytes)) {
    case PictureFormat::Bmp:
      return DecodeBmp(bytes);
    case PictureFormat::Jpeg:
      return DecodeJpeg(bytes);
    case PictureFormat::Png:
      return DecodePng(bytes);
    case PictureFormat::Gif:
      return DecodeGif(bytes);
    case PictureFormat::Pcx8:
    case PictureFormat::Pcx1:
      return DecodePcx(bytes);
    case PictureFormat::Icon:
    case PictureFormat::Cursor:
    case PictureFormat::None:
      break;
  }
  return std::nullopt;
}

std::optional<PictureSize> MeasureImage(Bytes bytes) {
  switch (DetectPictureFormat(bytes)) {
    case PictureFormat::Bmp:
      return MeasureBmp(bytes);
    case PictureFormat::Jpeg:
      return MeasureJpeg(bytes);
    case PictureFormat::Png:
      return MeasurePng(bytes);
    case PictureFormat::Gif: {
      // Whether a GIF gives a picture rests on its image data: it is decoded.
      std::optional<Image> image = DecodeGif(bytes);
      if (!image) return std::nullopt;
      return PictureSize{image->width, image->height};
    }
    case PictureFormat::Pcx8:
    case PictureFormat::Pcx1:
      return MeasurePcx(bytes);
    case PictureFormat::Icon:
    case PictureFormat::Cursor:
    case PictureFormat::None:
      break;
  }
  return std::nullopt;
}
