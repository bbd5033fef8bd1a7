// The SQLite backend in WAL mode: one connection writes (behind a mutex, every
// write one IMMEDIATE transaction), a few read-only connections answer reads,
// so a read never waits for a write in progress. Other board processes may
// open the same file; a busy timeout covers their writes, and a board that
// starts while another migrates the file waits for it (bounded, logged).
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <type_traits>

#include "board/board_log.h"
#include "board/board_text.h"
#include "board/copy_sketch.h"
#include "board/name_skeleton.h"
#include "board/store.h"

namespace board {
namespace {

// Each schema step runs once per file, so a database already past version 1 never executes this
// text again. Editing it would make new files differ from existing ones. A schema change belongs
// in a further step with its own version check in migrateLocked.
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

// board_changes gets its single row here. Every later query on that table reads the first row or
// updates without a WHERE, so a second row or none would break the mark and the visible count. The
// empty owner_key default is what plays moved from schema 1 end up with.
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

// Names owned as read; a player's plays found by name (the planner must not
// take the score index for it); visible plays counted as they change; the
// changes in order, for other processes; the copy marks.
const char kVersion3[] =
    "CREATE TABLE names3 (skeleton TEXT PRIMARY KEY, name TEXT NOT NULL,"
    " owner_key TEXT NOT NULL, claimed_at TEXT NOT NULL);"
    "DROP INDEX plays_by_name;"
    "CREATE INDEX plays_by_player ON plays (name, hidden, score DESC, id);"
    "ALTER TABLE board_changes ADD COLUMN visible INTEGER NOT NULL DEFAULT 0;"
    "UPDATE board_changes SET visible = (SELECT COUNT(*) FROM plays WHERE hidden = 0);"
    "CREATE TABLE change_log (seq INTEGER PRIMARY KEY AUTOINCREMENT, play_id INTEGER NOT NULL);"
    "CREATE TABLE copy_marks (mark INTEGER NOT NULL, play_id INTEGER NOT NULL,"
    " PRIMARY KEY (mark, play_id)) WITHOUT ROWID;"
    "CREATE TABLE board_secret (secret TEXT NOT NULL);"
    "CREATE TABLE board_health (beat INTEGER NOT NULL);"
    "INSERT INTO board_health (beat) VALUES (0);";

// The order is fixed by readEntry, which reads these eight columns by position, 0 to 7. A query
// that appends its own columns, as forEachPlay does, finds them from 8 on.
constexpr const char* kEntryColumns =
    "id, name, score, frames, played_at, received_at, hidden, owner_key";
constexpr int kReaders = 4;
// Milliseconds SQLite keeps retrying a lock held by another connection before a call fails as
// busy.
constexpr int kBusyMs = 10'000;
// Used on the writer only while openWhenMigrated loops: each try gives up after a second, so the
// loop can log that it is waiting and check its own overall limit.
constexpr int kMigrationBusyMs = 1'000;
// Counted in seq numbers. logChange prunes only at every 1024th, so the log swings between 100,000
// and about 101,024 rows once it is full.
constexpr int64_t kKeptChanges = 100'000;

// One prepared statement, finalized when it leaves scope. Every failure becomes a runtime_error
// carrying SQLite's message, and inside write that exception is what causes the rollback. Copying
// is off because two owners would finalize the same handle.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // When prepare fails st_ stays null, so there is nothing to finalize although the destructor
    // does not run for a constructor that throws.
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) fail("prepare");
  }
  Statement(sqlite3* db, const std::string& sql) : Statement(db, sql.c_str()) {}
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, while result columns count from 0. A statement that has been stepped
  // must be reset before it is bound again, or SQLite refuses the bind and check throws.
  Statement& bind(int i, int64_t v) {
    check(sqlite3_bind_int64(st_, i, v));
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy at once, so a temporary string can be bound
    // and may be gone by the time step runs.
    check(sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int i, std::span<const uint8_t> v) {
    check(sqlite3_bind_blob(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row.
  bool step() {
    // Writes go through here too: an INSERT, UPDATE or DELETE does its work in this call and
    // returns false. Constraint violations that the SQL does not absorb itself surface here as
    // exceptions.
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail("step");
  }
  sqlite3_stmt* raw() { return st_; }
  // Ready to run again with new values.
  void reset() {
    // The return code repeats the error of the last step, which step has already thrown, so it is
    // not checked. Clearing the bindings leaves a forgotten parameter NULL instead of holding the
    // previous row's value.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  int64_t integer(int col) { return sqlite3_column_int64(st_, col); }
  std::string text(int col) {
    // The text must be fetched before its byte count, since fetching may convert the value and
    // change its length. Using the count keeps text with embedded zero bytes whole. NULL comes
    // back as an empty string.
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
    // sqlite3_errmsg describes the latest call on the connection, so this has to run before
    // anything else uses db_. The busy function later searches this same text.
    throw std::runtime_error(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// Runs several statements separated by semicolons and discards any rows. It stops at the first
// failure, so what ran before it stays done unless the caller has a transaction open.
void execAll(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is allocated by SQLite, so it is copied first and then freed, before the throw
    // leaves the function.
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("sqlite: " + msg);
  }
}

// Needs a statement standing on a row whose first eight columns are kEntryColumns in that order.
Entry readEntry(Statement& st) {
  return Entry{st.integer(0), st.text(1), int32_t(st.integer(2)), st.integer(3),
               st.text(4),    st.text(5), st.integer(6) != 0,     st.text(7)};
}

std::string select(const char* tail) { return std::string("SELECT ") + kEntryColumns + tail; }

std::vector<Entry> all(Statement& st) {
  std::vector<Entry> out;
  while (st.step()) out.push_back(readEntry(st));
  return out;
}

sqlite3* openConnection(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  // SQLite usually hands back a handle even when opening fails; it carries the error text and
  // still has to be closed. Closing null does nothing. FULLMUTEX lets a connection pass between
  // threads, as the reader pool does.
  if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db, kBusyMs);
  return db;
}

// Tells a lock conflict from a real failure by the message, because the exceptions thrown by
// Statement and execAll carry no result code. Changing how those build their text could stop
// openWhenMigrated from retrying.
bool busy(const std::exception& e) {
  const std::string what = e.what();
  return what.find("database is locked") != std::string::npos ||
         what.find("database is busy") != std::string::npos;
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a database file is accepted, while a directory or a
  // device is not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as a taken name and copyAside moves on
  // to the next number.
  return ::lstat(path.c_str(), &st) == 0;
}

class SqliteStore final : public Store {
 public:
  SqliteStore(const std::string& path, const OpenOptions& options) : path_(path) {
    // readOnly wins over create: such an open neither makes a file nor migrates one.
    const bool create = options.create && !options.readOnly;
    if (!create && !isRegularFile(path))
      throw std::runtime_error("no board database at " + path + " (nothing was created)");
    // Read-write even to only read: a read-only connection to a database in
    // WAL mode leaves its -wal and -shm files behind (root's, when root ran
    // admin), which the service could then not open; these remove them when
    // they close, and write nothing they are not asked to.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    // Opened before the try block: if this throws, there is no connection yet to close.
    writer_ = openConnection(path, flags);
    try {
      // Another program's file is left as it was found, not turned to WAL.
      const int found = create ? 0 : peekVersion();
      if (found < 0) throw std::runtime_error(path + " holds no board (nothing was changed)");
      // Without permission to migrate, only the exact schema can be served, since the queries
      // below name tables and columns of the current version.
      if (options.readOnly && found != kSchemaVersion) {
        throw std::runtime_error(path + " holds schema " + std::to_string(found) + ", not " +
                                 std::to_string(kSchemaVersion) +
                                 ": start the board on it once to migrate it");
      }
      // Migration comes before the readers are opened and before the secret is read, so both find
      // the finished schema.
      if (!options.readOnly) openWhenMigrated(options);
      for (int i = 0; i < kReaders; ++i)
        readers_.push_back(openConnection(path, SQLITE_OPEN_READWRITE));
      // Read back from the file even after a migration here: another board may have done the
      // migrating, or an attempt that set secret_ may have been rolled back. The stored value is
      // the one the copy marks were made with.
      Statement st(writer_, "SELECT secret FROM board_secret");
      if (st.step()) secret_ = st.text(0);
    } catch (...) {
      // The destructor does not run when a constructor throws, so the connections opened so far
      // are closed by hand.
      for (sqlite3* r : readers_) sqlite3_close(r);
      sqlite3_close(writer_);
      throw;
    }
  }
  ~SqliteStore() override {
    for (sqlite3* r : readers_) sqlite3_close(r);
    sqlite3_close(writer_);
  }

  InsertResult insertPlay(const NewPlay& p, const CopyJudge& isCopy) override {
    InsertResult r;
    write([&] {
      // created decides only what write returns. The transaction commits either way, and that is
      // harmless because insertLocked returns its refusals before changing any row.
      r = insertLocked(p, isCopy);
      return r.created;
    });
    return r;
  }

  // Stores a play as hidden and owned by the board, or turns an existing row into that. Its play
  // key is then taken, so insertPlay with the same key gets this id back instead of creating a
  // visible play.
  int64_t insertKnown(const NewPlay& p) override {
    int64_t id = 0;
    write([&] {
      Statement found(writer_, "SELECT id, hidden, owner_key FROM plays WHERE play_key = ?");
      found.bind(1, p.playKey);
      if (found.step()) {
        id = found.integer(0);
        // Already in the wanted state, so no change is logged and repeating the call leaves the
        // mark alone.
        if (found.integer(1) != 0 && found.text(2) == kBoardOwner) return false;
        Statement up(writer_, "UPDATE plays SET hidden = 1, owner_key = ? WHERE id = ?");
        up.bind(1, std::string(kBoardOwner)).bind(2, id);
        up.step();
        // The visible count drops only if the play was visible until now. A play already hidden
        // under another owner is logged with 0.
        logChange(id, found.integer(1) == 0 ? -1 : 0);
        return true;
      }
      id = insertRow(p, kBoardOwner, true);
      logChange(id, 0);
      return true;
    });
    return id;
  }

  std::optional<int64_t> findPlay(const std::string& key) override {
    return read([&](sqlite3* db) -> std::optional<int64_t> {
      Statement st(db, "SELECT id FROM plays WHERE play_key = ?");
      st.bind(1, key);
      if (!st.step()) return std::nullopt;
      return st.integer(0);
    });
  }

  std::optional<std::string> nameOwner(const std::string& name) override {
    // Names are owned by skeleton, so any spelling with the same skeleton finds the same owner. An
    // empty string means reserved without a key, which differs from nullopt, where nobody holds
    // the name.
    const std::string skeleton = nameSkeleton(name);
    return read([&](sqlite3* db) -> std::optional<std::string> {
      Statement st(db, "SELECT owner_key FROM names WHERE skeleton = ?");
      st.bind(1, skeleton);
      if (!st.step()) return std::nullopt;
      return st.text(0);
    });
  }

  std::optional<Entry> entry(int64_t id) override {
    return read([&](sqlite3* db) -> std::optional<Entry> {
      Statement st(db, select(" FROM plays WHERE id = ?"));
      st.bind(1, id);
      if (!st.step()) return std::nullopt;
      return readEntry(st);
    });
  }

  std::vector<Entry> ranking(int64_t limit, int64_t offset) override {
    return read([&](sqlite3* db) {
      // INDEXED BY makes preparing fail if the index is missing or unusable, rather than silently
      // sorting the whole table. Equal scores rank by the lower id, the play stored earlier.
      Statement st(db, select(" FROM plays INDEXED BY plays_by_score WHERE hidden = 0"
                              " ORDER BY score DESC, id LIMIT ? OFFSET ?"));
      st.bind(1, limit).bind(2, offset);
      return all(st);
    });
  }

  std::vector<Entry> bestPerPlayer() override {
    // The player index in its own order (name, then a name's visible plays
    // score high to low): each name's first row is its best, read without
    // sorting every play and without touching a file.
    return read([&](sqlite3* db) {
      Statement st(db, select(" FROM plays INDEXED BY plays_by_player WHERE hidden = 0"
                              " ORDER BY name, hidden, score DESC, id"));
      std::vector<Entry> out;
      std::string last;
      // The flag is needed because last starts out empty: without it a player whose name is the
      // empty string would look like a repeat and be left out.
      bool first = true;
      while (st.step()) {
        const auto name = reinterpret_cast<const char*>(sqlite3_column_text(st.raw(), 1));
        // The view points into SQLite's memory and is valid only until the next step, so the name
        // is copied into last. Comparing before readEntry means that a player's lesser plays cost
        // no Entry.
        const std::string_view current(name ? name : "", size_t(sqlite3_column_bytes(st.raw(), 1)));
        if (!first && current == last) continue;
        first = false;
        last.assign(current);
        out.push_back(readEntry(st));
      }
      // Rows arrive by name, so they are put into the same order ranking uses: score high to low,
      // then lower id first.
      std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        return a.score != b.score ? a.score > b.score : a.id < b.id;
      });
      return out;
    });
  }

  std::optional<Entry> bestOf(const std::string& name) override {
    std::vector<Entry> best = plays(name, 1);
    if (best.empty()) return std::nullopt;
    return best.front();
  }

  std::vector<Entry> playerPlays(const std::string& name) override {
    return plays(name, kPlayerPlays);
  }

  std::optional<std::vector<uint8_t>> replayFile(int64_t id) override {
    return read([&](sqlite3* db) -> std::optional<std::vector<uint8_t>> {
      // A hidden play gives nullopt just like an unknown id, although entry still returns its row.
      Statement st(db, "SELECT file FROM plays WHERE id = ? AND hidden = 0");
      st.bind(1, id);
      if (!st.step()) return std::nullopt;
      return st.blob(0);
    });
  }

  std::vector<CopyCandidate> copyCandidates(std::span<const int64_t> marks, int limit) override {
    return read([&](sqlite3* db) { return candidatesOn(db, marks, limit); });
  }

  // Finds the stored plays that share the most marks with the given ones, best first. It takes the
  // connection as an argument so that copyCandidates can run it on a reader and insertLocked on
  // the writer, inside the transaction. Hidden plays are included.
  static std::vector<CopyCandidate> candidatesOn(sqlite3* db, std::span<const int64_t> marks,
                                                 int limit) {
    // The SQL text starts with one placeholder already in it, so an empty list would leave the
    // placeholders and the bound values out of step.
    if (marks.empty()) return {};
    std::string sql =
        "SELECT p.id, p.owner_key, p.file FROM (SELECT play_id, COUNT(*) AS shared"
        " FROM copy_marks WHERE mark IN (?";
    // Three marks give IN (?, ?, ?), bound as 1 to 3, and the limit becomes parameter 4.
    for (size_t i = 1; i < marks.size(); ++i) sql += ", ?";
    // The inner LIMIT cuts the list before any file is loaded, so only the chosen plays' blobs are
    // read. The order is stated again outside because a join does not promise to keep that of its
    // subquery.
    sql +=
        ") GROUP BY play_id ORDER BY shared DESC, play_id LIMIT ?) c"
        " JOIN plays p ON p.id = c.play_id ORDER BY c.shared DESC, p.id";
    Statement st(db, sql);
    int i = 0;
    for (int64_t m : marks) st.bind(++i, m);
    st.bind(++i, int64_t(limit));
    std::vector<CopyCandidate> out;
    while (st.step()) out.push_back({st.integer(0), st.text(1), st.blob(2)});
    return out;
  }

  int64_t count() override {
    return read([&](sqlite3* db) {
      // A counter kept by logChange, the migration and importAll, so no rows are counted here. A
      // write that alters which plays are visible without adjusting it would make this wrong for
      // good.
      Statement st(db, "SELECT visible FROM board_changes");
      return st.step() ? st.integer(0) : int64_t(0);
    });
  }

  int64_t changeMark() override {
    return read([&](sqlite3* db) {
      Statement st(db, "SELECT mark FROM board_changes");
      return st.step() ? st.integer(0) : int64_t(0);
    });
  }

  // Changes after seq, oldest first. If oldest is above seq + 1, entries in between have been
  // pruned: with seq 500 and oldest 2401, changes 501 to 2400 can no longer be had. An empty log
  // gives 0.
  std::vector<Change> changesSince(int64_t seq, int64_t limit, int64_t& oldest) override {
    return read([&](sqlite3* db) {
      {
        Statement first(db, "SELECT COALESCE(MIN(seq), 0) FROM change_log");
        oldest = first.step() ? first.integer(0) : 0;
      }
      Statement st(db, "SELECT seq, play_id FROM change_log WHERE seq > ? ORDER BY seq LIMIT ?");
      st.bind(1, seq).bind(2, limit);
      std::vector<Change> out;
      while (st.step()) out.push_back({st.integer(0), st.integer(1)});
      return out;
    });
  }

  int64_t latestChange() override {
    return read([&](sqlite3* db) {
      Statement st(db, "SELECT COALESCE(MAX(seq), 0) FROM change_log");
      return st.step() ? st.integer(0) : int64_t(0);
    });
  }

  std::string copySecret() override { return secret_; }

  // Proves that a write can be committed, by really making one. The false return does not undo it,
  // and the change mark stays put, so nobody watching it sees a change.
  void probeWrite() override {
    write([&] {
      execAll(writer_, "UPDATE board_health SET beat = beat + 1");
      return false;
    });
  }

  std::vector<Entry> latest(int64_t limit) override {
    return read([&](sqlite3* db) {
      // Ordered by id, so by insertion rather than play time, and hidden plays are listed too.
      Statement st(db, select(" FROM plays ORDER BY id DESC LIMIT ?"));
      st.bind(1, limit);
      return all(st);
    });
  }

  // Returns whether the play exists, not whether anything changed: hiding a hidden play gives
  // true, yet logs nothing and leaves the visible count alone.
  bool setHidden(int64_t id, bool hidden) override {
    bool found = false;
    write([&] {
      Statement was(writer_, "SELECT hidden FROM plays WHERE id = ?");
      was.bind(1, id);
      if (!was.step()) return false;
      found = true;
      if ((was.integer(0) != 0) == hidden) return false;
      Statement st(writer_, "UPDATE plays SET hidden = ? WHERE id = ?");
      st.bind(1, hidden ? 1 : 0).bind(2, id);
      st.step();
      logChange(id, hidden ? -1 : 1);
      return true;
    });
    return found;
  }

  bool releaseName(const std::string& name) override {
    return write([&] {
      Statement st(writer_, "DELETE FROM names WHERE skeleton = ?");
      st.bind(1, nameSkeleton(name));
      st.step();
      // sqlite3_changes reports the latest finished write, so it must be read before the UPDATE
      // below replaces its value.
      if (sqlite3_changes(writer_) != 1) return false;
      // No play changed, so there is no log entry, but the mark still moves to show that something
      // on the board did.
      execAll(writer_, "UPDATE board_changes SET mark = mark + 1");
      return true;
    });
  }

  StoreStats stats() override {
    return read([&](sqlite3* db) {
      Statement st(db,
                   "SELECT (SELECT COUNT(*) FROM plays WHERE hidden = 0),"
                   " (SELECT COUNT(*) FROM plays WHERE hidden = 1),"
                   " (SELECT COUNT(DISTINCT name) FROM plays WHERE hidden = 0),"
                   " (SELECT COUNT(*) FROM names WHERE owner_key != ''),"
                   " (SELECT COUNT(*) FROM names WHERE owner_key = '')");
      st.step();
      return StoreStats{st.integer(0), st.integer(1), st.integer(2), st.integer(3), st.integer(4)};
    });
  }

  int schemaVersion() override {
    return read([&](sqlite3* db) {
      Statement st(db, "SELECT version FROM board_schema");
      return st.step() ? int(st.integer(0)) : 0;
    });
  }

  // The visitor runs while one of the four reader connections is held, for as long as the whole
  // walk takes. The same StoredPlay is refilled for each row, so a visitor must copy whatever it
  // wants to keep.
  void forEachPlay(const std::function<void(const StoredPlay&)>& visit) override {
    // One statement, so one read transaction: a consistent view, while WAL
    // lets other processes go on writing.
    read([&](sqlite3* db) {
      Statement st(db, select(", play_key, file_hash, file FROM plays ORDER BY id"));
      StoredPlay p;
      while (st.step()) {
        p.entry = readEntry(st);
        // The columns after the eight of kEntryColumns: 8 is the play key, 9 the file hash, 10 the
        // file.
        p.playKey = st.text(8);
        p.fileHash = st.text(9);
        p.ownerKey = p.entry.ownerKey;
        p.file = st.blob(10);
        visit(p);
      }
      return 0;
    });
  }

  std::vector<NameClaim> names() override {
    return read([&](sqlite3* db) {
      Statement st(db, "SELECT name, owner_key, claimed_at FROM names ORDER BY name");
      std::vector<NameClaim> out;
      while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2)});
      return out;
    });
  }

  void importAll(const std::function<void(const PlaySink&)>& produce,
                 const std::vector<NameClaim>& claims) override {
    // One transaction covers the whole import. If produce throws or a row breaks a constraint,
    // everything is rolled back and the board is empty again.
    write([&] {
      {
        Statement st(writer_, "SELECT (SELECT COUNT(*) FROM plays), (SELECT COUNT(*) FROM names)");
        st.step();
        if (st.integer(0) != 0 || st.integer(1) != 0) {
          throw std::runtime_error("this board holds " + std::to_string(st.integer(0)) +
                                   " plays and " + std::to_string(st.integer(1)) +
                                   " owned names already: import goes into an empty board");
        }
      }
      // The ids are written explicitly so that plays keep theirs. The board was just found empty,
      // so a conflict can only come from the imported data itself, and it throws.
      Statement ins(
          writer_,
          "INSERT INTO plays (id, play_key, file_hash, name, owner_key, score, frames,"
          " played_at, received_at, hidden, file) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      int64_t visible = 0;
      produce([&](const StoredPlay& p) {
        ins.bind(1, p.entry.id).bind(2, p.playKey).bind(3, p.fileHash).bind(4, p.entry.name);
        ins.bind(5, p.ownerKey).bind(6, int64_t(p.entry.score)).bind(7, p.entry.frames);
        ins.bind(8, p.entry.playedAt).bind(9, p.entry.receivedAt);
        ins.bind(10, int64_t(p.entry.hidden ? 1 : 0)).bind(11, std::span<const uint8_t>(p.file));
        ins.step();
        ins.reset();
        // This board's own marks: the secret is its own.
        addMarks(writer_, p.entry.id, rekeyedPlay(p.file, secret_).copyMarks);
        visible += p.entry.hidden ? 0 : 1;
      });
      // Claims that share a skeleton cannot all stay: the first in the list is kept and later ones
      // are skipped silently.
      Statement name(writer_,
                     "INSERT INTO names (skeleton, name, owner_key, claimed_at) VALUES (?, ?, ?, ?)"
                     " ON CONFLICT (skeleton) DO NOTHING");
      for (const NameClaim& c : claims) {
        name.bind(1, nameSkeleton(c.name)).bind(2, c.name).bind(3, c.ownerKey);
        name.bind(4, c.claimedAt);
        name.step();
        name.reset();
      }
      // The imported plays are not written to change_log; the mark moves once for all of them.
      // visible is set rather than added to, which is right because the board held no plays
      // before.
      Statement count(writer_, "UPDATE board_changes SET mark = mark + 1, visible = ?");
      count.bind(1, visible);
      count.step();
      return true;
    });
  }

  bool deletePlay(int64_t id) override {
    const bool gone = write([&] { return deleteLocked("id = ?", id) > 0; });
    // Outside write on purpose: checkpoint takes the same non-recursive mutex, and SQLite cannot
    // checkpoint from within an open write transaction.
    if (gone) checkpoint();
    return gone;
  }

  DeletedPlayer deletePlayer(const std::string& name) override {
    DeletedPlayer d;
    write([&] {
      d.plays = deleteLocked("name = ?", name);
      // Matched by the exact name, as the plays are, whereas releaseName matches by skeleton.
      Statement owner(writer_, "DELETE FROM names WHERE name = ?");
      owner.bind(1, name);
      owner.step();
      d.nameReleased = sqlite3_changes(writer_) == 1;
      // Deleting plays has already moved the mark through logChange, so it is moved here only when
      // the name was all there was to remove.
      if (d.nameReleased && d.plays == 0)
        execAll(writer_, "UPDATE board_changes SET mark = mark + 1");
      return d.plays > 0 || d.nameReleased;
    });
    if (d.plays > 0 || d.nameReleased) checkpoint();
    return d;
  }

  // Runs on the writer under its mutex, so this process's writes wait until the whole file has
  // been read. SQLite answers a sound database with the single row "ok", so an empty list means no
  // problems.
  std::vector<std::string> integrityCheck() override {
    std::lock_guard lock(writeMutex_);
    std::vector<std::string> problems;
    Statement st(writer_, "PRAGMA integrity_check");
    while (st.step()) {
      std::string line = st.text(0);
      if (line != "ok") problems.push_back(line);
    }
    return problems;
  }

  int64_t backupTo(const std::string& path) override {
    // Writes of this process wait for the copy to finish, while reads go on using their own
    // connections.
    std::lock_guard lock(writeMutex_);
    return copyTo(path);
  }

 private:
  // Plays WHERE `where` (one value) gone for good, with their marks, each
  // logged as a change; how many.
  template <typename V>
  int64_t deleteLocked(const char* where, const V& value) {
    // Ids are collected first and the SELECT closed before anything is deleted, as changing a
    // table while a query walks it can make rows be skipped or seen twice. The where text is
    // pasted into the SQL, so it must be a fixed string; only the value is bound.
    std::vector<std::pair<int64_t, bool>> gone;
    {
      Statement st(writer_, std::string("SELECT id, hidden FROM plays WHERE ") + where);
      st.bind(1, value);
      while (st.step()) gone.emplace_back(st.integer(0), st.integer(1) != 0);
    }
    Statement play(writer_, "DELETE FROM plays WHERE id = ?");
    Statement marks(writer_, "DELETE FROM copy_marks WHERE play_id = ?");
    for (const auto& [id, hidden] : gone) {
      play.bind(1, id);
      play.step();
      play.reset();
      marks.bind(1, id);
      marks.step();
      marks.reset();
      // A hidden play was not in the visible count, so its removal is logged with 0.
      logChange(id, hidden ? 0 : -1);
    }
    return int64_t(gone.size());
  }

  // Deleted rows' old pages also leave the write-ahead log (best effort:
  // a reader in another process may hold part of it a while longer).
  void checkpoint() {
    std::lock_guard lock(writeMutex_);
    // The result is ignored, so a checkpoint that another connection blocks does not turn a
    // finished delete into an error.
    sqlite3_exec(writer_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  }

  // The whole database, as one read transaction sees it, written to `path`
  // under another name first and renamed, so a copy is never seen half
  // done. The copy is one file (no write-ahead log beside it); the plays it
  // holds.
  int64_t copyTo(const std::string& path) {
    const std::string partial = path + ".partial";
    ::unlink(partial.c_str());
    sqlite3* out = nullptr;
    if (sqlite3_open_v2(partial.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
      std::string msg = out ? sqlite3_errmsg(out) : "out of memory";
      sqlite3_close(out);
      throw std::runtime_error("cannot write " + path + ": " + msg);
    }
    sqlite3_backup* b = sqlite3_backup_init(out, "main", writer_, "main");
    // -1 copies all pages in one step, so no other write can fall between two parts of the copy.
    int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
    if (b) sqlite3_backup_finish(b);
    // Fetched now because the error text lives in the connection, which is closed before the
    // message is used.
    std::string msg = sqlite3_errmsg(out);
    int64_t plays = -1;
    if (rc == SQLITE_DONE) {
      try {
        // The copied header still says WAL; switching the mode lets the copy stand alone as one
        // file.
        execAll(out, "PRAGMA journal_mode=DELETE");
        // copyAside also comes through here with a schema-1 file, which has replays and no plays
        // table. The count is then 0 instead of an error.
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
    // Close reports failure while statements are still open; the two above have ended with their
    // scopes. A failed close discards the copy.
    if (sqlite3_close(out) != SQLITE_OK) rc = SQLITE_ERROR;
    // Rename replaces an existing target in one step, so a previous backup at that path survives
    // until the new one is complete.
    if (rc != SQLITE_DONE || std::rename(partial.c_str(), path.c_str()) != 0) {
      ::unlink(partial.c_str());
      throw std::runtime_error("cannot copy the database to " + path + ": " + msg);
    }
    return plays;
  }

  // The version a board wrote, or -1 when the file holds no board yet.
  int peekVersion() {
    Statement has(writer_,
                  "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'board_schema'");
    if (!has.step()) return -1;
    Statement st(writer_, "SELECT version FROM board_schema");
    return st.step() ? int(st.integer(0)) : 0;
  }

  // Before a migration: the database as it was, beside it
  // (board.db.v1-backup; an older copy of that name is kept, the new one
  // gets a number).
  std::string copyAside(int version) {
    const std::string base = path_ + ".v" + std::to_string(version) + "-backup";
    std::string name = base;
    // With board.db.v1-backup and board.db.v1-backup.2 already there, the new copy becomes
    // board.db.v1-backup.3.
    for (int n = 2; exists(name); ++n) name = base + "." + std::to_string(n);
    copyTo(name);
    return name;
  }

  // A read on a connection of its own, never behind the writer.
  template <typename F>
  auto read(F&& body) -> std::invoke_result_t<F, sqlite3*> {
    sqlite3* db = nullptr;
    {
      std::unique_lock lock(readersMutex_);
      readerFree_.wait(lock, [&] { return !readers_.empty(); });
      db = readers_.back();
      readers_.pop_back();
    }
    // Gives the connection back even when the body throws. The body's statements are its own
    // locals, so they are finalized before another thread can get the connection. push_back reuses
    // the room pop_back left and does not allocate.
    struct Back {
      SqliteStore& s;
      sqlite3* db;
      ~Back() {
        {
          std::lock_guard lock(s.readersMutex_);
          s.readers_.push_back(db);
        }
        s.readerFree_.notify_one();
      }
    } back{*this, db};
    return body(db);
  }

  // One write in its own IMMEDIATE transaction: the write lock first, so
  // another process's insert of the same play or name waits for this one.
  template <typename F>
  bool write(F&& body) {
    std::lock_guard lock(writeMutex_);
    execAll(writer_, "BEGIN IMMEDIATE");
    try {
      bool changed = body();
      execAll(writer_, "COMMIT");
      return changed;
    } catch (...) {
      // A failure of the rollback itself is ignored so that the first error is the one that
      // reaches the caller.
      sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::vector<Entry> plays(const std::string& name, int64_t limit) {
    return read([&](sqlite3* db) {
      Statement st(db, select(" FROM plays INDEXED BY plays_by_player WHERE name = ? AND hidden = 0"
                              " ORDER BY score DESC, id LIMIT ?"));
      st.bind(1, name).bind(2, limit);
      return all(st);
    });
  }

  // The play's change in the log, the mark moved on, the visible count by `visible`.
  void logChange(int64_t id, int visible) {
    Statement log(writer_, "INSERT INTO change_log (play_id) VALUES (?)");
    log.bind(1, id);
    log.step();
    // Taken before any other insert on this connection can replace it.
    const int64_t seq = sqlite3_last_insert_rowid(writer_);
    Statement mark(writer_, "UPDATE board_changes SET mark = mark + 1, visible = visible + ?");
    mark.bind(1, int64_t(visible));
    mark.step();
    // At seq 102,400 this deletes entries up to 2,400 and leaves exactly 100,000. While seq is
    // below kKeptChanges the bound is negative and nothing goes.
    if (seq % 1024 == 0) {
      Statement prune(writer_, "DELETE FROM change_log WHERE seq <= ?");
      prune.bind(1, seq - kKeptChanges);
      prune.step();
    }
  }

  int64_t insertRow(const NewPlay& p, const std::string& owner, bool hidden) {
    Statement ins(writer_,
                  "INSERT INTO plays (play_key, file_hash, name, owner_key, score, frames,"
                  " played_at, received_at, hidden, file) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ins.bind(1, p.playKey).bind(2, p.fileHash).bind(3, p.name).bind(4, owner);
    ins.bind(5, p.score).bind(6, p.frames).bind(7, p.playedAt).bind(8, p.receivedAt);
    ins.bind(9, hidden ? 1 : 0).bind(10, p.file);
    ins.step();
    const int64_t id = sqlite3_last_insert_rowid(writer_);
    // Marks go in with the play in the same transaction, so a play is never visible to copy checks
    // without them.
    addMarks(writer_, id, p.copyMarks);
    return id;
  }

  static void addMarks(sqlite3* db, int64_t id, std::span<const int64_t> marks) {
    // A mark that occurs twice in the list would break the primary key; IGNORE keeps it once.
    Statement st(db, "INSERT OR IGNORE INTO copy_marks (mark, play_id) VALUES (?, ?)");
    for (int64_t m : marks) {
      st.bind(1, m).bind(2, id);
      st.step();
      st.reset();
    }
  }

  InsertResult insertLocked(const NewPlay& p, const CopyJudge& isCopy) {
    {
      // Checked before the copy judge, so that sending a stored play again returns its id instead
      // of having it judged a copy of itself.
      Statement st(writer_, "SELECT id FROM plays WHERE play_key = ?");
      st.bind(1, p.playKey);
      if (st.step()) return {st.integer(0), false, false};
    }
    // Under the write lock: a copy stored by another board a moment ago is seen.
    if (isCopy) {
      // A copy is refused before the name claim below, so a refused play leaves no name taken.
      if (auto original = isCopy(candidatesOn(writer_, p.copyMarks, kCopyCandidates)))
        return {0, false, false, *original};
    }
    if (!p.ownerKey.empty()) {
      const std::string skeleton = nameSkeleton(p.name);
      // Claim first, then look who holds it. If the name was free, the row read back carries this
      // key; if not, the insert did nothing and the holder's key shows. An empty key reserved by
      // migration matches no sender here, so that name stays refused until releaseName.
      Statement claim(
          writer_,
          "INSERT INTO names (skeleton, name, owner_key, claimed_at) VALUES (?, ?, ?, ?)"
          " ON CONFLICT (skeleton) DO NOTHING");
      claim.bind(1, skeleton).bind(2, p.name).bind(3, p.ownerKey).bind(4, p.receivedAt);
      claim.step();
      Statement owner(writer_, "SELECT owner_key FROM names WHERE skeleton = ?");
      owner.bind(1, skeleton);
      if (owner.step() && owner.text(0) != p.ownerKey) return {0, false, true};
    }
    const int64_t id = insertRow(p, p.ownerKey, false);
    logChange(id, 1);
    return {id, true, false};
  }

  // Version 1 kept plays by their file's bytes: each row gets its play key
  // and canonical file, and of rows that are one play only the earliest
  // stays. Its players' names are reserved for them: no key owns them until
  // the operator releases one.
  void migrateTo2(MigrationReport& report) {
    execAll(writer_, kVersion2);
    // Read in id order, which is what lets the earliest of several equal plays win the insert
    // below.
    Statement rows(writer_,
                   "SELECT id, name, score, frames, played_at, uploaded_at, file FROM replays"
                   " ORDER BY id");
    while (rows.step()) {
      LegacyRow row{rows.integer(0), rows.text(1), int32_t(rows.integer(2)),
                    rows.integer(3), rows.text(4), rows.text(5),
                    rows.blob(6)};
      std::vector<uint8_t> file;
      NewPlay p = migratedPlay(row, file);
      // Rows keep their old id. The conflict clause turns a later row with the same play key into
      // no insert, and sqlite3_changes then adds 0 to playsWritten.
      Statement ins(writer_,
                    "INSERT INTO plays (id, play_key, file_hash, name, score, frames, played_at,"
                    " received_at, file) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                    " ON CONFLICT (play_key) DO NOTHING");
      ins.bind(1, row.id).bind(2, p.playKey).bind(3, p.fileHash).bind(4, p.name);
      ins.bind(5, p.score).bind(6, p.frames).bind(7, p.playedAt).bind(8, p.receivedAt);
      ins.bind(9, p.file);
      ins.step();
      ++report.rowsRead;
      report.playsWritten += sqlite3_changes(writer_);
    }
    // Ten rows read and eight written make two folded.
    report.folded += report.rowsRead - report.playsWritten;
    // Every name schema 1 held, a folded copy's too.
    Statement reserve(writer_,
                      "INSERT INTO names (name, owner_key, claimed_at)"
                      " SELECT DISTINCT name, '', ? FROM replays ORDER BY name");
    reserve.bind(1, utcNow());
    reserve.step();
    // SQLite refuses to drop a table that a running query still reads; the loop over rows has
    // stepped to its end, so that query is no longer active.
    execAll(writer_, "DROP TABLE replays");
    Statement reserved(writer_, "SELECT name FROM names ORDER BY name");
    while (reserved.step()) {
      logInfo("name kept for its schema-1 player until admin release-name")
          .field("name", reserved.text(0));
      ++report.namesReserved;
    }
  }

  // Names go over to their skeletons (the first claim of a skeleton keeps
  // it), every play is keyed again by what the rules read (a play that is
  // now one with an earlier one is folded into it) and gets its copy marks.
  void migrateTo3(MigrationReport& report) {
    execAll(writer_, kVersion3);
    // Created before any marks, since rekeyedPlay uses it to make them, and stored in the same
    // transaction so that file and marks stay matched.
    secret_ = newCopySecret();
    {
      Statement st(writer_, "INSERT INTO board_secret (secret) VALUES (?)");
      st.bind(1, secret_);
      st.step();
    }
    migrateNames();
    // The ids are listed up front because the loop below updates and deletes rows of the same
    // table.
    std::vector<int64_t> ids;
    {
      Statement st(writer_, "SELECT id FROM plays ORDER BY id");
      while (st.step()) ids.push_back(st.integer(0));
    }
    Statement file(writer_, "SELECT file, hidden FROM plays WHERE id = ?");
    // If another row already has the new key, OR IGNORE leaves this row untouched and the change
    // count is 0, which marks the play as a duplicate to drop.
    Statement rekey(writer_, "UPDATE OR IGNORE plays SET play_key = ? WHERE id = ?");
    Statement drop(writer_, "DELETE FROM plays WHERE id = ?");
    int64_t folded = 0, foldedVisible = 0;
    for (int64_t id : ids) {
      file.bind(1, id);
      file.step();
      const RekeyedPlay r = rekeyedPlay(file.blob(0), secret_);
      const bool visible = file.integer(1) == 0;
      file.reset();
      // Without a new key the row keeps the one it has and only gets its marks.
      if (r.playKey) {
        rekey.bind(1, *r.playKey).bind(2, id);
        rekey.step();
        rekey.reset();
        if (sqlite3_changes(writer_) == 0) {
          drop.bind(1, id);
          drop.step();
          drop.reset();
          ++folded;
          foldedVisible += visible;
          continue;
        }
      }
      // Reached only by plays that stay, so no marks are left pointing at a folded row.
      addMarks(writer_, id, r.copyMarks);
    }
    // kVersion3 counted the visible plays before the folding, so those dropped are taken off here.
    // If it counted 50 and three visible plays were folded, 47 remain.
    Statement count(writer_, "UPDATE board_changes SET visible = visible - ?, mark = mark + 1");
    count.bind(1, foldedVisible);
    count.step();
    report.folded += folded;
  }

  void migrateNames() {
    Statement names(writer_,
                    "SELECT name, owner_key, claimed_at FROM names ORDER BY claimed_at, name");
    Statement ins(writer_,
                  "INSERT INTO names3 (skeleton, name, owner_key, claimed_at) VALUES (?, ?, ?, ?)"
                  " ON CONFLICT (skeleton) DO NOTHING");
    while (names.step()) {
      ins.bind(1, nameSkeleton(names.text(0))).bind(2, names.text(0)).bind(3, names.text(1));
      ins.bind(4, names.text(2));
      ins.step();
      ins.reset();
      if (sqlite3_changes(writer_) == 0) {
        logWarn("a name reads as one claimed before it; its key no longer owns it")
            .field("name", names.text(0));
      }
    }
    execAll(writer_, "DROP TABLE names; ALTER TABLE names3 RENAME TO names;");
  }

  // Inside the write lock: the schema brought to this program's; the
  // version found there.
  int migrateLocked(MigrationReport& report) {
    // The version is read again here, under the write lock, because the one seen by peekVersion
    // may be out of date by now.
    execAll(writer_, "CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
    int version = 0;
    {
      Statement st(writer_, "SELECT version FROM board_schema");
      if (st.step()) {
        version = int(st.integer(0));
      } else {
        // The row has to exist, because the UPDATE at the end changes nothing in an empty table.
        execAll(writer_, "INSERT INTO board_schema (version) VALUES (0)");
      }
    }
    if (version > kSchemaVersion) {
      throw std::runtime_error("the database is from a newer board (schema " +
                               std::to_string(version) + ")");
    }
    // The steps build on each other: a new file, at 0, runs all three on empty tables, while a
    // file at version 2 runs only the last. The version is written in the same transaction, so a
    // crash leaves the old schema with its old number.
    if (version < 1) execAll(writer_, kVersion1);
    if (version < 2) migrateTo2(report);
    if (version < 3) migrateTo3(report);
    Statement up(writer_, "UPDATE board_schema SET version = ?");
    up.bind(1, kSchemaVersion);
    up.step();
    return version;
  }

  // IMMEDIATE takes the write lock first, so two boards starting on one file
  // migrate one after the other; the second waits as long as a migration
  // may take, saying so. An upgrade is copied aside first and reported.
  void openWhenMigrated(const OpenOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    sqlite3_busy_timeout(writer_, kMigrationBusyMs);  // each try short, the wait long
    MigrationReport report;
    int found = 0, version = 0;
    for (;;) {
      try {
        // secure_delete: a play deleted for its player's privacy leaves no
        // copy in the file's free pages.
        execAll(writer_,
                "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
                " PRAGMA secure_delete=ON;");
        found = peekVersion();
        if (found == kSchemaVersion) break;  // nothing to write
        // Only a file with a real older version is copied, not a new one. The backup check keeps a
        // retry after a busy error from making a second copy and reporting the start twice.
        if (found >= 1 && report.backup.empty()) {
          report.from = found;
          report.to = kSchemaVersion;
          report.backup = copyAside(found);
          if (options.onMigration) options.onMigration(report);
        }
        write([&] {
          version = migrateLocked(report);
          return true;
        });
        break;
      } catch (const std::exception& e) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (!busy(e) || waited > std::chrono::seconds(kMigrationWaitSeconds)) throw;
        if (!told) logWarn("the database is busy (another board migrating it?): waiting");
        told = true;
      }
    }
    // Back to the long timeout for normal writes, where no loop retries a busy error.
    sqlite3_busy_timeout(writer_, kBusyMs);
    if (told) {
      logInfo("the database is free again")
          .ms("waited_ms",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
    }
    // Another board may have migrated it between the look and the lock.
    if (found >= 1 && found < kSchemaVersion && version == found) {
      report.finished = true;
      report.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (options.onMigration) options.onMigration(report);
    }
  }

  std::string path_;
  sqlite3* writer_ = nullptr;
  // Guards writer_ once the constructor is done.
  std::mutex writeMutex_;
  std::mutex readersMutex_;
  std::condition_variable readerFree_;
  // Only the idle connections, guarded by readersMutex_; those in use are held by read. All must
  // be back before destruction, as the destructor closes just the ones it finds here.
  std::vector<sqlite3*> readers_;
  // Set during construction and only read afterwards, so copySecret needs no lock.
  std::string secret_;
};

}  // namespace

// Fails by exception, never by returning null. The store comes back already migrated or checked,
// with its readers open.
std::unique_ptr<Store> openSqliteStore(const std::string& path, const OpenOptions& options) {
  return std::make_unique<SqliteStore>(path, options);
}

}  // namespace board
