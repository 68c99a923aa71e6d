// Keeping pictures: every picture of the catalogue copied, as its exact bytes,
// into a folder the user picks, under a name made from its date and asset
// name, never twice and never over another file.
//
// The rule that makes the names and decides what is already there is here,
// portable: it looks only at the entry, the format of its bytes and the files
// the target folder holds. Listing the folder, reading and writing are the
// Win32 edge (keep_pictures_win32.cpp), shared by the system-menu command and
// by "/saveall".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "catalog/push_catalog.h"
#include "services/date.h"
#include "services/picture/format.h"
#include "services/story.h"
#include "services/text.h"

// The extension a kept picture gets from the format of its bytes ("jpg",
// "png", "bmp", "gif", "ico", "cur", "pcx"); nullptr for bytes that are no
// picture.
const char* KeptExtension(PictureFormat format);

// The first `count` characters of a code-page-936 text, a double-byte
// character counting as one: a character is never cut in half, so the result
// may hold up to 2 * count bytes. A lead byte with nothing after it counts as
// one character of its own.
Text LeadingCharacters(const Text& text, int count);

// "YYYY-MM-DD HHMMSS <first 8 characters of the asset name>" for a local date
// and time; without the asset name (and its space) when the name is empty.
Text KeptStem(const DateFields& local, const Text& assetName);

// stem + "." + extension for n = 1, stem + " (n)." + extension for n > 1.
Text KeptName(const Text& stem, const char* extension, int n);

// The date a kept name begins with: "YYYY-MM-DD HHMMSS" as KeptStem writes
// it, not followed by another digit, and a valid date and time; nothing for
// any other name.
std::optional<DateValue> KeptNameDate(const Text& name);

// Whether two file names name the same file in one folder: ASCII letters
// compare without regard to case; the bytes of a double-byte character
// compare as they are (its trail byte may look like a letter).
bool SameFileName(const Text& a, const Text& b);

// What the target folder holds, as its listing gives it (not its subfolders'
// content: a subfolder only takes up its name).
struct FolderItem {
  Text name;
  std::uint64_t size = 0;
  bool isFolder = false;
};

// What is to become of one picture.
struct KeepDecision {
  enum class Kind { AlreadyThere, SaveAs };
  Kind kind = Kind::SaveAs;
  // AlreadyThere: the file that holds the same bytes; SaveAs: the free name.
  Text name;
};

// The decision for one picture of `size` bytes whose file name stem is
// `stem`: a file of the folder with the same size and the same bytes
// (sameBytes is asked only about files of the same size, in listing order)
// means it is already there, under whatever name; otherwise the first of
// stem.ext, stem (2).ext, stem (3).ext... that no item of the folder has.
KeepDecision DecideKeep(const Text& stem, const char* extension, std::uint64_t size,
                        std::span<const FolderItem> folder,
                        const std::function<bool(const FolderItem&)>& sameBytes);
// Its two halves, for a caller that makes the stem only when a picture is to
// be written: the file of the folder that holds the same bytes (nothing for
// none), and the first free name.
std::optional<Text> SameFileIn(std::uint64_t size, std::span<const FolderItem> folder,
                               const std::function<bool(const FolderItem&)>& sameBytes);
Text FreeKeptName(const Text& stem, const char* extension, std::span<const FolderItem> folder);

// A file name without its extension (the part from its last dot): the
// desktop's pictures have one ("image_001.jpg" gives "image_001"), the
// lock-screen assets none. A name that only begins with a dot keeps it.
Text NameWithoutExtension(const Text& name);

// The stem of an entry: its date (local already, as the scan keeps it) to the
// second and the first 8 characters of its asset name without its extension.
Text KeptStemOf(const PushEntry& entry);

// A picture's title as a part of its kept name: the characters Windows
// forbids in names (\ / : * ? " < > |) and control characters removed, runs
// of blanks made one, blanks trimmed, cut to the first kKeptTitleCharacters
// characters (a double-byte character counting as one and never cut in
// half), and no dot or blank at its end. The empty text where nothing is left.
inline constexpr int kKeptTitleCharacters = 40;
Text KeptTitle(const Text& title);

// The stem of an entry whose picture has a title (code page 936): its date
// to the second and the title as KeptTitle makes it; the stem of
// KeptStemOf(entry) where nothing of the title is left.
Text KeptStemOf(const PushEntry& entry, const Text& title);

// Whether the entry is the stand-in for an empty folder, which names no file.
bool IsPlaceholder(const PushEntry& entry);

// What keeping the pictures came to.
struct KeepFailure {
  Text name;                // the file name that was to be written (or the asset's)
  unsigned long error = 0;  // the system's error code
  Text bytesKeptIn;         // a file that holds the picture instead, or empty
  Text leftBehind;          // a temporary file that could not be removed, or empty
  bool damaged = false;     // the file under `name` was left cut short
};

struct KeepReport {
  int pictures = 0;  // pictures of the catalogue (the placeholder is none)
  int saved = 0;
  int alreadyThere = 0;
  std::vector<KeepFailure> failures;
  bool stopped = false;  // stopped before the last picture
  bool AllKept() const { return failures.empty(); }
};

// The texts that tell the user: one summary line, and one line per failure
// with the system's own text for its error.
Text KeepSummaryLine(const KeepReport& report);
Text KeepFailureLine(const KeepFailure& failure, const Text& errorText);
// The whole message of the system-menu command: the summary, the folder, and
// the failures (at most `maxListed` of them, then how many more).
Text KeepMessage(const KeepReport& report, const Text& folder,
                 const std::function<Text(unsigned long)>& errorText, int maxListed = 20);

inline constexpr const char* kKeepTitle = "保存全部图片";
inline constexpr const char* kNothingToKeep = "没有可保存的图片：推送文件夹中没有找到横幅图片。";
// Said where the folder picked is one of Windows' own (the folder follows).
inline constexpr const char* kWindowsFolderRefused =
    "这是 Windows 自己存放图片的文件夹，本程序不会在其中保存或删除文件，请选择另一个文件夹：\r\n";

class UnwantedSet;

// What a keep under way watches, where it is given one: a flag that stops
// it between two pictures, and the pictures the user deletes meanwhile,
// asked just before each write and once more after it (a copy written while
// its picture was being deleted is taken away again, and neither is
// counted).
struct KeepWatch {
  const std::atomic<bool>* stop = nullptr;
  const UnwantedSet* unwanted = nullptr;
};

// Win32 edge: every picture of the catalogue (the placeholder is none) kept
// in folder, in the catalogue's order, each written through the whole-file
// write that never replaces a file. Only the Windows library has it.
KeepReport KeepAllPictures(const PushCatalog& catalog, const Text& folder);
// The same with the pictures' stories: a picture the book (or its entry)
// tells a title of is named after it, where code page 936 spells the title
// whole.
KeepReport KeepAllPictures(const PushCatalog& catalog, const Text& folder,
                           const StoryBook& stories);

// Win32 edge: one picture, its bytes given, kept in folder under the name a
// keep gives it, written as a copy of a file is (in place, under a name no
// file has). Only the names a keep would give it (stem.ext, then
// stem (2).ext...) are looked at: a file of that name with the same bytes
// means it is there already, one with other bytes (or a subfolder) passes
// it on to the next name. The folder is never listed, nor any other file
// of it read, so it costs the same whatever the folder holds.
KeepReport KeepOnePicture(const PushEntry& entry, std::span<const std::uint8_t> bytes,
                          const Text& folder, const StoryBook* stories);

// How many pictures the catalogue holds to keep (the placeholder is none).
std::int32_t KeepablePictures(const PushCatalog& catalog);
