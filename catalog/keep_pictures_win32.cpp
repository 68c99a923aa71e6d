// Keeping pictures on Windows: the target folder's listing, the pictures' and
// the folder's bytes, and the writes that never replace a file.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <span>
#include <vector>

#include "catalog/keep_pictures.h"
#include "catalog/keep_pictures_seam.h"
#include "catalog/scan_platform.h"
#include "services/files.h"
#include "services/files_seam.h"
#include "services/story_sources.h"
#include "services/text_convert.h"
#include "services/win32_handles.h"
#include "services/folder_search.h"

namespace {

// A name taken between the look at the folder and the write sends the picture
// round again with a fresh listing; a folder where names keep being taken
// under our hands gets this many rounds.
constexpr int kRounds = 8;

// The folder's items, "." and ".." left out; subfolders only by name. An
// item code page 936 cannot spell is no name a kept picture could take.
std::vector<FolderItem> ListFolder(const Text& folder) {
  std::vector<FolderItem> items;
  ListedItem found;
  FolderSearch search(FolderSearchCalls(), folder + "*", &found);
  if (!search) return items;
  do {
    if (!found.spelled || found.name == "." || found.name == "..") continue;
    FolderItem item;
    item.name = found.name;
    item.isFolder = found.isDirectory;
    item.size = found.size;
    items.push_back(std::move(item));
  } while (search.Next(&found));
  return items;
}

// Memory for whole files, used again for the next file: fresh memory for
// every picture would cost more than the read. It grows only when a file
// needs more, and a file it cannot grow for is that file's failure, never
// the program's end.
class ReadBuffer {
 public:
  explicit ReadBuffer(const FilePlatform& files) : files_(files) {}
  ~ReadBuffer() { files_.Release(data_); }
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  // Room for size bytes; false when the memory cannot be had.
  bool Reserve(std::size_t size) {
    if (size <= capacity_) return true;
    files_.Release(data_);
    capacity_ = 0;
    data_ = static_cast<std::uint8_t*>(files_.Allocate(size));
    if (data_ == nullptr) return false;
    capacity_ = size;
    return true;
  }
  std::uint8_t* data() const { return data_; }

 private:
  const FilePlatform& files_;
  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// The whole file read into buffer. The bytes read (all of them, or those
// delivered by a file that shrank meanwhile); 0 with the error when none
// could be had. A file of 2 GiB or more is refused, as the whole-file read
// refuses it.
std::size_t ReadInto(const FilePlatform& files, const Text& path, ReadBuffer& buffer,
                     DWORD& error) {
  error = 0;
  HANDLE file = files.CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return 0;
  }
  // The length from the end's position, as the whole-file read takes it.
  LONG high = 0;
  SetLastError(NO_ERROR);
  const DWORD end = files.SetFilePointer(file, 0, &high, FILE_END);
  DWORD got = 0;
  if (end == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
    error = GetLastError();
  } else if (high != 0 || end >= 0x80000000u) {
    error = ERROR_FILE_TOO_LARGE;
  } else if (end > 0 && !buffer.Reserve(end)) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  } else if (end > 0) {
    LONG back = 0;
    if (files.SetFilePointer(file, 0, &back, FILE_BEGIN) != 0 ||
        !files.ReadFile(file, buffer.data(), end, &got, nullptr)) {
      error = GetLastError();
      if (error == NO_ERROR) error = ERROR_READ_FAULT;
      got = 0;
    }
  }
  files.CloseHandle(file);
  if (got == 0 && error == 0) error = ERROR_HANDLE_EOF;  // an empty file
  return got;
}

// The picture's title in code page 936: from its entry's story, else from
// the book by its path and its bytes; the empty text where there is none or
// code page 936 cannot spell it whole.
Text KeptTitleOf(const PushEntry& entry, const StoryBook* stories,
                 std::span<const std::uint8_t> bytes) {
  std::shared_ptr<const PictureStory> story = entry.story;
  if (story == nullptr && stories != nullptr) story = StoryOf(*stories, entry.path, bytes);
  if (story == nullptr || story->title.empty()) return Text();
  return TextFromUtf8(story->title).value_or(Text());
}

}  // namespace

