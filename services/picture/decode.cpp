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
    case PictureFormat::Icon:
    case PictureFormat::Cursor:
    case PictureFormat::None:
      break;
  }
  return std::nullopt;
}
