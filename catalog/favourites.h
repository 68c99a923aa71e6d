// Favourites: the pictures the user marked, kept for good. A favourite is
// known by its bytes (their fingerprint and their count), never by a path:
// Windows deletes its pictures, a kept folder may move, the index may be
// lost, and the picture is found again wherever its bytes are. The list is
// the user's own, stored with the settings (services/settings.h), apart
// from the index.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "catalog/push_catalog.h"
#include "services/picture/readers.h"

struct FavouritePicture {
  std::uint64_t fingerprint = 0;  // FingerprintOfBytes of its bytes
  std::uint64_t size = 0;         // how many bytes
  friend bool operator==(const FavouritePicture&, const FavouritePicture&) = default;
};

// The favourite the bytes are, where they are a picture's; nothing for no
// bytes.
std::optional<FavouritePicture> FavouriteOf(Bytes bytes);

// The list as stored: 16 bytes a favourite, the fingerprint then the size,
// each little-endian. Reading takes every whole record and passes over a
// cut-short tail; a record of size 0 is none.
std::vector<std::uint8_t> FavouritesToBytes(const std::vector<FavouritePicture>& favourites);
std::vector<FavouritePicture> FavouritesFromBytes(std::span<const std::uint8_t> bytes);

// Whether the list holds the picture.
bool IsFavourite(const std::vector<FavouritePicture>& favourites, const FavouritePicture& picture);
// Adds the picture where it is not there yet (marked), or takes it out
// (unmarked); the order of the others stays.
void SetFavourite(std::vector<FavouritePicture>& favourites, const FavouritePicture& picture,
                  bool marked);

// Whether a file of this many bytes could be a favourite: only such files
// are ever read to tell.
bool AnyFavouriteOfSize(const std::vector<FavouritePicture>& favourites, std::uint64_t size);

// The 1-based positions of the entries that are favourites, oldest first:
// fingerprintOf(position) is asked only of entries whose size a favourite
// has. A favourite found nowhere (every copy gone) adds nothing.
std::vector<std::int32_t> FavouritePositions(
    const std::vector<PushEntry>& entries, const std::vector<FavouritePicture>& favourites,
    const std::function<std::optional<std::uint64_t>(std::int32_t)>& fingerprintOf);
