// The SQLite backend: one connection in WAL mode behind a mutex. Other board
// processes may open the same file; a busy timeout covers their writes, and
// every write is one IMMEDIATE transaction.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "tools/board/store.h"

namespace board {
namespace {

// Runs store calls one at a time on a single connection: methods lock mutex_, prepare a Statement,
// step through its rows and copy the values out before the lock is released. Changes go through
// write() or insertPlay(), which wrap them in a transaction and move the change mark when
// something changed. Of the private helpers, write() and checkpoint() take the lock themselves and
// must not be called with it held, as the mutex is not recursive; the others expect the caller to
// hold it. The constructor needs no lock, since it checks and migrates the file before the object
// is shared.
const char kVersion1[] =
    "CREATE TABLE replays ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " file_hash TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " frames INTEGER NOT NULL,"
    " played_at TEXT NOT NULL,"
    " uploaded_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),"
    " file BLOB NOT NULL);"
    "CREATE INDEX replays_by_score ON replays (score DESC, id);";

// Migration and import insert rows with ids of their own. AUTOINCREMENT continues above the
// highest id the table has ever held, so neither has to move a counter afterwards, and the id of a
// deleted play is not handed out again.
const char kVersion2[] =
    "CREATE TABLE plays ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " play_key TEXT NOT NULL UNIQUE,"
    " file_hash TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " owner_key TEXT NOT NULL DEFAULT '',"
    " score INTEGER NOT NULL,"
    " frames INTEGER NOT NULL,"
    " played_at TEXT NOT NULL,"
    " received_at TEXT NOT NULL,"
    " hidden INTEGER NOT NULL DEFAULT 0,"
    " file BLOB NOT NULL);"
    "CREATE INDEX plays_by_score ON plays (hidden, score DESC, id);"
    "CREATE INDEX plays_by_name ON plays (name, score DESC, id);"
    "CREATE TABLE names (name TEXT PRIMARY KEY, owner_key TEXT NOT NULL,"
    " claimed_at TEXT NOT NULL);"
    "CREATE TABLE board_changes (mark INTEGER NOT NULL);"
    "INSERT INTO board_changes (mark) VALUES (0);";

// Read by position, 0 to 6, in readEntry; bestPerPlayer() also takes the name from column 1, and
// forEachPlay() adds its columns from 7 on.
constexpr const char* kEntryColumns = "id, name, score, frames, played_at, received_at, hidden";

// Owns one prepared statement and finalizes it at the end of its scope; copying is off because two
// owners would finalize it twice. Parameters are numbered from 1, result columns from 0. The
// connection has to outlive it.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // The destructor does not run when a constructor throws, but nothing is lost: SQLite leaves
    // the statement null when preparing fails.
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
    // SQLITE_TRANSIENT makes SQLite take its own copy at once, so the string may be gone before
    // the statement runs.
    check(sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int i, std::span<const uint8_t> v) {
    check(sqlite3_bind_blob(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row.
  bool step() {
    // Binding alone runs nothing, so statements that change data have to be stepped too. One step
    // carries an INSERT, UPDATE or DELETE as used here to its end and returns false.
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail("step");
  }
  sqlite3_stmt* raw() { return st_; }
  // Ready to run again with new values.
  void reset() {
    // SQLite refuses new values on a statement that has been stepped and not reset. Resetting
    // keeps the old values, so they are cleared separately and a parameter left out becomes NULL.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  int64_t integer(int col) { return sqlite3_column_int64(st_, col); }
  std::string text(int col) {
    // The pointer is fetched before the length, because asking for text may convert the value and
    // change its size. Using the length keeps text with a NUL inside whole. A NULL column reads as
    // an empty string.
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string(p, size_t(sqlite3_column_bytes(st_, col))) : std::string();
  }
  std::vector<uint8_t> blob(int col) {
    // SQLite returns a null pointer for a blob of length zero as well, so NULL and empty both give
    // an empty vector.
    auto p = static_cast<const uint8_t*>(sqlite3_column_blob(st_, col));
    return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(st_, col)) : std::vector<uint8_t>();
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail("bind");
  }
  // Being noreturn, it lets step() end in a call to it without a return value. The message is the
  // connection's latest error, so it has to be read before another call on the connection.
  [[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// Takes several statements separated by semicolons and stops at the first that fails; those before
// it stay done unless a transaction surrounds them. SQLite allocates the error text, so it is
// copied before being freed.
void execAll(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("sqlite: " + msg);
  }
}

Entry readEntry(Statement& st) {
  return Entry{st.integer(0), st.text(1), int32_t(st.integer(2)), st.integer(3),
               st.text(4),    st.text(5), st.integer(6) != 0};
}

std::string select(const char* tail) { return std::string("SELECT ") + kEntryColumns + tail; }

// Follows symbolic links, so a link to a database file is accepted while a directory is not.
bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Does not follow links: a link whose target is gone still occupies the name, and copyAside() has
// to pass over it.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

class SqliteStore final : public Store {
 public:
  // An exception from here means the destructor does not run, so each failing path after the open
  // call closes the connection itself. readOnly wins over create: with both set, nothing is
  // created.
  SqliteStore(const std::string& path, const OpenOptions& options) : path_(path) {
    const bool create = options.create && !options.readOnly;
    if (!create && !isRegularFile(path))
      throw std::runtime_error("no board database at " + path + " (nothing was created)");
    // Read-write even to only read: a read-only connection to a database in
    // WAL mode leaves its -wal and -shm files behind (root's, when root ran
    // admin), which the service could then not open; this one removes them
    // when it closes, and writes nothing it is not asked to.
    int flags = SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_READWRITE;
    if (create) flags |= SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      // SQLite usually hands out a connection even when opening failed, and it has to be closed.
      // It is null when memory ran out, and closing null does nothing.
      sqlite3_close(db_);
      throw std::runtime_error("cannot open " + path + ": " + msg);
    }
    // A statement that meets another process's lock retries for up to 10 seconds before it fails
    // as busy.
    sqlite3_busy_timeout(db_, 10'000);
    try {
      // Another program's file is left as it was found, not turned to WAL.
      const int found = create ? 0 : peekVersion();
      // -1 says the file has no board_schema table. With create set the version was not read here,
      // and migrate() reads it.
      if (found < 0) throw std::runtime_error(path + " holds no board (nothing was changed)");
      if (options.readOnly) {
        if (found != kSchemaVersion) {
          throw std::runtime_error(path + " holds schema " + std::to_string(found) + ", not " +
                                   std::to_string(kSchemaVersion) +
                                   ": start the board on it once to migrate it");
        }
        return;
      }
      // secure_delete: a play deleted for its player's privacy leaves no
      // copy in the file's free pages.
      execAll(db_,
              "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
              " PRAGMA secure_delete=ON;");
      migrate(options);
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
  ~SqliteStore() override { sqlite3_close(db_); }

  // Has its own transaction code and does not use write(), because it returns an InsertResult and
  // insertLocked() moves the change mark itself.
  InsertResult insertPlay(const NewPlay& p) override {
    std::lock_guard lock(mutex_);
    // IMMEDIATE: the write lock first, so another process's insert of the
    // same play or the same name waits for this one to finish.
    execAll(db_, "BEGIN IMMEDIATE");
    try {
      InsertResult r = insertLocked(p);
      execAll(db_, "COMMIT");
      return r;
    } catch (...) {
      // The result is ignored: SQLite may have rolled back by itself already, and execAll would
      // throw over the error that matters.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::optional<int64_t> findPlay(const std::string& key) override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT id FROM plays WHERE play_key = ?");
    st.bind(1, key);
    if (!st.step()) return std::nullopt;
    return st.integer(0);
  }

  std::optional<std::string> nameOwner(const std::string& name) override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT owner_key FROM names WHERE name = ?");
    st.bind(1, name);
    if (!st.step()) return std::nullopt;
    return st.text(0);
  }

  std::optional<Entry> entry(int64_t id) override {
    std::lock_guard lock(mutex_);
    Statement st(db_, select(" FROM plays WHERE id = ?").c_str());
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return readEntry(st);
  }

  std::vector<Entry> ranking(int64_t limit, int64_t offset) override {
    std::lock_guard lock(mutex_);
    Statement st(
        db_,
        select(" FROM plays WHERE hidden = 0 ORDER BY score DESC, id LIMIT ? OFFSET ?").c_str());
    st.bind(1, limit).bind(2, offset);
    return all(st);
  }

  std::vector<Entry> bestPerPlayer() override {
    std::lock_guard lock(mutex_);
    // The name index in its own order (name, score high to low, id): each
    // name's first row is its best. A window over every play sorted them
    // all first, five times slower at a million plays; this is what start-up
    // waits for.
    Statement st(db_, select(" FROM plays INDEXED BY plays_by_name WHERE hidden = 0"
                             " ORDER BY name, score DESC, id")
                          .c_str());
    std::vector<Entry> out;
    std::string last;
    bool first = true;
    while (st.step()) {
      // Points into SQLite's own memory and is valid until the next step, so repeated names are
      // compared without copying each one.
      const auto name = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), 1));
      const std::string_view current(name ? name : "", size_t(sqlite3_column_bytes(st.raw(), 1)));
      // Without the first flag, an empty name in the first row would equal the still empty last
      // and be dropped.
      if (!first && current == last) continue;
      first = false;
      last.assign(current);
      out.push_back(readEntry(st));
    }
    // The rows arrived by name and are ranked here, with equal scores going to the lower id as in
    // ranking(). Rows A 900 (id 4), A 900 (id 9), B 950 (id 7) leave ids 4 and 7, and sorting puts
    // 7 first.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
      return a.score != b.score ? a.score > b.score : a.id < b.id;
    });
    return out;
  }

  std::vector<Entry> playerPlays(const std::string& name) override {
    std::lock_guard lock(mutex_);
    Statement st(
        db_, select(" FROM plays WHERE name = ? AND hidden = 0 ORDER BY score DESC, id LIMIT 1000")
                 .c_str());
    st.bind(1, name);
    return all(st);
  }

  std::optional<std::vector<uint8_t>> replayFile(int64_t id) override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT file FROM plays WHERE id = ? AND hidden = 0");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return st.blob(0);
  }

  int64_t count() override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT COUNT(*) FROM plays WHERE hidden = 0");
    // A COUNT without GROUP BY gives one row even for an empty table, so the result of step()
    // needs no test.
    st.step();
    return st.integer(0);
  }

