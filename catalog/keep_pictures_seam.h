// Keeping pictures with the file calls passed in: a test stands in for a
// write that fails, or for a name taken while the write is under way.
#pragma once

#include "catalog/keep_pictures.h"
#include "services/files_seam.h"

KeepReport KeepAllPictures(const FilePlatform& files, const PushCatalog& catalog,
                           const Text& folder);
// With the pictures' stories: stories may be nullptr (no story but the
// entries' own).
KeepReport KeepAllPictures(const FilePlatform& files, const PushCatalog& catalog,
                           const Text& folder, const StoryBook* stories);
// Watched while it runs (a keep beside the window).
KeepReport KeepAllPictures(const FilePlatform& files, const PushCatalog& catalog,
                           const Text& folder, const StoryBook* stories, const KeepWatch& watch);
// One picture, with the file calls passed in.
KeepReport KeepOnePicture(const FilePlatform& files, const PushEntry& entry,
                          std::span<const std::uint8_t> bytes, const Text& folder,
                          const StoryBook* stories);
