// The user's choices, kept under HKEY_CURRENT_USER\Software\Verandel. Nothing
// else reads or writes that key.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "services/text.h"

// Whether the catalogue takes the desktop's Spotlight pictures too: the
// DWORD value DesktopSpotlight is 1. A missing value, any other value or
// type, and a key that cannot be read all mean off.
bool ReadDesktopSpotlight();

// Stores the choice (1 or 0), making the key where it is missing. False when
// it could not be stored, with the system's error code in *error.
bool WriteDesktopSpotlight(bool on, unsigned long* error);

// Whether the full-screen view shows the picture's story (its title and
// credit over the picture): the DWORD value ShowStory is 0 hides it. A
// missing value, any other value or type, and a key that cannot be read all
// mean shown.
bool ReadShowStory();

// Stores the choice (1 or 0), making the key where it is missing. False when
// it could not be stored, with the system's error code in *error.
bool WriteShowStory(bool shown, unsigned long* error);

// The folder the pictures were last kept in (保存全部图片… or /saveall): the
// REG_SZ value KeepFolder, a full path in code page 936. Nothing where the
// key or the value cannot be read, the value is no text, or it is empty.
std::optional<Text> ReadKeepFolder();

// Stores the folder, making the key where it is missing. False when it could
// not be stored, with the system's error code in *error.
bool WriteKeepFolder(const Text& folder, unsigned long* error);

// Whether the catalogue takes the pictures kept in that folder too: the
// DWORD value IncludeKept is 1. Anything else means off.
bool ReadIncludeKept();
bool WriteIncludeKept(bool on, unsigned long* error);

// Whether each start with a window keeps the new pictures in that folder:
// the DWORD value KeepAtStart is 1. Anything else means off.
bool ReadKeepAtStart();
bool WriteKeepAtStart(bool on, unsigned long* error);

// Where the gallery window was last, in screen pixels: the REG_BINARY value
// GalleryPlace, four 32-bit numbers (left, top, right, bottom). Nothing where
// it cannot be read, is of another size or type, or is no rectangle with
// room in it.
struct WindowPlace {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
std::optional<WindowPlace> ReadGalleryPlace();
bool WriteGalleryPlace(const WindowPlace& place, unsigned long* error);
// The favourites, as the REG_BINARY value Favourites holds them (their
// stored form: catalog/favourites.h). Kept here, apart from the index, so
// that a lost or damaged index costs none of them. No bytes where the key or
// the value cannot be read or the value is of another type.
std::vector<std::uint8_t> ReadFavourites();
// Stores the list's bytes, making the key where it is missing. False when
// they could not be stored, with the system's error code in *error.
bool WriteFavourites(const std::vector<std::uint8_t>& bytes, unsigned long* error);
