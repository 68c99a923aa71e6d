#include "app/neighbours.h"

#include "services/files.h"
#include "services/picture/format.h"
#include "services/story_sources.h"

std::optional<FileStamp> StampOf(const Text& path, decltype(&::GetFileAttributesExA) attributes) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!attributes(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  FileStamp stamp;
  stamp.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  stamp.written = (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                  data.ftLastWriteTime.dwLowDateTime;
  return stamp;
}

std::optional<PreparedPicture> PreparePicture(const PrepareRequest& request,
                                              const CancelFlag& cancelled) {
  PreparedPicture prepared;
  prepared.area = request.area;
  prepared.bytes = ReadWholeFile(request.path);
  if (cancelled) return std::nullopt;
  // A GIF may be animated: the box plays it from its bytes as ever. An icon
  // or a cursor is a handle of the system's, which is made and destroyed on
  // the window's thread: the box makes it from the bytes (it is small).
  const PictureFormat format = DetectPictureFormat(prepared.bytes.bytes());
  if (format == PictureFormat::Gif || format == PictureFormat::Icon ||
      format == PictureFormat::Cursor)
    return prepared;
  prepared.decoded.reset(
      DecodePictureToShow(prepared.bytes.data(), prepared.bytes.size(), request.area, &cancelled));
  if (cancelled) return std::nullopt;
  return prepared;
}

NeighbourPreparer::NeighbourPreparer()
    : prefetcher_(
          [this](const PrepareRequest& request,
                 const std::atomic<bool>& cancelled) -> std::optional<Ready> {
            const std::optional<FileStamp> before = Stamp(request.path);
            if (!before) return std::nullopt;
            if (seam_.beforeRead) seam_.beforeRead(request);
            if (cancelled) return std::nullopt;
            std::optional<PreparedPicture> picture = PreparePicture(request, cancelled);
            // The stories are looked up by the bytes' hash: made here, not
            // on the window's thread at the step.
            if (picture && hashWanted_ && !cancelled && !picture->bytes.empty())
              picture->hash = HashPicture(picture->bytes.bytes());
            // A file written while it was read is left for the window to read.
            if (!picture || Stamp(request.path) != before) return std::nullopt;
            return Ready{*before, std::move(*picture)};
          },
          [] { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }) {}

void NeighbourPreparer::Want(const std::vector<PrepareRequest>& wanted) {
  prefetcher_.Want(wanted);
}

void NeighbourPreparer::Retain(const std::vector<PrepareRequest>& wanted) {
  prefetcher_.Retain(wanted);
}

std::optional<PreparedPicture> NeighbourPreparer::Take(const PrepareRequest& request,
                                                       FileStamp* stamp) {
  std::optional<Ready> ready = prefetcher_.Take(request);
  if (!ready) return std::nullopt;
  // Changed or gone since it was read: the caller reads it again.
  if (Stamp(request.path) != ready->stamp) return std::nullopt;
  if (stamp != nullptr) *stamp = ready->stamp;
  return std::move(ready->picture);
}

void NeighbourPreparer::Give(const PrepareRequest& request, const FileStamp& stamp,
                             PreparedPicture&& picture) {
  prefetcher_.Give(request, Ready{stamp, std::move(picture)});
}