  int64_t changeMark() override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT mark FROM board_changes");
    return st.step() ? st.integer(0) : 0;
  }

  std::vector<Entry> latest(int64_t limit) override {
    std::lock_guard lock(mutex_);
    Statement st(db_, select(" FROM plays ORDER BY id DESC LIMIT ?").c_str());
    st.bind(1, limit);
    return all(st);
  }

  bool setHidden(int64_t id, bool hidden) override {
    return write([&] {
      Statement st(db_, "UPDATE plays SET hidden = ? WHERE id = ?");
      st.bind(1, hidden ? 1 : 0).bind(2, id);
      st.step();
      // Counts rows matched, even if the flag already had this value, so false means there is no
      // such id.
      return sqlite3_changes(db_) == 1;
    });
  }

  // The plays under the name stay on the board; the name is merely free to be claimed again.
  bool releaseName(const std::string& name) override {
    return write([&] {
      Statement st(db_, "DELETE FROM names WHERE name = ?");
      st.bind(1, name);
      st.step();
      return sqlite3_changes(db_) == 1;
    });
  }

  StoreStats stats() override {
    std::lock_guard lock(mutex_);
    Statement st(db_,
                 "SELECT (SELECT COUNT(*) FROM plays WHERE hidden = 0),"
                 " (SELECT COUNT(*) FROM plays WHERE hidden = 1),"
                 " (SELECT COUNT(DISTINCT name) FROM plays WHERE hidden = 0),"
                 " (SELECT COUNT(*) FROM names)");
    st.step();
    return {st.integer(0), st.integer(1), st.integer(2), st.integer(3)};
  }

