// The catalogue's index over the SQLite C interface.
#include "catalog/catalog_index.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace {

constexpr const char* kSchema =
    "CREATE TABLE files ("
    " path BLOB PRIMARY KEY NOT NULL,"
    " size INTEGER NOT NULL,"
    " write_time INTEGER NOT NULL,"
    " width INTEGER NOT NULL,"
    " height INTEGER NOT NULL,"
    " format INTEGER NOT NULL,"
    " showable INTEGER NOT NULL,"
    " fingerprint INTEGER) WITHOUT ROWID;"
    "CREATE TABLE unwanted (fingerprint INTEGER PRIMARY KEY NOT NULL);";

constexpr const char* kSelectFiles =
    "SELECT path, size, write_time, width, height, format, showable, fingerprint FROM files";
constexpr const char* kPutFile =
    "INSERT OR REPLACE INTO files (path, size, write_time, width, height, format, showable, "
    "fingerprint) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kDropFile = "DELETE FROM files WHERE path = ?";
constexpr const char* kSelectUnwanted = "SELECT fingerprint FROM unwanted ORDER BY fingerprint";
constexpr const char* kPutUnwanted = "INSERT OR IGNORE INTO unwanted (fingerprint) VALUES (?)";
constexpr const char* kCountUnwanted = "SELECT count(*) FROM unwanted";

// SQLite keeps signed 64-bit integers: the unsigned values go in with their
// bits as they are.
sqlite3_int64 Signed(std::uint64_t value) { return static_cast<sqlite3_int64>(value); }
std::uint64_t Unsigned(sqlite3_int64 value) { return static_cast<std::uint64_t>(value); }

bool IsDamage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

// Another layout than ours: a statement of ours names what the file lacks.
bool IsOtherLayout(int code) { return (code & 0xFF) == SQLITE_ERROR; }

// A prepared statement, finalised when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return code_ == SQLITE_OK; }
  int code() const { return code_; }
  sqlite3_stmt* get() const { return s_; }
  // The next row: true while there is one; code() tells an error.
  bool Step() {
    code_ = sqlite3_step(s_);
    return code_ == SQLITE_ROW;
  }
  bool Run() {
    Step();
    const bool done = code_ == SQLITE_DONE;
    if (done) code_ = SQLITE_OK;
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    return done;
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  int code_ = SQLITE_OK;
};

// The index whose writer the calling thread is doing a job for, and how many
// calls the thread is in: a call within a call, or a job's, waits for no
// writes.
thread_local const void* t_writing = nullptr;
thread_local int t_calls = 0;

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

struct CatalogIndex::Connection {
  sqlite3* db = nullptr;
  bool broken = false;  // damage seen after opening: made anew before the next write
  ~Connection() { sqlite3_close_v2(db); }
  int Exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  // A single integer a query gives, or the error code as a negative number.
  std::optional<sqlite3_int64> Integer(const char* sql, int* code) const {
    Statement query(db, sql);
    if (!query.ok()) {
      *code = query.code();
      return std::nullopt;
    }
    if (!query.Step()) {
      *code = query.code() == SQLITE_DONE ? SQLITE_OK : query.code();
      return std::nullopt;
    }
    *code = SQLITE_OK;
    return sqlite3_column_int64(query.get(), 0);
  }
};

CatalogIndex::CatalogIndex(const std::string& utf8Path, int busyMilliseconds, const char* vfs)
    : path_(utf8Path), busyMilliseconds_(busyMilliseconds), vfs_(vfs != nullptr ? vfs : "") {
  switch (Prepare()) {
    case State::Ready:
      opening_ = made_ ? Opening::Made : Opening::Ready;
      break;
    case State::Unavailable:
      LeaveUntouched();
      opening_ = Opening::Missing;
      break;
    case State::Broken:
      opening_ = MakeAnew() ? Opening::Made : Opening::Missing;
      break;
  }
  if (opening_ != Opening::Missing) {
    const auto unwanted = Unwanted();
    unwantedLost_ = unwanted && CountedUnwanted() > unwanted->size();
  }
}

CatalogIndex::~CatalogIndex() = default;

CatalogIndex::Held::Held(std::recursive_mutex& connection) : lock_(connection) { ++t_calls; }
CatalogIndex::Held::~Held() { --t_calls; }

CatalogIndex::Held CatalogIndex::Use() {
  if (t_writing != this && t_calls == 0) writer_.WaitIdle();
  return Held(connection_);
}

