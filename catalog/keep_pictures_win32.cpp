// Keeping pictures on Windows: the target folder's listing, the pictures' and
// the folder's bytes, and the writes that never replace a file.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "catalog/keep_pictures.h"
#include "catalog/keep_pictures_seam.h"
#include "services/files.h"
#include "services/files_seam.h"

namespace {

// A name taken between the look at the folder and the write sends the picture
// round again with a fresh listing; a folder where names keep being taken
// under our hands gets this many rounds.
constexpr int kRounds = 8;

// The folder's items, "." and ".." left out; subfolders only by name.
std::vector<FolderItem> ListFolder(const Text& folder) {
  std::vector<FolderItem> items;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return items;
  do {
    const Text name = found.cFileName;
    if (name == "." || name == "..") continue;
    FolderItem item;
    item.name = name;
    item.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    items.push_back(std::move(item));
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return items;
}

// The picture's bytes, or the error that kept them out of reach.
ByteBuffer ReadPicture(const FilePlatform& files, const Text& path, DWORD& error) {
  SetLastError(NO_ERROR);
  ByteBuffer bytes = ReadWholeFile(files, path);
  error = 0;
  if (bytes.empty()) {
    error = GetLastError();
    // An empty file, or one that shrank to nothing, leaves no error behind.
    if (error == NO_ERROR) error = ERROR_HANDLE_EOF;
  }
  return bytes;
}

bool SameContent(const FilePlatform& files, const Text& path, const ByteBuffer& bytes) {
  const ByteBuffer other = ReadWholeFile(files, path);
  return other.size() == bytes.size() &&
         std::memcmp(other.data(), bytes.data(), static_cast<std::size_t>(bytes.size())) == 0;
}

}  // namespace

KeepReport KeepAllPictures(const FilePlatform& files, const PushCatalog& catalog,
                           const Text& folder) {
  KeepReport report;
  const Text target = WithClosingSeparator(folder);
  std::vector<FolderItem> items;
  bool listed = false;
  for (std::int32_t position = 1; position <= catalog.Count(); ++position) {
    const PushEntry entry = catalog.EntryAt(position);
    if (IsPlaceholder(entry)) continue;
    ++report.pictures;
    // The folder is looked at once, when the first picture needs it, and
    // again only when a name was taken behind our back.
    if (!listed) {
      items = ListFolder(target);
      listed = true;
    }

    DWORD error = 0;
    const ByteBuffer bytes = ReadPicture(files, entry.path, error);
    if (bytes.empty()) {
      report.failures.push_back({entry.name, error, {}, {}});
      continue;
    }
    const char* extension = KeptExtension(DetectPictureFormat(bytes.bytes()));
    if (extension == nullptr) {
      // The file changed since the scan and holds no picture now.
      report.failures.push_back({entry.name, ERROR_INVALID_DATA, {}, {}});
      continue;
    }
    const Text stem = KeptStemOf(entry);
    const auto size = static_cast<std::uint64_t>(bytes.size());
    auto sameBytes = [&](const FolderItem& item) {
      return SameContent(files, target + item.name, bytes);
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
          {decision.name, outcome.error, outcome.bytesKeptIn, outcome.leftBehind});
      break;
    }
  }
  return report;
}

KeepReport KeepAllPictures(const PushCatalog& catalog, const Text& folder) {
  return KeepAllPictures(FilePlatform(), catalog, folder);
}
