// The favourites' list: its stored form, and which pictures of a catalogue
// it holds, found by their bytes.
#include "catalog/favourites.h"

#include <algorithm>

#include "catalog/keep_pictures.h"
#include "catalog/scan_platform.h"

namespace {

// Each record is two 64-bit values, fingerprint then size, and reading steps by this and skips a
// shorter tail.
constexpr std::size_t kRecordBytes = 16;

// Low byte first: 0x0102 is written as 02 01 00 00 00 00 00 00.
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t GetU64(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  // Walks from the last byte down, shifting each earlier one in below it; the span must hold at
  // least eight bytes.
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[static_cast<std::size_t>(i)];
  return value;
}

}  // namespace

std::optional<FavouritePicture> FavouriteOf(Bytes bytes) {
  const std::optional<std::uint64_t> fingerprint = FingerprintOfBytes(bytes);
  if (!fingerprint) return std::nullopt;
  // The size is kept next to the fingerprint, so equal fingerprints over files of different
  // lengths stay apart.
  return FavouritePicture{*fingerprint, bytes.size()};
}

std::vector<std::uint8_t> FavouritesToBytes(const std::vector<FavouritePicture>& favourites) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(favourites.size() * kRecordBytes);
  for (const FavouritePicture& favourite : favourites) {
    PutU64(bytes, favourite.fingerprint);
    PutU64(bytes, favourite.size);
  }
  return bytes;
}

std::vector<FavouritePicture> FavouritesFromBytes(std::span<const std::uint8_t> bytes) {
  std::vector<FavouritePicture> favourites;
  // The loop subtracts before it compares and only adds 16 while 16 remain, so at never passes
  // size: 40 bytes give records at 0 and 16, and the last 8 are skipped.
  for (std::size_t at = 0; bytes.size() - at >= kRecordBytes; at += kRecordBytes) {
    const FavouritePicture favourite{GetU64(bytes.subspan(at, 8)),
                                     GetU64(bytes.subspan(at + 8, 8))};
    // A size-0 record and a repeat are both dropped, and a duplicate keeps its first place.
    if (favourite.size != 0 && !IsFavourite(favourites, favourite)) favourites.push_back(favourite);
  }
  return favourites;
}

bool IsFavourite(const std::vector<FavouritePicture>& favourites, const FavouritePicture& picture) {
  return std::find(favourites.begin(), favourites.end(), picture) != favourites.end();
}

void SetFavourite(std::vector<FavouritePicture>& favourites, const FavouritePicture& picture,
                  bool marked) {
  if (!marked) {
    // std::erase takes out every equal entry, not just the first.
    std::erase(favourites, picture);
  } else if (!IsFavourite(favourites, picture)) {
    favourites.push_back(picture);
  }
}

bool AnyFavouriteOfSize(const std::vector<FavouritePicture>& favourites, std::uint64_t size) {
  return std::any_of(favourites.begin(), favourites.end(),
                     [size](const FavouritePicture& f) { return f.size == size; });
}

std::vector<std::int32_t> FavouritePositions(
    const std::vector<PushEntry>& entries, const std::vector<FavouritePicture>& favourites,
    const std::function<std::optional<std::uint64_t>(std::int32_t)>& fingerprintOf) {
  std::vector<std::int32_t> positions;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PushEntry& entry = entries[i];
    // The size test comes first, so fingerprintOf, which may read a file, is asked only about
    // entries that could match.
    if (IsPlaceholder(entry) || !AnyFavouriteOfSize(favourites, entry.size)) continue;
    // Positions are 1-based, so the entry at index 0 is position 1.
    const auto position = static_cast<std::int32_t>(i + 1);
    const std::optional<std::uint64_t> fingerprint = fingerprintOf(position);
    if (fingerprint && IsFavourite(favourites, {*fingerprint, entry.size}))
      positions.push_back(position);
  }
  return positions;
}