void CatalogIndex::Write(std::function<void()> job) {
  writer_.Add([this, job = std::move(job)] {
    t_writing = this;
    job();
    t_writing = nullptr;
  });
}

void CatalogIndex::StoreLater(std::vector<IndexedFile> files, std::vector<Text> gone) {
  if (files.empty() && gone.empty()) return;
  Write([this, files = std::move(files), gone = std::move(gone)] {
    Store(files, gone);  // a cache: a failed write is no loss
  });
}

void CatalogIndex::AddUnwantedLater(std::uint64_t fingerprint, Written done) {
  Write([this, fingerprint, done = std::move(done)] {
    const bool added = AddUnwanted(fingerprint);
    if (done) done(added);
  });
}

void CatalogIndex::ClearUnwantedLater(Written done) {
  Write([this, done = std::move(done)] {
    const bool cleared = ClearUnwanted();
    if (done) done(cleared);
  });
}

void CatalogIndex::Close() { db_.reset(); }

// Closed without the checkpoint a last connection makes: what the journal
// holds stays there, and the file as it was, for a later start to read.
void CatalogIndex::LeaveUntouched() {
  if (db_ && db_->db != nullptr)
    sqlite3_db_config(db_->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
  Close();
}

// Opens the file and makes sure of its layout: a new file (no layout at all)
// gets the schema. Only damage is Broken: what SQLite finds damaged, a failed
// check, or the layout of an older version (or of none of ours). Anything
// else (a full disk, no memory, a file that cannot be opened or written,
// another process's lock, the layout of a later version) leaves the index
// Unavailable this time, as it is.
CatalogIndex::State CatalogIndex::Prepare() {
  const auto failed = [](int code) { return IsDamage(code) ? State::Broken : State::Unavailable; };
  db_ = std::make_unique<Connection>();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  int code = sqlite3_open_v2(path_.c_str(), &db_->db, flags, vfs_.empty() ? nullptr : vfs_.c_str());
  if (code != SQLITE_OK) return failed(code);
  sqlite3_busy_timeout(db_->db, busyMilliseconds_);
  sqlite3_extended_result_codes(db_->db, 1);

  const auto version = db_->Integer("PRAGMA user_version", &code);
  if (!version) return failed(code);
  // A file the system will not let us write is opened for reading only.
  if (sqlite3_db_readonly(db_->db, "main") != 0) return State::Unavailable;
  if (*version > kCatalogIndexVersion) return State::Unavailable;
  if (*version == kCatalogIndexVersion) {
    code = db_->Exec("PRAGMA journal_mode=WAL");
    if (code != SQLITE_OK) return failed(code);
    // The check reads the index's own tables alone: the gallery's thumbnails
    // kept in the same file (catalog_index_thumbnails.h) are most of its
    // pages, and reading them at every start would slow it; a damaged
    // thumbnail is only made again.
    for (const char* sql : {"PRAGMA quick_check(files)", "PRAGMA quick_check(unwanted)"}) {
      Statement check(db_->db, sql);
      if (!check.ok()) return IsOtherLayout(check.code()) ? State::Broken : failed(check.code());
      if (!check.Step()) return failed(check.code());
      const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
      if (verdict == nullptr || std::string(verdict) != "ok") return State::Broken;
    }
    // Tables of the same names but other columns are another layout too.
    for (const char* sql : {kSelectFiles, kPutFile, kDropFile, kSelectUnwanted}) {
      Statement statement(db_->db, sql);
      if (!statement.ok())
        return IsOtherLayout(statement.code()) ? State::Broken : failed(statement.code());
    }
    return State::Ready;
  }
  if (*version != 0) return State::Broken;
  // No layout yet: a new file, or one another process is making right now.
  code = db_->Exec("PRAGMA journal_mode=WAL");
  if (code != SQLITE_OK) return failed(code);
  code = db_->Exec("BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return failed(code);
  const auto again = db_->Integer("PRAGMA user_version", &code);
  if (again && *again == kCatalogIndexVersion) {
    db_->Exec("COMMIT");
    return State::Ready;
  }
  const auto tables = again ? db_->Integer("SELECT count(*) FROM sqlite_master", &code)
                            : std::optional<sqlite3_int64>();
  if (!again || !tables) {
    db_->Exec("ROLLBACK");
    return failed(code);
  }
  if (*again != 0 || *tables != 0) {
    // Made meanwhile by a later version, or tables with no layout of ours.
    db_->Exec("ROLLBACK");
    return *again > kCatalogIndexVersion ? State::Unavailable : State::Broken;
  }
  code = db_->Exec(kSchema);
  if (code == SQLITE_OK) code = db_->Exec("PRAGMA user_version = 1");
  if (code == SQLITE_OK) code = db_->Exec("COMMIT");
  if (code != SQLITE_OK) {
    db_->Exec("ROLLBACK");
    return failed(code);
  }
  made_ = true;
  return State::Ready;
}

// The file and its journals removed, and a new index made in their place.
// Where another process holds the file, nothing can be removed and there is
// no index this time.
bool CatalogIndex::MakeAnew() {
  const std::vector<std::uint64_t> unwanted = SalvageUnwanted();
  Close();
  std::error_code error;
  for (const char* tail : {"-wal", "-shm", ""}) {
    const std::filesystem::path file = PathFromUtf8(path_ + tail);
    std::filesystem::remove(file, error);
    if (error) return false;
  }
  if (Prepare() != State::Ready) {
    Close();
    return false;
  }
  if (!unwanted.empty() && db_->Exec("BEGIN IMMEDIATE") == SQLITE_OK) {
    Statement put(db_->db, kPutUnwanted);
    bool ok = put.ok();
    for (std::size_t i = 0; ok && i < unwanted.size(); ++i) {
      sqlite3_bind_int64(put.get(), 1, Signed(unwanted[i]));
      ok = put.Run();
    }
    db_->Exec(ok ? "COMMIT" : "ROLLBACK");
  }
  return true;
}

// Row by row until the first that cannot be read: a damaged file may still
// give the list whole, or part of it.
std::vector<std::uint64_t> CatalogIndex::SalvageUnwanted() {
  std::vector<std::uint64_t> fingerprints;
  if (!db_ || db_->db == nullptr) return fingerprints;
  Statement query(db_->db, "SELECT fingerprint FROM unwanted");
  if (!query.ok()) return fingerprints;
  while (query.Step()) {
    if (sqlite3_column_type(query.get(), 0) == SQLITE_INTEGER)
      fingerprints.push_back(Unsigned(sqlite3_column_int64(query.get(), 0)));
  }
  return fingerprints;
}

// A file that is there but cannot be read counts as one fingerprint: the
// list held something.
std::size_t CatalogIndex::CountedUnwanted() const {
  std::error_code error;
  const std::filesystem::path file = PathFromUtf8(CountPath());
  if (!std::filesystem::exists(file, error)) return 0;
  std::ifstream in(file);
  unsigned long long count = 0;
  if (!(in >> count) || count == 0) return 1;
  return static_cast<std::size_t>(count);
}

void CatalogIndex::CountUnwanted(std::size_t count) const {
  const std::filesystem::path file = PathFromUtf8(CountPath());
  if (count == 0) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return;
  }
  std::ofstream out(file, std::ios::trunc);
  out << count << '\n';
}

std::optional<std::vector<IndexedFile>> CatalogIndex::Load() {
  const Held held = Use();
  if (!db_ || db_->broken) return std::nullopt;
  Statement query(db_->db, kSelectFiles);
  if (!query.ok()) {
    db_->broken = IsDamage(query.code());
    return std::nullopt;
  }
  std::vector<IndexedFile> files;
  while (query.Step()) {
    sqlite3_stmt* row = query.get();
    IndexedFile file;
    const auto* path = static_cast<const char*>(sqlite3_column_blob(row, 0));
    file.path.assign(path != nullptr ? path : "",
                     static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
    file.size = Unsigned(sqlite3_column_int64(row, 1));
    file.writeTime = Unsigned(sqlite3_column_int64(row, 2));
    file.width = sqlite3_column_int(row, 3);
    file.height = sqlite3_column_int(row, 4);
    file.format = sqlite3_column_int(row, 5);
    file.showable = sqlite3_column_int(row, 6) != 0;
    if (sqlite3_column_type(row, 7) != SQLITE_NULL)
      file.fingerprint = Unsigned(sqlite3_column_int64(row, 7));
    files.push_back(std::move(file));
  }
  if (query.code() != SQLITE_DONE) {
    db_->broken = IsDamage(query.code());
    return std::nullopt;
  }
  return files;
}

bool CatalogIndex::Store(const std::vector<IndexedFile>& files, const std::vector<Text>& gone) {
  const Held held = Use();
  if (db_ && db_->broken && !MakeAnew()) return false;
  if (!db_) return false;
  if (files.empty() && gone.empty()) return true;
  int code = db_->Exec("BEGIN IMMEDIATE");
  if (code != SQLITE_OK) {
    db_->broken = IsDamage(code);
    return false;
  }
  Statement put(db_->db, kPutFile);
  Statement drop(db_->db, kDropFile);
  bool ok = put.ok() && drop.ok();
  for (std::size_t i = 0; ok && i < files.size(); ++i) {
    const IndexedFile& file = files[i];
    sqlite3_stmt* s = put.get();
    sqlite3_bind_blob(s, 1, file.path.data(), static_cast<int>(file.path.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, Signed(file.size));
    sqlite3_bind_int64(s, 3, Signed(file.writeTime));
    sqlite3_bind_int(s, 4, file.width);
    sqlite3_bind_int(s, 5, file.height);
    sqlite3_bind_int(s, 6, file.format);
    sqlite3_bind_int(s, 7, file.showable ? 1 : 0);
    if (file.fingerprint) sqlite3_bind_int64(s, 8, Signed(*file.fingerprint));
    ok = put.Run();
    if (!ok) code = put.code();
  }
  for (std::size_t i = 0; ok && i < gone.size(); ++i) {
    sqlite3_bind_blob(drop.get(), 1, gone[i].data(), static_cast<int>(gone[i].size()),
                      SQLITE_STATIC);
    ok = drop.Run();
    if (!ok) code = drop.code();
  }
  if (ok) {
    code = db_->Exec("COMMIT");
    ok = code == SQLITE_OK;
  }
  if (!ok) {
    if (!put.ok()) code = put.code();
    db_->Exec("ROLLBACK");
    db_->broken = IsDamage(code);
  }
  return ok;
}

std::optional<std::vector<std::uint64_t>> CatalogIndex::Unwanted() {
  const Held held = Use();
  if (!db_ || db_->broken) return std::nullopt;
  Statement query(db_->db, kSelectUnwanted);
  if (!query.ok()) return std::nullopt;
  std::vector<std::uint64_t> fingerprints;
  while (query.Step()) fingerprints.push_back(Unsigned(sqlite3_column_int64(query.get(), 0)));
  if (query.code() != SQLITE_DONE) return std::nullopt;
  std::sort(fingerprints.begin(), fingerprints.end());  // SQLite orders them signed
  return fingerprints;
}

bool CatalogIndex::AddUnwanted(std::uint64_t fingerprint) {
  const Held held = Use();
  if (db_ && db_->broken && !MakeAnew()) return false;
  if (!db_) return false;
  int code = db_->Exec("BEGIN IMMEDIATE");
  if (code != SQLITE_OK) {
    db_->broken = IsDamage(code);
    return false;
  }
  Statement put(db_->db, kPutUnwanted);
  bool ok = put.ok();
  if (ok) {
    sqlite3_bind_int64(put.get(), 1, Signed(fingerprint));
    ok = put.Run();
  }
  code = ok ? SQLITE_OK : put.code();
  const auto count = ok ? db_->Integer(kCountUnwanted, &code) : std::nullopt;
  ok = count.has_value();
  if (ok) {
    code = db_->Exec("COMMIT");
    ok = code == SQLITE_OK;
  }
  if (!ok) {
    db_->Exec("ROLLBACK");
    db_->broken = IsDamage(code);
    return false;
  }
  // Counted after the write: a count short of the list loses no fingerprint
  // unseen, and the next one mends it.
  CountUnwanted(static_cast<std::size_t>(*count));
  return true;
}

bool CatalogIndex::ClearUnwanted() {
  const Held held = Use();
  if (db_ && db_->broken && !MakeAnew()) return false;
  if (!db_) return false;
  // The count goes first: a list left whole beside no count is only a loss
  // that would go untold, never one told for nothing.
  const std::size_t before = CountedUnwanted();
  CountUnwanted(0);
  const int code = db_->Exec("DELETE FROM unwanted");
  if (code != SQLITE_OK) {
    CountUnwanted(before);
    db_->broken = IsDamage(code);
    return false;
  }
  unwantedLost_ = false;
  return true;
}

void CatalogIndex::AcceptUnwantedLoss() {
  const Held held = Use();
  const auto unwanted = Unwanted();
  if (!unwanted) return;
  CountUnwanted(unwanted->size());
  unwantedLost_ = false;
}
