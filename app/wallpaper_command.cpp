/*
 * Runs the windowless /wallpaper command. WallpaperArguments takes the words after the switch from
 * the raw command line, and WallpaperChoiceOf reads the choice from the first of them.
 * RunWallpaper then builds the same catalogue the window uses, through the index, and stores the
 * index's changes at once. It drops placeholders, so positions run from 1 to the number of real
 * entries. Newest takes the last position, while next and favourite start from the entry that
 * matches the present desktop wallpaper, and the chosen picture goes to the desktop.
 */
#include "app/wallpaper_command.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <random>

#include "app/console_lines.h"
#include "app/program.h"
#include "catalog/catalog_index.h"
#include "catalog/delete_picture.h"
#include "catalog/favourites.h"
#include "catalog/keep_pictures.h"
#include "catalog/push_catalog.h"
#include "catalog/scan_platform.h"
#include "services/files.h"
#include "services/settings.h"
#include "services/wallpaper.h"

namespace {

constexpr const char* kUsage = "用法：Verandel.exe /wallpaper newest|next|favourite";

// Splits on spaces and tabs and drops quotes wherever they fall, so a quote never parts words: a"b
// c" gives ab and c. A run of blanks makes no empty word.
std::vector<std::wstring> Words(const std::wstring& text) {
  std::vector<std::wstring> words;
  std::wstring word;
  for (const wchar_t c : text) {
    if (c == L'"') continue;
    if (c == L' ' || c == L'\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The present wallpaper as the desktop's settings name it.
PresentWallpaper PresentDesktopWallpaper() {
  PresentWallpaper present;
  char path[MAX_PATH * 2] = {};
  // RegGetValueA takes the buffer size in bytes. On any failure, a buffer too small included,
  // present is returned just as it was made.
  DWORD size = sizeof path;
  if (RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper", RRF_RT_REG_SZ, nullptr,
                   path, &size) != ERROR_SUCCESS)
    return present;
  present.path = path;
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A size is taken only for a path that exists and is not a folder. The two 32-bit halves are
  // joined, so high 1 and low 5 give 4294967301.
  if (!present.path.empty() &&
      GetFileAttributesExA(present.path.c_str(), GetFileExInfoStandard, &data) &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    present.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return present;
}

bool InFolder(const Text& path, const Text& folder) {
  const Text prefix = WithClosingSeparator(folder);
  // Only the prefix's length is compared, by SameFileName, and the path must be strictly longer,
  // so a path no longer than the prefix is never counted as inside it.
  return path.size() > prefix.size() && SameFileName(path.substr(0, prefix.size()), prefix);
}

// The file handed to the system for entry: Windows deletes its own pictures
// a few weeks after they came, so where the folder the pictures are kept in
// holds a copy of one, the copy goes to the desktop.
Text FileForDesktop(const PushEntry& entry, const std::optional<Text>& keptFolder) {
  // Every case but one falls back to the entry's own path: no kept folder, an entry already inside
  // it, an empty or unreadable file, or no copy found. Otherwise the first kept copy is used.
  if (!keptFolder || InFolder(entry.path, *keptFolder)) return entry.path;
  const ByteBuffer bytes = ReadWholeFile(entry.path);
  if (bytes.empty()) return entry.path;
  const std::vector<Text> copies = KeptCopies(*keptFolder, bytes.bytes());
  return copies.empty() ? entry.path : copies.front();
}

}  // namespace

std::optional<std::vector<std::wstring>> WallpaperArguments(const wchar_t* commandLine) {
  if (commandLine == nullptr || *commandLine == L'\0') return std::nullopt;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
  if (arguments == nullptr) return std::nullopt;
  std::wstring rest;
  // Element 0, the program, is skipped. The rest are joined with blanks for Words to split again,
  // which also splits an argument that holds blanks.
  for (int i = 1; i < count; ++i) rest += std::wstring(arguments[i]) + L" ";
  // The array from CommandLineToArgvW is freed with LocalFree, after its strings have been copied
  // into rest.
  LocalFree(arguments);
  std::vector<std::wstring> words = Words(rest);
  // The switch is dropped, so the returned words begin with the choice.
  if (words.empty() || lstrcmpiW(words.front().c_str(), L"/wallpaper") != 0) return std::nullopt;
  words.erase(words.begin());
  return words;
}

std::optional<WallpaperChoice> WallpaperChoiceOf(const std::vector<std::wstring>& words) {
  if (words.empty()) return std::nullopt;
  const wchar_t* word = words.front().c_str();
  if (lstrcmpiW(word, L"newest") == 0) return WallpaperChoice::Newest;
  if (lstrcmpiW(word, L"next") == 0) return WallpaperChoice::Next;
  if (lstrcmpiW(word, L"favourite") == 0 || lstrcmpiW(word, L"favorite") == 0)
    return WallpaperChoice::Favourite;
  return std::nullopt;
}

int RunWallpaper(const std::vector<std::wstring>& words) {
  // Keeps the process's earlier error-mode flags and adds two, so that a missing drive or an
  // unopenable file fails quietly instead of raising a system dialog.
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const ConsoleLines console;
  const std::optional<WallpaperChoice> choice = WallpaperChoiceOf(words);
  if (!choice) {
    console.Line(kUsage);
    return kWallpaperWrongCommandLine;
  }
  MakeOwnFolderCurrent();

  // The pictures the window would show: the same options, the same index
  // and its unwanted list. The index spares the files it knows, so that no
  // picture is read but the one handed to the system.
  const std::unique_ptr<CatalogIndex> index = OpenCatalogIndex();
  const std::optional<Text> keptFolder = ReadKeepFolder();
  // Kept pictures join the catalogue only when a kept folder is set and the include option is on;
  // otherwise an empty collection is passed.
  const Text collection = keptFolder && ReadIncludeKept() ? *keptFolder : Text();
  const std::unique_ptr<PushCatalog> catalog = PushCatalog::CreateFromAssetFolder(
      Win32ScanPlatform(), ReadDesktopSpotlight(), index.get(), collection);
  // Without an index, the catalogue is built from the files alone and nothing is stored.
  if (index) {
    const PushCatalog::IndexChanges changes = catalog->TakeIndexChanges();
    index->Store(changes.files, changes.gone);  // a cache: a failed write is no loss
  }
  std::vector<PushEntry> entries;
  // Catalogue positions are 1-based and run up to Count inclusive.
  for (std::int32_t position = 1; position <= catalog->Count(); ++position) {
    PushEntry entry = catalog->EntryAt(position);
    if (!IsPlaceholder(entry)) entries.push_back(std::move(entry));
  }
  if (entries.empty()) {
    console.Line("没有可设为壁纸的图片：推送文件夹中没有找到横幅图片。");
    return kWallpaperNotSet;
  }

  const auto count = static_cast<std::int32_t>(entries.size());
  // Newest is the last entry: with 7 entries, position 7.
  std::int32_t position = count;
  if (*choice != WallpaperChoice::Newest) {
    const PresentWallpaper present = PresentDesktopWallpaper();
    const std::int32_t found = FindPresentWallpaper(entries, present, [&](std::int32_t at) {
      // The finder hands in 1-based positions, so at - 1 indexes the vector.
      return Win32ScanPlatform().SameBytes(entries[static_cast<std::size_t>(at - 1)].path,
                                           present.path);
    });
    if (*choice == WallpaperChoice::Next) {
      position = NextWallpaperPosition(count, found);
    } else {
      // Found by their bytes wherever they are now; a favourite whose every
      // copy is gone is simply not among them.
      const std::vector<FavouritePicture> favourites = FavouritesFromBytes(ReadFavourites());
      const std::vector<std::int32_t> positions =
          FavouritePositions(entries, favourites, [&](std::int32_t at) {
            return Win32ScanPlatform().Fingerprint(entries[static_cast<std::size_t>(at - 1)].path);
          });
      std::random_device random;
      // A position of 0 means no favourite could be chosen.
      position = FavouriteWallpaperPosition(positions, found, random());
      if (position == 0) {
        console.Line("没有可设为壁纸的收藏图片。");
        return kWallpaperNotSet;
      }
    }
  }
  // Position is still 1-based here, so entry 1 is entries[0].
  const PushEntry& entry = entries[static_cast<std::size_t>(position - 1)];
  const Text file = FileForDesktop(entry, keptFolder);
  // The catalogue's measured width and height are passed with whichever file FileForDesktop chose.
  if (!SetDesktopWallpaper(file, entry.width, entry.height)) {
    console.Line("无法设置桌面壁纸：" + file);
    return kWallpaperNotSet;
  }
  console.Line("桌面壁纸：" + file);
  return kWallpaperSet;
}
