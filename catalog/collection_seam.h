// The collection's Windows platform, over file calls a test may stand in for
// (a write that takes its time, a picture deleted while it is written).
#pragma once

#include <memory>

#include "catalog/collection.h"
#include "services/files_seam.h"

// Keeps through the keep's whole-file writes over files, with the stories
// of the system's own sources; finds kept copies in the real folders.
std::unique_ptr<CollectionPlatform> MakeWin32CollectionPlatform(
    const FilePlatform& files = FilePlatform());
