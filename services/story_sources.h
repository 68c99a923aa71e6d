// Where Windows keeps the pictures' stories, read into a StoryBook: the
// lock screen's files (per picture, and the replies as downloaded) beside the
// asset folder, and, with the desktop's pictures, the desktop's registry
// value. Win32 edge.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "services/story.h"
#include "services/text.h"

class StoryPlatform;

// The platform of the real system.
const StoryPlatform& Win32StoryPlatform();

// Every story the sources hold for the lock-screen folder assetFolder (the
// "...\LocalState\Assets" the scan found) and, with withDesktopPictures, the
// desktop's Spotlight. Reads files and the registry: call it off the GUI
// thread. Never nullptr; a book of no stories where there are none.
std::shared_ptr<const StoryBook> ReadStoryBook(const StoryPlatform& platform,
                                               const Text& assetFolder, bool withDesktopPictures);

// SHA-256 of bytes; nothing where the system cannot hash.
std::optional<PictureHash> HashPicture(std::span<const std::uint8_t> bytes);

// The story of the picture at path whose bytes are bytes: the book looked up
// by path and by the bytes' hash (where both tell of it, the earlier source
// wins); nullptr when no source tells of it.
std::shared_ptr<const PictureStory> StoryOf(const StoryBook& book, const Text& path,
                                            std::span<const std::uint8_t> bytes);
// The same with the bytes' hash already made (nothing where it is not known).
std::shared_ptr<const PictureStory> StoryOf(const StoryBook& book, const Text& path,
                                            const std::optional<PictureHash>& hash);
