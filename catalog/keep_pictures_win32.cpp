// Keeping pictures on Windows: the target folder's listing, the pictures' and
// the folder's bytes, and the writes that never replace a file.
#include <windows.h>

#include <algorithm>
#include <set>
#include <span>
#include <vector>

#include "catalog/keep_pictures.h"
#include "catalog/keep_pictures_seam.h"
#include "catalog/scan_platform.h"
#include "catalog/unwanted_set.h"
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
  return KeepAllPictures(files, catalog, folder, stories, KeepWatch());
}

KeepReport KeepAllPictures(const FilePlatform& files, const PushCatalog& catalog,
                           const Text& folder, const StoryBook* stories, const KeepWatch& watch) {
  KeepReport report;
  const std::set<std::uint64_t>& unwanted = catalog.unwanted();
  const Text target = WithClosingSeparator(folder);
  std::vector<FolderItem> items;
  bool listed = false;
  // The picture's bytes and those of a file in the folder that may hold the
  // same, each read into memory used again from one file to the next.
  WholeFileReader picture, other;
  for (std::int32_t position = 1; position <= catalog.Count(); ++position) {
    if (watch.stop != nullptr && watch.stop->load()) {
      report.stopped = true;
      break;
    }
    const PushEntry entry = catalog.EntryAt(position);
    if (IsPlaceholder(entry)) continue;
    const WholeFile read = picture.Read(files, entry.path);
    // A picture the user deleted since the catalogue was made, or deletes
    // while it is kept, is not kept again, nor counted.
    std::optional<std::uint64_t> fingerprint;
    if (read.error() == 0 && (!unwanted.empty() || watch.unwanted != nullptr))
      fingerprint = FingerprintOfBytes(read.bytes());
    const auto deleted = [&] {
      return fingerprint && (unwanted.count(*fingerprint) != 0 ||
                             (watch.unwanted != nullptr && watch.unwanted->Contains(*fingerprint)));
    };
    if (deleted()) continue;
    ++report.pictures;
    // The folder is looked at once, when the first picture needs it, and
    // again only when a name was taken behind our back.
    if (!listed) {
      items = ListFolder(target);
      listed = true;
    }

    if (read.error() != 0) {
      report.failures.push_back({entry.name, read.error(), {}, {}});
      continue;
    }
    const std::span<const std::uint8_t> bytes = read.bytes();
    const char* extension = KeptExtension(DetectPictureFormat(bytes));
    if (extension == nullptr) {
      // The file changed since the scan and holds no picture now.
      report.failures.push_back({entry.name, ERROR_INVALID_DATA, {}, {}});
      continue;
    }
    const auto size = static_cast<std::uint64_t>(bytes.size());
    auto sameBytes = [&](const FolderItem& item) {
      const WholeFile theirs = other.Read(files, target + item.name);
      return std::ranges::equal(theirs.bytes(), bytes);
    };
    // Made only for a picture to be written: its title may need the hash of
    // its bytes, which a picture already there is spared.
    std::optional<Text> stem;

    for (int round = 1;; ++round) {
      if (SameFileIn(size, items, sameBytes)) {
        ++report.alreadyThere;
        break;
      }
      if (deleted()) {
        --report.pictures;
        break;
      }
      if (!stem) stem = KeptStemOf(entry, KeptTitleOf(entry, stories, bytes));
      const Text name = FreeKeptName(*stem, extension, items);
      const FileWriteOutcome outcome =
          WriteWholeFile(files, target + name, bytes, ExistingFile::Keep);
      if (outcome.written && deleted()) {
        // Deleted while it was written: the delete may have looked for its
        // copies before this one was there.
        files.DeleteFileA((target + name).c_str());
        --report.pictures;
        break;
      }
      if (outcome.written) {
        ++report.saved;
        items.push_back({name, size, false});
        break;
      }
      if (outcome.error == ERROR_FILE_EXISTS && round < kRounds) {
        items = ListFolder(target);
        // A listing that does not show the name yet still keeps it from
        // being offered again.
        const bool shown = std::any_of(items.begin(), items.end(), [&](const FolderItem& item) {
          return SameFileName(item.name, name);
        });
        if (!shown) items.push_back({name, ~std::uint64_t{0}, false});
        continue;
      }
      report.failures.push_back(
          {name, outcome.error, outcome.bytesKeptIn, outcome.leftBehind, outcome.damaged});
      break;
    }
  }
  return report;
}

KeepReport KeepOnePicture(const FilePlatform& files, const PushEntry& entry,
                          std::span<const std::uint8_t> bytes, const Text& folder,
                          const StoryBook* stories) {
  KeepReport report;
  report.pictures = 1;
  const char* extension = KeptExtension(DetectPictureFormat(bytes));
  if (extension == nullptr) {
    report.failures.push_back({entry.name, ERROR_INVALID_DATA, {}, {}});
    return report;
  }
  const Text target = WithClosingSeparator(folder);
  const Text stem = KeptStemOf(entry, KeptTitleOf(entry, stories, bytes));
  WholeFileReader other;
  int round = 1;
  for (int n = 1;; ++n) {
    const Text name = KeptName(stem, extension, n);
    // Written as a copy is, under a name no file has: the name is looked up
    // once, however many files the folder holds.
    const FileWriteOutcome outcome = WriteNewFile(files, target + name, bytes);
    if (outcome.written) {
      ++report.saved;
      return report;
    }
    // Taken (a subfolder's name may also be refused): the picture already,
    // or another file's name.
    const DWORD attributes = files.GetFileAttributesA((target + name).c_str());
    const bool taken = outcome.error == ERROR_FILE_EXISTS || outcome.error == ERROR_ACCESS_DENIED;
    if (taken && attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      const WholeFile theirs = other.Read(files, target + name);
      if (theirs.error() == 0 && std::ranges::equal(theirs.bytes(), bytes)) {
        ++report.alreadyThere;
        return report;
      }
      continue;
    }
    if (outcome.error == ERROR_FILE_EXISTS && round < kRounds) {
      // Gone again meanwhile: the name is tried once more.
      ++round;
      --n;
      continue;
    }
    report.failures.push_back({name, outcome.error, {}, {}, outcome.damaged});
    return report;
  }
}

KeepReport KeepOnePicture(const PushEntry& entry, std::span<const std::uint8_t> bytes,
                          const Text& folder, const StoryBook* stories) {
  return KeepOnePicture(FilePlatform(), entry, bytes, folder, stories);
}

KeepReport KeepAllPictures(const PushCatalog& catalog, const Text& folder) {
  return KeepAllPictures(FilePlatform(), catalog, folder);
}

KeepReport KeepAllPictures(const PushCatalog& catalog, const Text& folder,
                           const StoryBook& stories) {
  return KeepAllPictures(FilePlatform(), catalog, folder, &stories);
}
