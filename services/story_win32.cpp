// The pictures' stories read from where Windows keeps them, and the hash of a
// picture's bytes through the system's SHA-256.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "services/story.h"
#include "services/story_seam.h"
#include "services/story_sources.h"
#include "services/text_convert.h"

namespace {

// No folder of these sources holds more: the rest of a larger one is not
// looked at.
constexpr std::size_t kMaxListed = 4096;

class Win32Stories final : public StoryPlatform {
 public:
  std::vector<Text> ListFolders(const Text& folder) const override { return List(folder, true); }
  std::vector<Text> ListFiles(const Text& folder) const override { return List(folder, false); }

  std::optional<std::string> ReadSmallFile(const Text& path) const override {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
        static_cast<unsigned long long>(size.QuadPart) <= kStoryMaxFileBytes) {
      std::string read(static_cast<std::size_t>(size.QuadPart), '\0');
      DWORD got = 0;
      if (read.empty() ||
          (ReadFile(file, read.data(), static_cast<DWORD>(read.size()), &got, nullptr) &&
           got == read.size()))
        bytes = std::move(read);
    }
    CloseHandle(file);
    return bytes;
  }

  std::optional<std::string> ReadDesktopCreatives() const override {
    HKEY key = nullptr;
    const std::wstring keyName = WideFromText(kDesktopCreativesKey);
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
      return std::nullopt;
    const std::wstring valueName = WideFromText(kDesktopCreativesValue);
    std::optional<std::string> utf8;
    DWORD type = 0;
    DWORD size = 0;
    // A UTF-8 text of kStoryMaxFileBytes is at most that many UTF-16 units.
    if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size <= 2 * kStoryMaxFileBytes + 2) {
      std::wstring wide(size / sizeof(wchar_t) + 1, L'\0');
      DWORD got = size;
      if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(wide.data()), &got) == ERROR_SUCCESS &&
          type == REG_SZ) {
        wide.resize(std::min<std::size_t>(got / sizeof(wchar_t), wide.size()));
        while (!wide.empty() && wide.back() == L'\0') wide.pop_back();
        utf8 = Utf8FromWide(wide);
        if (utf8 && utf8->size() > kStoryMaxFileBytes) utf8.reset();
      }
    }
    RegCloseKey(key);
    return utf8;
  }

  std::vector<Text> SpellingsOf(const Text& folder) const override {
    std::vector<Text> spellings;
    const std::wstring wide = WideFromText(folder);
    for (const auto convert : {&GetLongPathNameW, &GetShortPathNameW}) {
      const DWORD size = convert(wide.c_str(), nullptr, 0);
      if (size == 0) continue;
      std::wstring spelled(size, L'\0');
      const DWORD length = convert(wide.c_str(), spelled.data(), size);
      if (length == 0 || length >= size) continue;
      spelled.resize(length);
      if (std::optional<Text> text = TextFromWide(spelled)) spellings.push_back(std::move(*text));
    }
    return spellings;
  }

 private:
  // Items whose own names code page 936 cannot spell are left out: their
  // names would stand for another file or none.
  static std::vector<Text> List(const Text& folder, bool folders) {
    std::vector<Text> names;
    WIN32_FIND_DATAW found;
    const std::wstring pattern = WideFromText(folder + "\\*");
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (isFolder != folders) continue;
      if (std::optional<Text> spelled = TextFromWide(name)) names.push_back(std::move(*spelled));
    } while (names.size() < kMaxListed && FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }
};

