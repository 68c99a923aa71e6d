// The gallery's thumbnails, kept in the catalogue's index file in a table of
// their own, beside what the index keeps of the files: one JPEG of at most
// kThumbnailMaxBytes per picture, under the file's path, size and last-write
// time and the box it was made for, so that a file replaced or changed, or a
// box of another size, makes it again. Beside them, under the same key but
// for the box, the SHA-256 of each picture's bytes, by which the stories
// told only by hash are found without reading the file again.
//
// The tables are added to an index of the layout CatalogIndex makes where it
// is not there yet; nothing else of the index is touched (the files and the
// unwanted list stay as they are). Like the rest of the index it is a cache:
// where the file is missing, damaged, of another layout or held by another
// process, there is no store and every thumbnail is made anew.
//
// The store has a connection of its own; its calls may come from several
// threads, one at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/text.h"

struct sqlite3;
struct sqlite3_stmt;

// What a thumbnail is kept under.
struct ThumbnailKey {
  Text path;
  std::uint64_t size = 0;
  std::uint64_t writeTime = 0;
  std::int32_t width = 0;  // the box it is made for
  std::int32_t height = 0;
};

class ThumbnailStore {
 public:
  // The store in the index at utf8Path, the table added where it is
  // missing; a writer waits up to busyMilliseconds for another one.
  ThumbnailStore(const std::string& utf8Path, int busyMilliseconds);
  ~ThumbnailStore();
  ThumbnailStore(const ThumbnailStore&) = delete;
  ThumbnailStore& operator=(const ThumbnailStore&) = delete;

  // Whether there is a store: false where the index could not be used.
  bool ready() const { return db_ != nullptr; }

  // The thumbnail kept for exactly this key; nothing for another file, size,
  // time or box, and where the store cannot be read.
  std::optional<std::vector<std::uint8_t>> Find(const ThumbnailKey& key);
  // Keeps the thumbnail (at most kThumbnailMaxBytes) in place of any kept
  // for the path; false where that could not be done.
  bool Put(const ThumbnailKey& key, const std::vector<std::uint8_t>& jpeg);
  // The hash kept for the file as the key has it (its box aside); nothing
  // for another size or time, and where the store cannot be read.
  std::optional<std::array<std::uint8_t, 32>> FindHash(const ThumbnailKey& key);
  // Keeps the hash of the file as the key has it, in place of any kept for
  // the path; false where that could not be done.
  bool PutHash(const ThumbnailKey& key, const std::array<std::uint8_t, 32>& hash);
  // Drops the thumbnails and hashes of every path but those given; false
  // where that could not be done.
  bool KeepOnly(const std::vector<Text>& paths);
  // How many thumbnails the store holds; nothing where it cannot be read.
  std::optional<std::int64_t> Count();

 private:
  void Close();

  std::mutex lock_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* findHash_ = nullptr;
};

#ifdef _WIN32
// The program's store, in the index's file; nullptr where there can be none
// this time.
std::unique_ptr<ThumbnailStore> OpenThumbnailStore();
#endif
