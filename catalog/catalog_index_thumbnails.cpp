// The thumbnails' table of the catalogue's index, over the SQLite C interface.
#include "catalog/catalog_index_thumbnails.h"

#include <sqlite3.h>

#include <cstring>

#include "catalog/catalog_index.h"
#include "catalog/thumbnail.h"

namespace {

// One row per path, because path is the primary key, so INSERT OR REPLACE drops a thumbnail made
// for an earlier size, time or box. Find only returns a row whose size, write_time and box all
// match the key.
constexpr const char* kThumbnailTable =
    "CREATE TABLE IF NOT EXISTS thumbnails ("
    " path BLOB PRIMARY KEY NOT NULL,"
    " size INTEGER NOT NULL,"
    " write_time INTEGER NOT NULL,"
    " box INTEGER NOT NULL,"
    " jpeg BLOB NOT NULL)";
// Keyed like thumbnails but without a box, so a path holds one hash whatever box its thumbnails
// were made for.
constexpr const char* kHashTable =
    "CREATE TABLE IF NOT EXISTS picture_hashes ("
    " path BLOB PRIMARY KEY NOT NULL,"
    " size INTEGER NOT NULL,"
    " write_time INTEGER NOT NULL,"
    " hash BLOB NOT NULL)";
constexpr const char* kFindHash =
    "SELECT hash FROM picture_hashes WHERE path = ? AND size = ? AND write_time = ?";
constexpr const char* kPutHash =
    "INSERT OR REPLACE INTO picture_hashes (path, size, write_time, hash) VALUES (?, ?, ?, ?)";
constexpr const char* kFindThumbnail =
    "SELECT jpeg FROM thumbnails WHERE path = ? AND size = ? AND write_time = ? AND box = ?";
constexpr const char* kPutThumbnail =
    "INSERT OR REPLACE INTO thumbnails (path, size, write_time, box, jpeg) VALUES (?, ?, ?, ?, ?)";

// SQLite integers are signed 64-bit, so a value above INT64_MAX comes out negative. The same
// conversion is applied on every write and lookup, so the WHERE comparisons still match.
sqlite3_int64 Signed(std::uint64_t value) { return static_cast<sqlite3_int64>(value); }

// The box's two sides in one integer.
sqlite3_int64 Box(const ThumbnailKey& key) {
  // Width goes in the upper 32 bits and height in the lower 32. Height is cast to uint32 so a
  // negative height cannot sign-extend over the width. For example, 160 by 120 gives 160 × 2^32 +
  // 120 = 687194767480.
  return (sqlite3_int64{key.width} << 32) | static_cast<std::uint32_t>(key.height);
}

// The file's part of the key: its path, size and time.
void BindFile(sqlite3_stmt* statement, const ThumbnailKey& key) {
  // Parameters 1 to 3 are path, size and write_time in all four statements. SQLITE_STATIC does not
  // copy, so key.path must outlive the statement's use of the binding.
  sqlite3_bind_blob(statement, 1, key.path.data(), static_cast<int>(key.path.size()),
                    SQLITE_STATIC);
  sqlite3_bind_int64(statement, 2, Signed(key.size));
  sqlite3_bind_int64(statement, 3, Signed(key.writeTime));
}

// The thumbnail statements take the box as parameter 4; the hash statements use BindFile alone and
// put the hash at 4.
void BindKey(sqlite3_stmt* statement, const ThumbnailKey& key) {
  BindFile(statement, key);
  sqlite3_bind_int64(statement, 4, Box(key));
}

// Resets a statement prepared once, for its next use.
struct Reset {
  sqlite3_stmt* s;
  ~Reset() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

// For statements prepared on each call. Finalizing nullptr is a no-op, so a failed prepare is also
// covered.
struct Finalizer {
  sqlite3_stmt* s = nullptr;
  ~Finalizer() { sqlite3_finalize(s); }
};

}  // namespace

// Without SQLITE_OPEN_CREATE, a missing file fails to open. The open can still hand back a handle,
// so Close releases it. db_ is left null, which ready() reports.
ThumbnailStore::ThumbnailStore(const std::string& utf8Path, int busyMilliseconds) {
  // Only an index that is there already: making one is CatalogIndex's.
  if (sqlite3_open_v2(utf8Path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    Close();
    return;
  }
  sqlite3_busy_timeout(db_, busyMilliseconds);
  // Only the layout CatalogIndex knows gets the table: a file of another one
  // is left to it as it is.
  Finalizer version;
  // Any failure here closes the store. Close runs before `version` is finalized, but
  // sqlite3_close_v2 defers the real close until that statement is finalized.
  if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &version.s, nullptr) != SQLITE_OK ||
      sqlite3_step(version.s) != SQLITE_ROW ||
      sqlite3_column_int64(version.s, 0) != kCatalogIndexVersion ||
      sqlite3_exec(db_, kThumbnailTable, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db_, kHashTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
    Close();
  }
}

ThumbnailStore::~ThumbnailStore() { Close(); }

// Safe to call again, as the failed constructor and then the destructor both do, since every
// pointer is nulled. Cached statements are finalized before the connection.
void ThumbnailStore::Close() {
  sqlite3_finalize(find_);
  find_ = nullptr;
  sqlite3_finalize(findHash_);
  findHash_ = nullptr;
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

std::optional<std::vector<std::uint8_t>> ThumbnailStore::Find(const ThumbnailKey& key) {
  std::lock_guard<std::mutex> hold(lock_);
  if (db_ == nullptr) return std::nullopt;
  // Prepared once: a screen of tiles asks for many in a row.
  if (find_ == nullptr &&
      sqlite3_prepare_v2(db_, kFindThumbnail, -1, &find_, nullptr) != SQLITE_OK) {
    // Nulled so the next call tries to prepare again.
    find_ = nullptr;
    return std::nullopt;
  }
  const Reset reset{find_};
  BindKey(find_, key);
  // Both no match (SQLITE_DONE) and an error give nothing.
  if (sqlite3_step(find_) != SQLITE_ROW) return std::nullopt;
  // The blob pointer is valid only until the statement is reset. The vector is built from it
  // before Reset's destructor runs.
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(find_, 0));
  const int size = sqlite3_column_bytes(find_, 0);
  // Empty blobs and blobs over the limit are treated as absent.
  if (bytes == nullptr || size <= 0 || static_cast<std::size_t>(size) > kThumbnailMaxBytes)
    return std::nullopt;
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

bool ThumbnailStore::Put(const ThumbnailKey& key, const std::vector<std::uint8_t>& jpeg) {
  // Checked before taking the lock, so a rejected thumbnail never touches the database.
  if (jpeg.empty() || jpeg.size() > kThumbnailMaxBytes) return false;
  std::lock_guard<std::mutex> hold(lock_);
  if (db_ == nullptr) return false;
  Finalizer put;
  if (sqlite3_prepare_v2(db_, kPutThumbnail, -1, &put.s, nullptr) != SQLITE_OK) return false;
  BindKey(put.s, key);
  sqlite3_bind_blob(put.s, 5, jpeg.data(), static_cast<int>(jpeg.size()), SQLITE_STATIC);
  return sqlite3_step(put.s) == SQLITE_DONE;
}

std::optional<std::array<std::uint8_t, 32>> ThumbnailStore::FindHash(const ThumbnailKey& key) {
  std::lock_guard<std::mutex> hold(lock_);
  if (db_ == nullptr) return std::nullopt;
  // Prepared once: every listed picture's is asked for in a row.
  if (findHash_ == nullptr &&
      sqlite3_prepare_v2(db_, kFindHash, -1, &findHash_, nullptr) != SQLITE_OK) {
    // Nulled so the next call tries to prepare again.
    findHash_ = nullptr;
    return std::nullopt;
  }
  const Reset reset{findHash_};
  BindFile(findHash_, key);
  if (sqlite3_step(findHash_) != SQLITE_ROW) return std::nullopt;
  std::array<std::uint8_t, 32> hash;
  const void* bytes = sqlite3_column_blob(findHash_, 0);
  // Only a blob of exactly 32 bytes counts as a hash.
  if (bytes == nullptr || sqlite3_column_bytes(findHash_, 0) != static_cast<int>(hash.size()))
    return std::nullopt;
  std::memcpy(hash.data(), bytes, hash.size());
  return hash;
}

bool ThumbnailStore::PutHash(const ThumbnailKey& key, const std::array<std::uint8_t, 32>& hash) {
  std::lock_guard<std::mutex> hold(lock_);
  if (db_ == nullptr) return false;
  Finalizer put;
  if (sqlite3_prepare_v2(db_, kPutHash, -1, &put.s, nullptr) != SQLITE_OK) return false;
  BindFile(put.s, key);
  sqlite3_bind_blob(put.s, 4, hash.data(), static_cast<int>(hash.size()), SQLITE_STATIC);
  return sqlite3_step(put.s) == SQLITE_DONE;
}

bool ThumbnailStore::KeepOnly(const std::vector<Text>& paths) {
  std::lock_guard<std::mutex> hold(lock_);
  if (db_ == nullptr) return false;
  // The paths kept go into a table of this connection alone, and the rest
  // go in one statement.
  bool ok = sqlite3_exec(db_,
                         "CREATE TEMP TABLE IF NOT EXISTS kept_paths (path BLOB PRIMARY KEY);"
                         "DELETE FROM kept_paths;",
                         nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) return false;
  {
    Finalizer put;
    // OR IGNORE lets duplicate paths in the list pass.
    ok = sqlite3_prepare_v2(db_, "INSERT OR IGNORE INTO kept_paths (path) VALUES (?)", -1, &put.s,
                            nullptr) == SQLITE_OK;
    for (std::size_t i = 0; ok && i < paths.size(); ++i) {
      sqlite3_bind_blob(put.s, 1, paths[i].data(), static_cast<int>(paths[i].size()),
                        SQLITE_STATIC);
      ok = sqlite3_step(put.s) == SQLITE_DONE;
      // Lets the statement be stepped again with the next binding.
      sqlite3_reset(put.s);
    }
  }
  ok = ok &&
       sqlite3_exec(db_,
                    "DELETE FROM thumbnails WHERE path NOT IN (SELECT path FROM kept_paths);"
                    "DELETE FROM picture_hashes WHERE path NOT IN (SELECT path FROM kept_paths)",
                    nullptr, nullptr, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  // Undoes the inserts and any deletes done before the failure.
  if (!ok) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // Leaves kept_paths empty whether the transaction committed or rolled back.
  sqlite3_exec(db_, "DELETE FROM kept_paths", nullptr, nullptr, nullptr);
  return ok;
}

std::optional<std::int64_t> ThumbnailStore::Count() {
  std::lock_guard<std::mutex> hold(lock_);
  if (db_ == nullptr) return std::nullopt;
  Finalizer count;
  if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM thumbnails", -1, &count.s, nullptr) !=
          SQLITE_OK ||
      sqlite3_step(count.s) != SQLITE_ROW)
    return std::nullopt;
  return sqlite3_column_int64(count.s, 0);
}