KeepReport KeepAllPictures(const FilePlatform& files, const PushCatalog& catalog,
                           const Text& folder) {
  return KeepAllPictures(files, catalog, folder, nullptr);
}

KeepReport KeepAllPictures(const FilePlatform& files, const PushCatalog& catalog,
                           const Text& folder, const StoryBook* stories) {
  KeepReport report;
  const std::set<std::uint64_t>& unwanted = catalog.unwanted();
  const Text target = WithClosingSeparator(folder);
  std::vector<FolderItem> items;
  bool listed = false;
  ReadBuffer picture(files), other(files);
  for (std::int32_t position = 1; position <= catalog.Count(); ++position) {
    const PushEntry entry = catalog.EntryAt(position);
    if (IsPlaceholder(entry)) continue;
    DWORD error = 0;
    const std::size_t read = ReadInto(files, entry.path, picture, error);
    // A picture the user deleted since the catalogue was made is not kept
    // again, nor counted.
    if (read != 0 && !unwanted.empty()) {
      const auto fingerprint = FingerprintOfBytes(Bytes(picture.data(), read));
      if (fingerprint && unwanted.count(*fingerprint) != 0) continue;
    }
    ++report.pictures;
    // The folder is looked at once, when the first picture needs it, and
    // again only when a name was taken behind our back.
    if (!listed) {
      items = ListFolder(target);
      listed = true;
    }

    if (read == 0) {
      report.failures.push_back({entry.name, error, {}, {}});
      continue;
    }
    const std::span<const std::uint8_t> bytes(picture.data(), read);
    const char* extension = KeptExtension(DetectPictureFormat(bytes));
    if (extension == nullptr) {
      // The file changed since the scan and holds no picture now.
      report.failures.push_back({entry.name, ERROR_INVALID_DATA, {}, {}});
      continue;
    }
    const Text stem = KeptStemOf(entry, KeptTitleOf(entry, stories, bytes));
    const auto size = static_cast<std::uint64_t>(read);
    auto sameBytes = [&](const FolderItem& item) {
      DWORD ignored = 0;
      const std::size_t length = ReadInto(files, target + item.name, other, ignored);
      return length == read && std::memcmp(other.data(), picture.data(), read) == 0;
    };

    for (int round = 1;; ++round) {
      const KeepDecision decision = DecideKeep(stem, extension, size, items, sameBytes);
      if (decision.kind == KeepDecision::Kind::AlreadyThere) {
        ++report.alreadyThere;
        break;
      }
      const FileWriteOutcome outcome =
          WriteWholeFile(files, target + decision.name, bytes, ExistingFile::Keep);
      if (outcome.written) {
        ++report.saved;
        items.push_back({decision.name, size, false});
        break;
      }
      if (outcome.error == ERROR_FILE_EXISTS && round < kRounds) {
        items = ListFolder(target);
        // A listing that does not show the name yet still keeps it from
        // being offered again.
        const bool shown = std::any_of(items.begin(), items.end(), [&](const FolderItem& item) {
          return SameFileName(item.name, decision.name);
        });
        if (!shown) items.push_back({decision.name, ~std::uint64_t{0}, false});
        continue;
      }
      report.failures.push_back(
          {decision.name, outcome.error, outcome.bytesKeptIn, outcome.leftBehind, outcome.damaged});
      break;
    }
  }
  return report;
}

KeepReport KeepAllPictures(const PushCatalog& catalog, const Text& folder) {
  return KeepAllPictures(FilePlatform(), catalog, folder);
}

KeepReport KeepAllPictures(const PushCatalog& catalog, const Text& folder,
                           const StoryBook& stories) {
  return KeepAllPictures(FilePlatform(), catalog, folder, &stories);
}
