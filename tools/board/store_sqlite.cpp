// The SQLite backend: one connection in WAL mode behind a mutex. Other board
// processes may open the same file; a busy timeout covers their writes.
#include <sqlite3.h>

#include <mutex>
#include <stdexcept>

#include "tools/board/store.h"

namespace board {
namespace {

// Migrations by version: entry i takes the schema from version i to i + 1.
const char* const kMigrations[] = {
    "CREATE TABLE replays ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " file_hash TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " frames INTEGER NOT NULL,"
    " played_at TEXT NOT NULL,"
    " uploaded_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),"
    " file BLOB NOT NULL);"
    "CREATE INDEX replays_by_score ON replays (score DESC, id);",
};
static_assert(std::size(kMigrations) == kSchemaVersion);

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail("prepare");
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, int64_t v) {
    check(sqlite3_bind_int64(st_, i, v));
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    check(sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int i, std::span<const uint8_t> v) {
    check(sqlite3_bind_blob(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row.
  bool step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail("step");
  }
  int64_t integer(int col) { return sqlite3_column_int64(st_, col); }
  std::string text(int col) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string(p, size_t(sqlite3_column_bytes(st_, col))) : std::string();
  }
  std::vector<uint8_t> blob(int col) {
    auto p = static_cast<const uint8_t*>(sqlite3_column_blob(st_, col));
    return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(st_, col)) : std::vector<uint8_t>();
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail("bind");
  }
  [[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

void execAll(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("sqlite: " + msg);
  }
}

Entry readEntry(Statement& st) {
  return Entry{st.integer(0), st.text(1), int32_t(st.integer(2)), st.integer(3), st.text(4)};
}

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 10'000);
    try {
      execAll(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
      migrate();
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
  ~SqliteStore() override { sqlite3_close(db_); }

  InsertResult insertOrGet(const NewReplay& r) override {
    std::lock_guard lock(mutex_);
    // One statement decides: a second process inserting the same file loses
    // the race on the unique hash and reads the winner's id below.
    Statement ins(db_,
                  "INSERT INTO replays (file_hash, name, score, frames, played_at, file)"
                  " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (file_hash) DO NOTHING");
    ins.bind(1, r.fileHash).bind(2, r.name).bind(3, r.score).bind(4, r.frames);
    ins.bind(5, r.playedAt).bind(6, r.file);
    ins.step();
    if (sqlite3_changes(db_) == 1) return {sqlite3_last_insert_rowid(db_), true};
    Statement sel(db_, "SELECT id FROM replays WHERE file_hash = ?");
    sel.bind(1, r.fileHash);
    if (!sel.step()) throw std::runtime_error("sqlite: stored replay vanished");
    return {sel.integer(0), false};
  }

  std::optional<int64_t> findByHash(const std::string& hash) override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT id FROM replays WHERE file_hash = ?");
    st.bind(1, hash);
    if (!st.step()) return std::nullopt;
    return st.integer(0);
  }

  std::optional<Entry> entry(int64_t id) override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT id, name, score, frames, played_at FROM replays WHERE id = ?");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return readEntry(st);
  }

  int64_t rankOf(int64_t id) override {
    std::lock_guard lock(mutex_);
    Statement st(
        db_,
        "SELECT COUNT(*) + 1 FROM replays r, (SELECT score, id FROM replays WHERE id = ?) me"
        " WHERE r.score > me.score OR (r.score = me.score AND r.id < me.id)");
    st.bind(1, id);
    st.step();
    return st.integer(0);
  }

  std::vector<Entry> ranking(int64_t limit, int64_t offset) override {
    std::lock_guard lock(mutex_);
    Statement st(db_,
                 "SELECT id, name, score, frames, played_at FROM replays"
                 " ORDER BY score DESC, id LIMIT ? OFFSET ?");
    st.bind(1, limit).bind(2, offset);
    std::vector<Entry> out;
    while (st.step()) out.push_back(readEntry(st));
    return out;
  }

  std::optional<std::vector<uint8_t>> replayFile(int64_t id) override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT file FROM replays WHERE id = ?");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return st.blob(0);
  }

  std::vector<int32_t> allScores() override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT score FROM replays");
    std::vector<int32_t> out;
    while (st.step()) out.push_back(int32_t(st.integer(0)));
    return out;
  }

  int64_t count() override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT COUNT(*) FROM replays");
    st.step();
    return st.integer(0);
  }

  int schemaVersion() override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT version FROM board_schema");
    return st.step() ? int(st.integer(0)) : 0;
  }

 private:
  void migrate() {
    // IMMEDIATE takes the write lock first, so two boards starting on one
    // file migrate one after the other.
    execAll(db_, "BEGIN IMMEDIATE");
    try {
      execAll(db_, "CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
      int version = 0;
      {
        Statement st(db_, "SELECT version FROM board_schema");
        if (st.step()) {
          version = int(st.integer(0));
        } else {
          execAll(db_, "INSERT INTO board_schema (version) VALUES (0)");
        }
      }
      if (version > kSchemaVersion) {
        throw std::runtime_error("the database is from a newer board (schema " +
                                 std::to_string(version) + ")");
      }
      for (int v = version; v < kSchemaVersion; ++v) execAll(db_, kMigrations[v]);
      Statement up(db_, "UPDATE board_schema SET version = ?");
      up.bind(1, kSchemaVersion);
      up.step();
      execAll(db_, "COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path) {
  return std::make_unique<SqliteStore>(path);
}

}  // namespace board