  int schemaVersion() override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT version FROM board_schema");
    return st.step() ? int(st.integer(0)) : 0;
  }

  // mutex_ is held until the last play has been visited. The visitor must not call this store,
  // since its thread would lock the mutex a second time, and other threads wait for the whole
  // walk.
  void forEachPlay(const std::function<void(const StoredPlay&)>& visit) override {
    std::lock_guard lock(mutex_);
    // One statement, so one read transaction: a consistent view, while WAL
    // lets other processes go on writing.
    Statement st(db_,
                 select(", play_key, file_hash, owner_key, file FROM plays ORDER BY id").c_str());
    // One object serves all rows and is overwritten by the next, so a visitor copies what it wants
    // to keep.
    StoredPlay p;
    while (st.step()) {
      p.entry = readEntry(st);
      p.playKey = st.text(7);
      p.fileHash = st.text(8);
      p.ownerKey = st.text(9);
      p.file = st.blob(10);
      visit(p);
    }
  }

  std::vector<NameClaim> names() override {
    std::lock_guard lock(mutex_);
    Statement st(db_, "SELECT name, owner_key, claimed_at FROM names ORDER BY name");
    std::vector<NameClaim> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2)});
    return out;
  }

  void importAll(const std::function<void(const PlaySink&)>& produce,
                 const std::vector<NameClaim>& claims) override {
    // An exception anywhere in the body, also one from produce, rolls the whole import back.
    // produce runs with mutex_ held and must not call this store.
    write([&] {
      {
        // The inner scope ends this query before the inserts begin. Hidden plays count here as
        // well, so a board showing nothing may still be refused.
        Statement st(db_, "SELECT (SELECT COUNT(*) FROM plays), (SELECT COUNT(*) FROM names)");
        st.step();
        if (st.integer(0) != 0 || st.integer(1) != 0) {
          throw std::runtime_error("this board holds " + std::to_string(st.integer(0)) +
                                   " plays and " + std::to_string(st.integer(1)) +
                                   " owned names already: import goes into an empty board");
        }
      }
      Statement ins(
          db_,
          "INSERT INTO plays (id, play_key, file_hash, name, owner_key, score, frames,"
          " played_at, received_at, hidden, file) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      // The sink given to produce. One prepared insert is used for all plays, so each call has to
      // end with reset() before the next can bind.
      produce([&](const StoredPlay& p) {
        ins.bind(1, p.entry.id).bind(2, p.playKey).bind(3, p.fileHash).bind(4, p.entry.name);
        ins.bind(5, p.ownerKey).bind(6, int64_t(p.entry.score)).bind(7, p.entry.frames);
        ins.bind(8, p.entry.playedAt).bind(9, p.entry.receivedAt);
        ins.bind(10, int64_t(p.entry.hidden ? 1 : 0)).bind(11, std::span<const uint8_t>(p.file));
        ins.step();
        ins.reset();
      });
      Statement name(db_, "INSERT INTO names (name, owner_key, claimed_at) VALUES (?, ?, ?)");
      for (const NameClaim& c : claims) {
        name.bind(1, c.name).bind(2, c.ownerKey).bind(3, c.claimedAt);
        name.step();
        name.reset();
      }
      // Moves the change mark on even when there was nothing to import.
      return true;
    });
  }

  bool deletePlay(int64_t id) override {
    bool gone = write([&] {
      Statement st(db_, "DELETE FROM plays WHERE id = ?");
      st.bind(1, id);
      st.step();
      return sqlite3_changes(db_) == 1;
    });
    // write() has committed and released mutex_ by now. Both are needed: checkpoint() locks the
    // mutex itself, and a checkpoint cannot be made inside an open write transaction.
    if (gone) checkpoint();
    return gone;
  }

  DeletedPlayer deletePlayer(const std::string& name) override {
    DeletedPlayer d;
    write([&] {
      Statement plays(db_, "DELETE FROM plays WHERE name = ?");
      plays.bind(1, name);
      plays.step();
      // sqlite3_changes speaks of the latest statement alone, so it is read before the next DELETE
      // replaces it.
      d.plays = sqlite3_changes(db_);
      Statement owner(db_, "DELETE FROM names WHERE name = ?");
      owner.bind(1, name);
      owner.step();
      d.nameReleased = sqlite3_changes(db_) == 1;
      // Either kind of removal moves the mark; a name with no plays and no claim leaves it alone.
      return d.plays > 0 || d.nameReleased;
    });
    if (d.plays > 0 || d.nameReleased) checkpoint();
    return d;
  }

  std::vector<std::string> integrityCheck() override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> problems;
    Statement st(db_, "PRAGMA integrity_check");
    while (st.step()) {
      std::string line = st.text(0);
      // A sound database answers with the single row "ok"; other rows describe problems, so an
      // empty list means none were found.
      if (line != "ok") problems.push_back(line);
    }
    return problems;
  }

  int64_t backupTo(const std::string& path) override {
    // Held for the whole copy, so other calls on this store wait until it is done.
    std::lock_guard lock(mutex_);
    return copyTo(path);
  }

 private:
  // Deleted rows' old pages also leave the write-ahead log (best effort:
  // a reader in another process may hold part of it a while longer).
  void checkpoint() {
    std::lock_guard lock(mutex_);
    // The result is ignored, since the rows are deleted and committed already; a failure leaves
    // their old pages in the log for longer.
    sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  }

  // The whole database, as one read transaction sees it, written to `path`
  // under another name first and renamed, so a copy is never seen half
  // done. The copy is one file (no write-ahead log beside it); the plays it
  // holds.
  int64_t copyTo(const std::string& path) {
    // In the same directory as the target, so the rename stays within one file system and replaces
    // an older file in one step. A partial copy left by an interrupted run is removed first, so
    // the new copy starts from nothing.
    const std::string partial = path + ".partial";
    ::unlink(partial.c_str());
    sqlite3* out = nullptr;
    if (sqlite3_open_v2(partial.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
      std::string msg = out ? sqlite3_errmsg(out) : "out of memory";
      sqlite3_close(out);
      throw std::runtime_error("cannot write " + path + ": " + msg);
    }
    sqlite3_backup* b = sqlite3_backup_init(out, "main", db_, "main");
    // -1 copies all pages in one call. Success is SQLITE_DONE here, not SQLITE_OK.
    int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
    if (b) sqlite3_backup_finish(b);
    // Fetched while the target is still open, because SQLite keeps errors of starting and
    // finishing a backup on the target connection.
    std::string msg = sqlite3_errmsg(out);
    int64_t plays = -1;
    if (rc == SQLITE_DONE) {
      try {
        // The copy takes over the WAL setting stored in the source's header. Switching it back
        // keeps the copy a single file.
        execAll(out, "PRAGMA journal_mode=DELETE");
        // A version-1 database has no plays table, and selecting from it would fail. Such a copy
        // reports 0 plays.
        Statement count(out, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'plays'");
        count.step();
        plays = 0;
        if (count.integer(0) == 1) {
          Statement n(out, "SELECT COUNT(*) FROM plays");
          n.step();
          plays = n.integer(0);
        }
      } catch (const std::exception& e) {
        msg = e.what();
        rc = SQLITE_ERROR;
      }
    }
    // Closed before the rename, so the file gets its final name once SQLite has finished with it.
    // A close that fails counts as a failed copy.
    if (sqlite3_close(out) != SQLITE_OK) rc = SQLITE_ERROR;
    if (rc != SQLITE_DONE || std::rename(partial.c_str(), path.c_str()) != 0) {
      ::unlink(partial.c_str());
      throw std::runtime_error("cannot copy the database to " + path + ": " + msg);
    }
    return plays;
  }

  // The version a board wrote, or -1 when the file holds no board yet.
  int peekVersion() {
    // The catalogue is asked first because preparing a SELECT on a missing table throws. That
    // separates -1, no such table, from 0, a table without a row.
    Statement has(db_,
                  "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'board_schema'");
    if (!has.step()) return -1;
    Statement st(db_, "SELECT version FROM board_schema");
    return st.step() ? int(st.integer(0)) : 0;
  }

  // Before a migration: the database as it was, beside it
  // (board.db.v1-backup; an older copy of that name is kept, the new one
  // gets a number).
  std::string copyAside(int version) {
    // With board.db at version 1 and board.db.v1-backup and board.db.v1-backup.2 already there,
    // the loop stops at board.db.v1-backup.3.
    const std::string base = path_ + ".v" + std::to_string(version) + "-backup";
    std::string name = base;
    for (int n = 2; exists(name); ++n) name = base + "." + std::to_string(n);
    copyTo(name);
    return name;
  }

  static std::vector<Entry> all(Statement& st) {
    std::vector<Entry> out;
    while (st.step()) out.push_back(readEntry(st));
    return out;
  }

  // To be called inside the transaction that makes the change, so both are committed or undone
  // together.
  void bumpChangeMark() { execAll(db_, "UPDATE board_changes SET mark = mark + 1"); }

  // One write in its own IMMEDIATE transaction, the change mark moved on.
  template <typename F>
  bool write(F&& body) {
    // The body says whether it changed anything: false still commits but leaves the mark alone. It
    // runs with mutex_ held, so it works on db_ directly and calls no public method.
    std::lock_guard lock(mutex_);
    execAll(db_, "BEGIN IMMEDIATE");
    try {
      bool changed = body();
      if (changed) bumpChangeMark();
      execAll(db_, "COMMIT");
      return changed;
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  // Expects mutex_ and the write lock to be held, so nothing can change between its lookups and
  // its inserts. That is why the insert into plays needs no ON CONFLICT here: the key was just
  // found to be absent. An existing name is an ordinary case, so the claim does have one.
  InsertResult insertLocked(const NewPlay& p) {
    {
      Statement st(db_, "SELECT id FROM plays WHERE play_key = ?");
      st.bind(1, p.playKey);
      if (st.step()) return {st.integer(0), false, false};
    }
    if (!p.ownerKey.empty()) {
      Statement claim(db_,
                      "INSERT INTO names (name, owner_key, claimed_at) VALUES (?, ?, ?)"
                      " ON CONFLICT (name) DO NOTHING");
      claim.bind(1, p.name).bind(2, p.ownerKey).bind(3, p.receivedAt);
      claim.step();
      Statement owner(db_, "SELECT owner_key FROM names WHERE name = ?");
      owner.bind(1, p.name);
      // After the claim the row holds either this play's key or an earlier owner's. In the second
      // case the claim did nothing, and the caller commits an unchanged database.
      if (owner.step() && owner.text(0) != p.ownerKey) return {0, false, true};
    }
    Statement ins(db_,
                  "INSERT INTO plays (play_key, file_hash, name, owner_key, score, frames,"
                  " played_at, received_at, file) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ins.bind(1, p.playKey).bind(2, p.fileHash).bind(3, p.name).bind(4, p.ownerKey);
    ins.bind(5, p.score).bind(6, p.frames).bind(7, p.playedAt).bind(8, p.receivedAt);
    ins.bind(9, p.file);
    ins.step();
    // An insert into names sets this number too, so it is read after the play's own insert.
    int64_t id = sqlite3_last_insert_rowid(db_);
    bumpChangeMark();
    return {id, true, false};
  }

  // Version 1 kept plays by their file's bytes: each row gets its play key
  // and canonical file, and of rows that are one play only the earliest stays.
  void migrateTo2(MigrationReport& report) {
    execAll(db_, kVersion2);
    Statement rows(db_,
                   "SELECT id, name, score, frames, played_at, uploaded_at, file FROM replays"
                   " ORDER BY id");
    // Taking the lowest id first makes the earliest copy the one that is stored; later ones meet
    // its key and are skipped.
    while (rows.step()) {
      LegacyRow row{rows.integer(0), rows.text(1), int32_t(rows.integer(2)),
                    rows.integer(3), rows.text(4), rows.text(5),
                    rows.blob(6)};
      std::vector<uint8_t> file;
      NewPlay p = migratedPlay(row, file);
      Statement ins(db_,
                    "INSERT INTO plays (id, play_key, file_hash, name, score, frames, played_at,"
                    " received_at, file) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                    " ON CONFLICT (play_key) DO NOTHING");
      ins.bind(1, row.id).bind(2, p.playKey).bind(3, p.fileHash).bind(4, p.name);
      ins.bind(5, p.score).bind(6, p.frames).bind(7, p.playedAt).bind(8, p.receivedAt);
      ins.bind(9, p.file);
      ins.step();
      ++report.rowsRead;
      // Adds 0 for a skipped row. Rows 3, 8 and 9 with 8 a copy of 3 give three read and two
      // written, so migrate() reports one folded.
      report.playsWritten += sqlite3_changes(db_);
    }
    // The loop has run the SELECT to its end. One still open on this table would make SQLite
    // refuse the drop as locked.
    execAll(db_, "DROP TABLE replays");
  }

  // Reads the version twice: first without a lock, to leave a current file unwritten and to decide
  // on a backup, then again under the write lock, where the reading decides which steps run.
  void migrate(const OpenOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    MigrationReport report;
    const int found = peekVersion();
    if (found == kSchemaVersion) return;  // nothing to write
    const bool upgrade = found >= 1 && found < kSchemaVersion;
    if (upgrade) {
      report.from = found;
      report.to = kSchemaVersion;
      // The copy has to be made before BEGIN IMMEDIATE, as SQLite will not back up from a
      // connection that is in the middle of writing. If it fails, the exception stops the
      // migration before anything is altered.
      report.backup = copyAside(found);
      if (options.onMigration) options.onMigration(report);
    }
    // IMMEDIATE takes the write lock first, so two boards starting on one
    // file migrate one after the other.
    execAll(db_, "BEGIN IMMEDIATE");
    int version = 0;
    try {
      execAll(db_, "CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
      {
        Statement st(db_, "SELECT version FROM board_schema");
        if (st.step()) {
          version = int(st.integer(0));
        } else {
          // The version update below needs a row to change. The inner scope finalizes the query
          // before the tables are rebuilt.
          execAll(db_, "INSERT INTO board_schema (version) VALUES (0)");
        }
      }
      // Reached with a newer file too: it is not an upgrade, so no backup was made, and the
      // rollback leaves its tables as they were.
      if (version > kSchemaVersion) {
        throw std::runtime_error("the database is from a newer board (schema " +
                                 std::to_string(version) + ")");
      }
      // A new file runs both steps, creating replays and dropping it empty, so new and upgraded
      // boards end with the same tables.
      if (version < 1) execAll(db_, kVersion1);
      if (version < 2) migrateTo2(report);
      Statement up(db_, "UPDATE board_schema SET version = ?");
      up.bind(1, kSchemaVersion);
      up.step();
      // Requires the version to be unchanged since the first look, so the count is taken only when
      // this process did the upgrade.
      if (upgrade && version == found) {
        Statement names(db_, "SELECT COUNT(*) FROM names");
        names.step();
        report.namesReserved = names.integer(0);
      }
      execAll(db_, "COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    // Another board may have migrated it between the look and the lock.
    if (upgrade && version == found) {
      report.finished = true;
      report.folded = report.rowsRead - report.playsWritten;
      report.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (options.onMigration) options.onMigration(report);
    }
  }

  std::string path_;
  // Also keeps transactions apart: they belong to the connection, so without the lock another
  // thread's statement would run inside the one that is open.
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, const OpenOptions& options) {
  return std::make_unique<SqliteStore>(path, options);
}

}  // namespace board
