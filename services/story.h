// A picture's story, as Windows keeps it beside the picture: a title (most
// often the place), a line of description, the photographer's credit, and a
// link to learn more.
//
// The texts come from files and a registry value that other programs write:
// they are UTF-8, read defensively, and nothing in them is ever run. A link
// is only opened through OpenableLink.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/text.h"

struct PictureStory {
  // UTF-8, as Windows wrote them.
  std::string title;
  std::string description;
  std::string credit;
  // The address to learn more, as given: any scheme, never opened as it is.
  std::string link;

  bool empty() const {
    return title.empty() && description.empty() && credit.empty() && link.empty();
  }
};

// The http or https address of a story's link, the one thing that may be
// handed to the browser ("microsoft-edge:" before one is dropped); empty for
// any other scheme and for a malformed address.
std::string OpenableLink(std::string_view link);

// SHA-256 of a picture's bytes.
using PictureHash = std::array<std::uint8_t, 32>;

// The stories of the pictures, as read from every source at one time; a
// value that is read once and then only looked up in (several threads may
// look up at once).
class StoryBook {
 public:
  virtual ~StoryBook() = default;
  // The story of the picture at path (its full path), whose bytes hash to
  // hash where that is known; nullptr when no source tells of it.
  virtual std::shared_ptr<const PictureStory> Find(const Text& path,
                                                   const PictureHash* hash) const = 0;
  // Whether the book tells of no picture at all: nothing need be hashed to
  // look in it.
  virtual bool empty() const { return false; }
  // Whether the book tells of some picture by its hash: where not, no
  // picture need be read to be hashed for it.
  virtual bool knowsHashes() const { return !empty(); }
};

// ---- Reading the sources (portable: JSON text in, stories out) ----------

// What one source tells of one picture: its story, and how the picture is
// known there: by its full path (UTF-8, as written) and by the hash of its
// bytes, either or both.
struct ToldStory {
  PictureStory story;
  std::vector<std::string> paths;
  std::optional<PictureHash> hash;
};

// The limits of what is read: a larger file or value is passed over whole, a
// longer string as if it were missing, and a text nested deeper than
// kStoryMaxDepth is no JSON to us.
inline constexpr std::size_t kStoryMaxFileBytes = 1024 * 1024;
inline constexpr std::size_t kStoryMaxStringBytes = 4 * 1024;
inline constexpr int kStoryMaxDepth = 64;

// The lock screen's file for one picture (TargetedContentCache\v3\...): at
// most one story.
std::vector<ToldStory> ParseLockScreenStory(std::string_view json);
// The lock screen's replies as downloaded (ContentManagementSDK\Creatives\...):
// one story per item, each item's own JSON text read again.
std::vector<ToldStory> ParseDownloadedReplies(std::string_view json);
// The desktop's registry value: a JSON array of pictures.
std::vector<ToldStory> ParseDesktopCreatives(std::string_view json);

// The 32 bytes of a hash written in base64 (standard alphabet, padded or
// not); nothing for any other text.
std::optional<PictureHash> HashFromBase64(std::string_view text);

// Whether text is UTF-8 throughout (no overlong form, no surrogate, nothing
// past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The sources in the order they are asked: where two tell of one picture, the
// earlier wins.
enum class StorySource { LockScreenFile = 0, DownloadedReply = 1, DesktopValue = 2 };

// A StoryBook filled one story at a time: by the picture's full path (code
// page 936; letters compare without regard to case) and by the hash of its
// bytes. For one path or hash the earlier source wins, and within a source the
// first story added.
class ListedStories final : public StoryBook {
 public:
  void AddByPath(const Text& path, StorySource source,
                 const std::shared_ptr<const PictureStory>& story);
  void AddByHash(const PictureHash& hash, StorySource source,
                 const std::shared_ptr<const PictureStory>& story);
  bool empty() const override { return byPath_.empty() && byHash_.empty(); }
  bool knowsHashes() const override { return !byHash_.empty(); }

  std::shared_ptr<const PictureStory> Find(const Text& path,
                                           const PictureHash* hash) const override;

 private:
  struct Listed {
    StorySource source;
    std::shared_ptr<const PictureStory> story;
  };
  std::map<Text, Listed> byPath_;
  std::map<PictureHash, Listed> byHash_;
};

// The folder part of a path (code page 936) before its last separator ("\"
// or "/"; a trail byte 0x5C of a double-byte character is none); the empty
// text for a path with no separator.
Text PathFolderPart(const Text& path);

// The file name of path (code page 936) where it names a file directly in a
// folder, spelled in any of the ways `spellings` gives for that one folder
// (no closing separator): Windows spells a folder by each of its names at
// full length or in its 8.3 short form, and may mix the two. The path's
// folder is that folder where each of its names is the name at that place in
// one of the spellings of as many names; letters compare without regard to
// case, and "\\?\" before a drive changes nothing. The empty text for a
// path elsewhere, one that names a folder's own "." or "..", or one with
// nothing after its folder.
Text NameInFolder(const Text& path, const std::vector<Text>& spellings);

// A path's key for comparing without regard to letter case: ASCII letters
// folded to lower case, the bytes of a double-byte character as they are.
Text FoldedPath(const Text& path);
