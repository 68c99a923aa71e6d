// What reading the pictures' stories asks of the system: the subfolders and
// files of a folder, a small file's bytes, the desktop's registry value, and
// the ways a folder is spelled.
// Win32StoryPlatform() is the real system; a test hands in its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/story_sources.h"
#include "services/text.h"

class StoryPlatform {
 public:
  virtual ~StoryPlatform() = default;

  // The names of the subfolders ("." and ".." left out), or of the files, of
  // folder (a full path without a closing backslash); none where it cannot
  // be listed.
  virtual std::vector<Text> ListFolders(const Text& folder) const = 0;
  virtual std::vector<Text> ListFiles(const Text& folder) const = 0;
  // The bytes of a file of at most kStoryMaxFileBytes; nothing for a larger
  // file or one that cannot be read.
  virtual std::optional<std::string> ReadSmallFile(const Text& path) const = 0;
  // The desktop's value (kDesktopCreativesKey below the current user's key,
  // kDesktopCreativesValue) as UTF-8; nothing where it is
  // missing, no string, larger than kStoryMaxFileBytes or not exactly
  // convertible.
  virtual std::optional<std::string> ReadDesktopCreatives() const = 0;
  // The ways Windows spells folder (one the program found itself, never a
  // path read from a file): each of its names at full length, and each in
  // its 8.3 short form where it has one. Only these names are looked up,
  // nothing is opened; a form the system cannot give, or code page 936
  // cannot spell, is left out.
  virtual std::vector<Text> SpellingsOf(const Text& folder) const = 0;
};

// Where the desktop's value is.
inline constexpr const char* kDesktopCreativesKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\DesktopSpotlight\\Creatives";
inline constexpr const char* kDesktopCreativesValue = "Creatives";