Text WithoutClosingSeparators(Text folder) {
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::shared_ptr<const PictureStory> Shared(PictureStory story) {
  return std::make_shared<const PictureStory>(std::move(story));
}

// The lock screen's file per picture: its picture named by a path that tells
// of it where that is a file of the asset folder (however Windows spells the
// folder), and by the hash of its bytes wherever the path points. Nothing is
// looked up by a path read from the file: it is only compared.
void ReadLockScreenFiles(const StoryPlatform& platform, const Text& assetFolder,
                         const Text& localState, ListedStories& book) {
  const Text v3 = localState + "\\TargetedContentCache\\v3";
  std::vector<Text> spellings = platform.SpellingsOf(assetFolder);
  spellings.insert(spellings.begin(), assetFolder);
  for (const Text& subscription : platform.ListFolders(v3)) {
    const Text folder = v3 + "\\" + subscription;
    for (const Text& file : platform.ListFiles(folder)) {
      const std::optional<std::string> json = platform.ReadSmallFile(folder + "\\" + file);
      if (!json) continue;
      for (ToldStory& told : ParseLockScreenStory(*json)) {
        const auto story = Shared(std::move(told.story));
        for (const std::string& path : told.paths) {
          const std::optional<Text> inCodePage = TextFromUtf8(path);
          const Text name = inCodePage ? NameInFolder(*inCodePage, spellings) : Text();
          if (!name.empty())
            book.AddByPath(assetFolder + "\\" + name, StorySource::LockScreenFile, story);
        }
        if (told.hash) book.AddByHash(*told.hash, StorySource::LockScreenFile, story);
      }
    }
  }
}

// The replies as downloaded: their pictures known by hash alone.
void ReadDownloadedReplies(const StoryPlatform& platform, const Text& localState,
                           ListedStories& book) {
  const Text creatives = localState + "\\ContentManagementSDK\\Creatives";
  for (const Text& subscription : platform.ListFolders(creatives)) {
    const Text folder = creatives + "\\" + subscription;
    for (const Text& file : platform.ListFiles(folder)) {
      const std::optional<std::string> json = platform.ReadSmallFile(folder + "\\" + file);
      if (!json) continue;
      for (ToldStory& told : ParseDownloadedReplies(*json)) {
        if (told.hash)
          book.AddByHash(*told.hash, StorySource::DownloadedReply, Shared(std::move(told.story)));
      }
    }
  }
}

// The desktop's value: its pictures known by their full paths.
void ReadDesktopValue(const StoryPlatform& platform, ListedStories& book) {
  const std::optional<std::string> json = platform.ReadDesktopCreatives();
  if (!json) return;
  for (ToldStory& told : ParseDesktopCreatives(*json)) {
    const auto story = Shared(std::move(told.story));
    for (const std::string& path : told.paths) {
      if (const std::optional<Text> spelled = TextFromUtf8(path))
        book.AddByPath(*spelled, StorySource::DesktopValue, story);
    }
  }
}

}  // namespace

const StoryPlatform& Win32StoryPlatform() {
  static const Win32Stories platform;
  return platform;
}

std::shared_ptr<const StoryBook> ReadStoryBook(const StoryPlatform& platform,
                                               const Text& assetFolder, bool withDesktopPictures) {
  auto book = std::make_shared<ListedStories>();
  const Text assets = WithoutClosingSeparators(assetFolder);
  // The cache and the replies are kept beside the asset folder.
  const Text localState = PathFolderPart(assets);
  if (!localState.empty()) {
    ReadLockScreenFiles(platform, assets, localState, *book);
    ReadDownloadedReplies(platform, localState, *book);
  }
  if (withDesktopPictures) ReadDesktopValue(platform, *book);
  return book;
}

namespace {

// The system's SHA-256, opened at the first hash and kept for the program's
// life: opening the provider costs more than hashing a picture, and one
// algorithm handle serves every thread at once. nullptr where the system
// has none.
BCRYPT_ALG_HANDLE Sha256() {
  static const BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    const NTSTATUS status =
        BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    return BCRYPT_SUCCESS(status) ? opened : nullptr;
  }();
  return algorithm;
}

}  // namespace

std::optional<PictureHash> HashPicture(std::span<const std::uint8_t> bytes) {
  BCRYPT_ALG_HANDLE algorithm = Sha256();
  if (algorithm == nullptr) return std::nullopt;
  std::optional<PictureHash> result;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
    bool hashed = true;
    // The bytes in pieces a ULONG can count.
    for (std::size_t at = 0; hashed && at < bytes.size();) {
      const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1u << 30);
      hashed = BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + at),
                                             static_cast<ULONG>(piece), 0));
      at += piece;
    }
    PictureHash value{};
    if (hashed &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, value.data(), static_cast<ULONG>(value.size()), 0)))
      result = value;
    BCryptDestroyHash(hash);
  }
  return result;
}

std::shared_ptr<const PictureStory> StoryOf(const StoryBook& book, const Text& path,
                                            std::span<const std::uint8_t> bytes) {
  if (book.empty()) return nullptr;
  return StoryOf(book, path, bytes.empty() ? std::nullopt : HashPicture(bytes));
}

std::shared_ptr<const PictureStory> StoryOf(const StoryBook& book, const Text& path,
                                            const std::optional<PictureHash>& hash) {
  if (book.empty()) return nullptr;
  return book.Find(path, hash ? &*hash : nullptr);
}
