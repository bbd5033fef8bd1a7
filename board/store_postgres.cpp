// The PostgreSQL backend: a few connections shared by the request threads.
// Several board processes may use one database; the unique play key, the
// names table's key (a name as read) and INSERT ... ON CONFLICT keep each
// play stored once and each name with one owner, whoever wins. Reads never
// wait for a write (each sees the last committed state).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <pqxx/pqxx>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "board/board_log.h"
#include "board/board_text.h"
#include "board/copy_sketch.h"
#include "board/name_skeleton.h"
#include "board/store.h"

namespace board {
namespace {

// A fresh database runs this step too: migrate() takes it from version 0 through each schema in
// turn, so migrateTo2 can read from and drop the replays table whether or not it ever held a row.
const char kVersion1[] =
    "CREATE TABLE replays ("
    " id BIGSERIAL PRIMARY KEY,"
    " file_hash TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " frames BIGINT NOT NULL,"
    " played_at TEXT NOT NULL,"
    " uploaded_at TIMESTAMPTZ NOT NULL DEFAULT now(),"
    " file BYTEA NOT NULL);"
    "CREATE INDEX replays_by_score ON replays (score DESC, id);";

// board_changes holds exactly one row, inserted here, so later statements update and read it
// without a WHERE. plays_by_score begins with hidden, so the ranking of visible plays can follow
// the index in its own order: highest score first, lower id first among equals.
const char kVersion2[] =
    "CREATE TABLE plays ("
    " id BIGSERIAL PRIMARY KEY,"
    " play_key TEXT NOT NULL UNIQUE,"
    " file_hash TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " owner_key TEXT NOT NULL DEFAULT '',"
    " score INTEGER NOT NULL,"
    " frames BIGINT NOT NULL,"
    " played_at TEXT NOT NULL,"
    " received_at TEXT NOT NULL,"
    " hidden BOOLEAN NOT NULL DEFAULT false,"
    " file BYTEA NOT NULL);"
    "CREATE INDEX plays_by_score ON plays (hidden, score DESC, id);"
    "CREATE INDEX plays_by_name ON plays (name, score DESC, id);"
    "CREATE TABLE names (name TEXT PRIMARY KEY, owner_key TEXT NOT NULL,"
    " claimed_at TEXT NOT NULL);"
    "CREATE TABLE board_changes (mark BIGINT NOT NULL);"
    "INSERT INTO board_changes (mark) VALUES (0);";

// As in the SQLite backend: names owned as read, a player's plays by name,
// the visible plays counted, the changes in order, the copy marks.
const char kVersion3[] =
    "CREATE TABLE names3 (skeleton TEXT PRIMARY KEY, name TEXT NOT NULL,"
    " owner_key TEXT NOT NULL, claimed_at TEXT NOT NULL);"
    "DROP INDEX plays_by_name;"
    "CREATE INDEX plays_by_player ON plays (name, hidden, score DESC, id);"
    "ALTER TABLE board_changes ADD COLUMN visible BIGINT NOT NULL DEFAULT 0;"
    "UPDATE board_changes SET visible = (SELECT COUNT(*) FROM plays WHERE NOT hidden);"
    "CREATE TABLE change_log (seq BIGSERIAL PRIMARY KEY, play_id BIGINT NOT NULL);"
    "CREATE TABLE copy_marks (mark BIGINT NOT NULL, play_id BIGINT NOT NULL,"
    " PRIMARY KEY (mark, play_id));"
    "CREATE TABLE board_secret (secret TEXT NOT NULL);"
    "CREATE TABLE board_health (beat BIGINT NOT NULL);"
    "INSERT INTO board_health (beat) VALUES (0);";

// The order of these eight columns is a contract: readEntry picks them by position, and
// forEachPlay appends its own columns after them as 8, 9 and 10. A column added here has to be
// added in both places, and in the inner SELECT of bestPerPlayer.
const char kEntryColumns[] =
    "SELECT id, name, score, frames, played_at, received_at, hidden, owner_key";

// The tail begins with a space or a comma, since it is joined directly to the last column name.
std::string select(const char* tail) { return std::string(kEntryColumns) + tail; }

// Any fixed number: taken while migrating so boards starting together
// migrate one at a time.
constexpr int64_t kMigrationLock = 0x4e524b42;  // "NRKB"
// Advisory locks share one number space within a database, so this must differ from
// kMigrationLock, or inserts and migrations would wait for each other.
constexpr int64_t kInsertLock = 0x4e524b49;     // "NRKI"
// This is also the number of transactions one process can run at once: a ninth caller waits in
// take() until a connection comes back.
constexpr int kConnections = 8;

// How far behind the newest seq the change log may reach before logChange trims it. A reader
// further behind than this can find its next changes gone, which changesSince shows through
// oldest.
constexpr int64_t kKeptChanges = 100'000;

// Reads by position, so it fits only rows selected with the kEntryColumns order; further columns
// after the eighth are ignored.
Entry readEntry(const pqxx::row& row) {
  return Entry{row[0].as<int64_t>(), row[1].as<std::string>(), row[2].as<int32_t>(),
               row[3].as<int64_t>(), row[4].as<std::string>(), row[5].as<std::string>(),
               row[6].as<bool>(),    row[7].as<std::string>()};
}

// The play's change in the log, the mark moved on, the visible count by `visible`.
void logChange(pqxx::work& w, int64_t id, int visible) {
  // Called inside the caller's transaction, so the change, the mark and the visible count are
  // committed or undone together with the play they describe. Callers pass 1 when a play becomes
  // visible, -1 when a visible one goes, and 0 when the visible count stays the same.
  pqxx::result r = w.exec_params("INSERT INTO change_log (play_id) VALUES ($1) RETURNING seq", id);
  const int64_t seq = r[0][0].as<int64_t>();
  w.exec_params("UPDATE board_changes SET mark = mark + 1, visible = visible + $1",
                int64_t(visible));
  // Trimming runs only on each 1024th seq, to spare the other writes the DELETE. For example, seq
  // 102400 removes entries up to 2400; at seq 1024 the bound is negative and nothing matches.
  if (seq % 1024 == 0) w.exec_params("DELETE FROM change_log WHERE seq <= $1", seq - kKeptChanges);
}

// The conflict clause lets the same mark appear twice in the list: the pair (mark, play_id) is the
// key, and a plain insert would fail and abort the whole transaction.
void addMarks(pqxx::work& w, int64_t id, std::span<const int64_t> marks) {
  for (int64_t m : marks) {
    w.exec_params("INSERT INTO copy_marks (mark, play_id) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                  m, id);
  }
}

std::vector<Entry> entries(const pqxx::result& r) {
  std::vector<Entry> out;
  out.reserve(r.size());
  for (const auto& row : r) out.push_back(readEntry(row));
  return out;
}

// Store over a pool of connections. Almost every method hands run() a body that works in one
// transaction; forEachPlay manages its own connection because it needs another isolation level.
// The mutex guards idle_ and missing_ only, while url_ and secret_ do not change after
// construction and are read without it.
class PostgresStore final : public Store {
 public:
  // Opens all connections at once, so a wrong url fails here and not at the first request.
  // migrate() borrows the front connection without take(), which is fine because no other thread
  // can have the object yet.
  PostgresStore(const std::string& url, const OpenOptions& options) : url_(url) {
    try {
      for (int i = 0; i < kConnections; ++i)
        idle_.push_back(std::make_unique<pqxx::connection>(url_));
      migrate(*idle_.front(), options);
      // Has to follow migrate(), which creates board_secret and fills it. Boards on the same
      // database read the same secret, so the copy marks they compute with it can be compared.
      secret_ = run([](pqxx::work& w) {
        pqxx::result r = w.exec("SELECT secret FROM board_secret");
        return r.empty() ? std::string() : r[0][0].as<std::string>();
      });
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("postgresql: ") + e.what());
    }
  }

  InsertResult insertPlay(const NewPlay& p, const CopyJudge& isCopy) override {
    try {
      // insertOnce throws Duplicate when the play key was stored between its check and its insert.
      // By the time it is caught here the transaction is undone, and the answer is the same as for
      // a play found at the start: the stored id, not inserted, name not refused.
      return insertOnce(p, isCopy);
    } catch (const Duplicate& d) {
      return InsertResult{d.id, false, false};
    }
  }

  // The checks go in order: same play, copy of another play, name owned by another key. Each early
  // return still commits, but by then nothing has been written, so only a play that passes all of
  // them changes the database.
  InsertResult insertOnce(const NewPlay& p, const CopyJudge& isCopy) {
    return run([&](pqxx::work& w) {
      // One insert at a time across every board, so that each sees the
      // plays stored before it (a copy stored by another board a moment ago).
      w.exec_params("SELECT pg_advisory_xact_lock($1)", kInsertLock);
      // Under the default isolation each statement sees what was committed before it began. This
      // one starts after the lock is held, so it sees the play of the board that held the lock
      // before.
      pqxx::result found = w.exec_params("SELECT id FROM plays WHERE play_key = $1", p.playKey);
      if (!found.empty()) return InsertResult{found[0][0].as<int64_t>(), false, false};
      if (isCopy) {
        // isCopy is called with the insert lock and a pooled connection held, so a slow judgement
        // delays inserts on all boards. An empty isCopy skips the check.
        if (auto original = isCopy(candidatesOn(w, p.copyMarks, kCopyCandidates)))
          return InsertResult{0, false, false, *original};
      }
      // A play without an owner key neither claims a name nor is checked against one.
      if (!p.ownerKey.empty()) {
        const std::string skeleton = nameSkeleton(p.name);
        w.exec_params(
            "INSERT INTO names (skeleton, name, owner_key, claimed_at) VALUES ($1, $2, $3, $4)"
            " ON CONFLICT (skeleton) DO NOTHING",
            skeleton, p.name, p.ownerKey, p.receivedAt);
        // Read after the insert: another board's claim that won is committed
        // (ON CONFLICT waited for it) and visible to this statement.
        pqxx::result owner =
            w.exec_params("SELECT owner_key FROM names WHERE skeleton = $1", skeleton);
        // The first claim of a skeleton stays, so a later key reads back the earlier owner and is
        // refused. A name reserved by the migration has an empty owner_key, which differs from any
        // key that gets here, so it is refused until the name is released.
        if (!owner.empty() && owner[0][0].as<std::string>() != p.ownerKey)
          return InsertResult{0, false, true};
      }
      const int64_t id = insertRow(w, p, p.ownerKey, false);
      logChange(w, id, 1);
      return InsertResult{id, true, false};
    });
  }

  // Stores a play as the board's own and hidden, or turns an already stored one into that. No name
  // is claimed and no copy check is made. Repeating the call is harmless: a play already hidden
  // and owned by the board returns its id without a new change.
  int64_t insertKnown(const NewPlay& p) override {
    try {
      return run([&](pqxx::work& w) {
        // FOR UPDATE holds the row until commit, so a setHidden at the same moment cannot change
        // hidden between this read and the count worked out from it.
        pqxx::result found = w.exec_params(
            "SELECT id, hidden, owner_key FROM plays WHERE play_key = $1 FOR UPDATE", p.playKey);
        if (!found.empty()) {
          const int64_t id = found[0][0].as<int64_t>();
          const bool hidden = found[0][1].as<bool>();
          if (hidden && found[0][2].as<std::string>() == kBoardOwner) return id;
          w.exec_params("UPDATE plays SET hidden = true, owner_key = $1 WHERE id = $2",
                        std::string(kBoardOwner), id);
          // A visible play leaves the visible count (-1); one that was hidden already was not in
          // it (0), but its new owner is still logged.
          logChange(w, id, hidden ? 0 : -1);
          return id;
        }
        const int64_t id = insertRow(w, p, kBoardOwner, true);
        logChange(w, id, 0);
        return id;
      });
    } catch (const Duplicate&) {
      // The failed attempt has given its connection back before this call. The second pass
      // normally finds the row and takes the update path.
      return insertKnown(p);  // stored meanwhile by another board: taken over now
    }
  }

  std::optional<int64_t> findPlay(const std::string& key) override {
    return run([&](pqxx::work& w) -> std::optional<int64_t> {
      pqxx::result r = w.exec_params("SELECT id FROM plays WHERE play_key = $1", key);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<int64_t>();
    });
  }

  // No value means nobody holds the name; an empty string means it is reserved without an owner.
  // The lookup goes by skeleton, so a name that reads the same as a claimed one gives that claim's
  // owner.
  std::optional<std::string> nameOwner(const std::string& name) override {
    const std::string skeleton = nameSkeleton(name);
    return run([&](pqxx::work& w) -> std::optional<std::string> {
      pqxx::result r = w.exec_params("SELECT owner_key FROM names WHERE skeleton = $1", skeleton);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<std::string>();
    });
  }

  // Finds hidden plays too; the caller has to look at the entry's hidden flag, unlike with
  // replayFile, which returns nothing for a hidden play.
  std::optional<Entry> entry(int64_t id) override {
    return run([&](pqxx::work& w) -> std::optional<Entry> {
      pqxx::result r = w.exec_params(select(" FROM plays WHERE id = $1"), id);
      if (r.empty()) return std::nullopt;
      return readEntry(r[0]);
    });
  }

  // The id breaks ties, so pages stay in a fixed order and the earlier play ranks first: with
  // scores 900 (id 7), 900 (id 3) and 850 (id 1) the order is 3, 7, 1.
  std::vector<Entry> ranking(int64_t limit, int64_t offset) override {
    return run([&](pqxx::work& w) {
      return entries(w.exec_params(
          select(" FROM plays WHERE NOT hidden ORDER BY score DESC, id LIMIT $1 OFFSET $2"), limit,
          offset));
    });
  }

  std::vector<Entry> bestPerPlayer() override {
    return run([&](pqxx::work& w) {
      // DISTINCT ON keeps the first row of each name in the inner order, that is the highest score
      // and, among equals, the lowest id. The inner query must therefore sort by name first, and
      // the outer one sorts the winners again by score.
      return entries(
          w.exec(select(" FROM (SELECT DISTINCT ON (name) id, name, score, frames, played_at,"
                        " received_at, hidden, owner_key FROM plays WHERE NOT hidden"
                        " ORDER BY name, score DESC, id) best ORDER BY score DESC, id")));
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
    return run([&](pqxx::work& w) -> std::optional<std::vector<uint8_t>> {
      pqxx::result r = w.exec_params("SELECT file FROM plays WHERE id = $1 AND NOT hidden", id);
      if (r.empty()) return std::nullopt;
      pqxx::binarystring b(r[0][0]);
      return std::vector<uint8_t>(b.data(), b.data() + b.size());
    });
  }

  std::vector<CopyCandidate> copyCandidates(std::span<const int64_t> marks, int limit) override {
    return run([&](pqxx::work& w) { return candidatesOn(w, marks, limit); });
  }

  // Takes the caller's transaction, so that insertOnce can search under its insert lock. Hidden
  // plays are candidates as well. Without marks there is nothing to match and no query is made.
  static std::vector<CopyCandidate> candidatesOn(pqxx::work& w, std::span<const int64_t> marks,
                                                 int limit) {
    if (marks.empty()) return {};
    std::string list = "{";
    // Builds a PostgreSQL array literal, for example {3,17,42}, so that one parameter carries a
    // list of any length.
    for (size_t i = 0; i < marks.size(); ++i) list += (i ? "," : "") + std::to_string(marks[i]);
    list += "}";
    // The inner query counts shared marks and applies the limit before the join, so files are read
    // only for the plays that stay. If plays 5 and 9 share four marks and play 2 shares one, a
    // limit of 2 gives 5, then 9. The outer ORDER BY is needed because a join keeps no order.
    const pqxx::result r = w.exec_params(
        "SELECT p.id, p.owner_key, p.file FROM (SELECT play_id, COUNT(*) AS shared"
        " FROM copy_marks WHERE mark = ANY($1::bigint[]) GROUP BY play_id"
        " ORDER BY shared DESC, play_id LIMIT $2) c JOIN plays p ON p.id = c.play_id"
        " ORDER BY c.shared DESC, p.id",
        list, limit);
    std::vector<CopyCandidate> out;
    for (const auto& row : r) {
      pqxx::binarystring b(row[2]);
      out.push_back({row[0].as<int64_t>(), row[1].as<std::string>(),
                     std::vector<uint8_t>(b.data(), b.data() + b.size())});
    }
    return out;
  }

  // Reads the kept counter instead of counting rows. It stays right only as long as code that
  // adds, hides, shows or deletes plays passes the matching step to logChange.
  int64_t count() override {
    return run([&](pqxx::work& w) {
      pqxx::result r = w.exec("SELECT visible FROM board_changes");
      return r.empty() ? int64_t(0) : r[0][0].as<int64_t>();
    });
  }

  // Returns changes after seq, oldest first and at most limit of them. oldest is set to the first
  // seq still in the log, or 0 for an empty log, so a caller can tell that entries it has not read
  // were trimmed.
  std::vector<Change> changesSince(int64_t seq, int64_t limit, int64_t& oldest) override {
    return run([&](pqxx::work& w) {
      oldest = w.exec("SELECT COALESCE(MIN(seq), 0) FROM change_log")[0][0].as<int64_t>();
      pqxx::result r = w.exec_params(
          "SELECT seq, play_id FROM change_log WHERE seq > $1 ORDER BY seq LIMIT $2", seq, limit);
      std::vector<Change> out;
      for (const auto& row : r) out.push_back({row[0].as<int64_t>(), row[1].as<int64_t>()});
      return out;
    });
  }

  int64_t latestChange() override {
    return run([&](pqxx::work& w) {
      return w.exec("SELECT COALESCE(MAX(seq), 0) FROM change_log")[0][0].as<int64_t>();
    });
  }

  std::string copySecret() override { return secret_; }

  // Commits a real write to a row of its own, so a database that answers reads but refuses writes
  // makes this throw. The change mark is left alone, and the 0 is returned only because run()
  // needs a result.
  void probeWrite() override {
    run([&](pqxx::work& w) {
      w.exec("UPDATE board_health SET beat = beat + 1");
      return 0;
    });
  }

  // Moves with each logged change and also when a name is released, which adds no row to
  // change_log. It therefore shows changes that latestChange does not.
  int64_t changeMark() override {
    return run([&](pqxx::work& w) {
      pqxx::result r = w.exec("SELECT mark FROM board_changes");
      return r.empty() ? int64_t(0) : r[0][0].as<int64_t>();
    });
  }

  // Newest first by id, hidden plays included.
  std::vector<Entry> latest(int64_t limit) override {
    return run([&](pqxx::work& w) {
      return entries(w.exec_params(select(" FROM plays ORDER BY id DESC LIMIT $1"), limit));
    });
  }

  bool setHidden(int64_t id, bool hidden) override {
    return run([&](pqxx::work& w) {
      // The row lock makes two boards hiding the same play take turns: the second then reads the
      // new state and returns early, so the play is subtracted from the visible count once.
      pqxx::result was = w.exec_params("SELECT hidden FROM plays WHERE id = $1 FOR UPDATE", id);
      if (was.empty()) return false;
      // True means the play exists and has the wanted state, even when nothing had to change;
      // false means there is no such play.
      if (was[0][0].as<bool>() == hidden) return true;
      w.exec_params("UPDATE plays SET hidden = $1 WHERE id = $2", hidden, id);
      logChange(w, id, hidden ? -1 : 1);
      return true;
    });
  }

  bool releaseName(const std::string& name) override {
    return run([&](pqxx::work& w) {
      // Deletes by skeleton, so another spelling that reads the same releases the claim too. The
      // skeleton is the primary key, so one row at most is affected. The plays under the name
      // stay.
      pqxx::result r = w.exec_params("DELETE FROM names WHERE skeleton = $1", nameSkeleton(name));
      if (r.affected_rows() != 1) return false;
      w.exec("UPDATE board_changes SET mark = mark + 1");
      return true;
    });
  }

  StoreStats stats() override {
    return run([&](pqxx::work& w) {
      // The columns fill StoreStats by position. The last two split the names into those owned by
      // a key and those only reserved, whose owner_key is empty.
      pqxx::result r = w.exec(
          "SELECT (SELECT COUNT(*) FROM plays WHERE NOT hidden),"
          " (SELECT COUNT(*) FROM plays WHERE hidden),"
          " (SELECT COUNT(DISTINCT name) FROM plays WHERE NOT hidden),"
          " (SELECT COUNT(*) FROM names WHERE owner_key != ''),"
          " (SELECT COUNT(*) FROM names WHERE owner_key = '')");
      return StoreStats{r[0][0].as<int64_t>(), r[0][1].as<int64_t>(), r[0][2].as<int64_t>(),
                        r[0][3].as<int64_t>(), r[0][4].as<int64_t>()};
    });
  }

  // Visits hidden plays too, in id order, and keeps one pooled connection for the whole walk. An
  // exception from visit ends the walk, returns the connection and reaches the caller unchanged.
  void forEachPlay(const std::function<void(const StoredPlay&)>& visit) override {
    std::unique_ptr<pqxx::connection> c = take();
    try {
      // One snapshot for the whole walk, read a batch at a time.
      pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(*c);
      // One object is reused for each play, so the reference given to visit shows other contents
      // after the next step; a visitor copies what it wants to keep.
      StoredPlay p;
      for (int64_t after = 0;;) {
        // Each batch goes on after the last id seen instead of using OFFSET, so late batches need
        // not skip over the earlier rows. The limit bounds how many files are in memory at once.
        pqxx::result r = w.exec_params(
            select(", play_key, file_hash, file FROM plays WHERE id > $1 ORDER BY id LIMIT 500"),
            after);
        if (r.empty()) break;
        for (const auto& row : r) {
          p.entry = readEntry(row);
          p.playKey = row[8].as<std::string>();
          p.fileHash = row[9].as<std::string>();
          p.ownerKey = p.entry.ownerKey;
          pqxx::binarystring b(row[10]);
          p.file.assign(b.data(), b.data() + b.size());
          after = p.entry.id;
          visit(p);
        }
      }
      w.commit();
      give(std::move(c));
    } catch (const pqxx::broken_connection& e) {
      give(nullptr);
      throw std::runtime_error(std::string("postgresql: ") + e.what());
    } catch (...) {
      give(std::move(c));
      throw;
    }
  }

  std::vector<NameClaim> names() override {
    return run([&](pqxx::work& w) {
      std::vector<NameClaim> out;
      for (const auto& row : w.exec("SELECT name, owner_key, claimed_at FROM names ORDER BY name"))
        out.push_back(
            {row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::string>()});
      return out;
    });
  }

  // Everything happens in one transaction: if produce or an insert throws, the board is as empty
  // as before. Plays keep their ids, hidden flags and owners. Single plays are not written to
  // change_log; only the mark moves, once, at the end.
  void importAll(const std::function<void(const PlaySink&)>& produce,
                 const std::vector<NameClaim>& claims) override {
    run([&](pqxx::work& w) {
      pqxx::result held =
          w.exec("SELECT (SELECT COUNT(*) FROM plays), (SELECT COUNT(*) FROM names)");
      if (held[0][0].as<int64_t>() != 0 || held[0][1].as<int64_t>() != 0) {
        throw std::runtime_error("this board holds " + held[0][0].as<std::string>() +
                                 " plays and " + held[0][1].as<std::string>() +
                                 " owned names already: import goes into an empty board");
      }
      int64_t visible = 0;
      produce([&](const StoredPlay& p) {
        pqxx::binarystring file(p.file.data(), p.file.size());
        w.exec_params(
            "INSERT INTO plays (id, play_key, file_hash, name, owner_key, score, frames,"
            " played_at, received_at, hidden, file)"
            " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
            p.entry.id, p.playKey, p.fileHash, p.entry.name, p.ownerKey, p.entry.score,
            p.entry.frames, p.entry.playedAt, p.entry.receivedAt, p.entry.hidden, file);
        // This board's own marks: the secret is its own.
        addMarks(w, p.entry.id, rekeyedPlay(p.file, secret_).copyMarks);
        visible += p.entry.hidden ? 0 : 1;
      });
      for (const NameClaim& c : claims) {
        w.exec_params(
            "INSERT INTO names (skeleton, name, owner_key, claimed_at) VALUES ($1, $2, $3, $4)"
            " ON CONFLICT (skeleton) DO NOTHING",
            nameSkeleton(c.name), c.name, c.ownerKey, c.claimedAt);
      }
      // New plays continue after the highest id imported.
      w.exec(
          "SELECT setval(pg_get_serial_sequence('plays', 'id'),"
          " COALESCE((SELECT MAX(id) FROM plays), 0) + 1, false)");
      // The count is set and not added to, because the board was checked to be empty.
      w.exec_params("UPDATE board_changes SET mark = mark + 1, visible = $1", visible);
      return true;
    });
  }

  bool deletePlay(int64_t id) override {
    return run([&](pqxx::work& w) { return deleteWhere(w, "id = $1", id) > 0; });
  }

  DeletedPlayer deletePlayer(const std::string& name) override {
    return run([&](pqxx::work& w) {
      DeletedPlayer d;
      d.plays = deleteWhere(w, "name = $1", name);
      d.nameReleased =
          w.exec_params("DELETE FROM names WHERE name = $1", name).affected_rows() == 1;
      // Each deleted play has already moved the mark through logChange, so it is moved here only
      // when the name was all there was to delete.
      if (d.nameReleased && d.plays == 0) w.exec("UPDATE board_changes SET mark = mark + 1");
      return d;
    });
  }

  // PostgreSQL checks its own pages (and pg_amcheck more deeply); what is
  // the board's to check, the plays, admin check reads itself.
  std::vector<std::string> integrityCheck() override { return {}; }

  int64_t backupTo(const std::string&) override {
    throw std::runtime_error(
        "a PostgreSQL board is backed up with PostgreSQL's own tool, while it runs:"
        " pg_dump --format=custom --file=board.dump DBNAME (restore: pg_restore --clean"
        " --dbname=DBNAME board.dump)");
  }

  int schemaVersion() override {
    return run([&](pqxx::work& w) {
      pqxx::result r = w.exec("SELECT version FROM board_schema");
      return r.empty() ? 0 : r[0][0].as<int>();
    });
  }

 private:
  // A lost race on the play key: the transaction is undone and the
  // winner's id returned.
  struct Duplicate {
    int64_t id;
  };

  // Plays WHERE `where` (one value) gone for good, with their marks, each
  // logged as a change; how many.
  template <typename V>
  static int64_t deleteWhere(pqxx::work& w, const std::string& where, const V& value) {
    // The condition becomes part of the SQL text, so callers pass fixed conditions and hand the
    // value over as $1. RETURNING gives the hidden flag each row had, so that only visible plays
    // lower the visible count.
    pqxx::result gone =
        w.exec_params("DELETE FROM plays WHERE " + where + " RETURNING id, hidden", value);
    for (const auto& row : gone) {
      const int64_t id = row[0].as<int64_t>();
      // copy_marks has no foreign key to plays, so the marks of a deleted play would stay behind
      // if they were not removed here.
      w.exec_params("DELETE FROM copy_marks WHERE play_id = $1", id);
      logChange(w, id, row[1].as<bool>() ? 0 : -1);
    }
    return int64_t(gone.size());
  }

  std::vector<Entry> plays(const std::string& name, int64_t limit) {
    return run([&](pqxx::work& w) {
      return entries(w.exec_params(
          select(" FROM plays WHERE name = $1 AND NOT hidden ORDER BY score DESC, id LIMIT $2"),
          name, limit));
    });
  }

  // Stores the play and its marks, leaving the change entry to the caller, who knows how the
  // visible count moves. The owner and hidden flag are parameters because insertKnown sets its
  // own.
  static int64_t insertRow(pqxx::work& w, const NewPlay& p, const std::string& owner, bool hidden) {
    pqxx::binarystring file(p.file.data(), p.file.size());
    pqxx::result ins = w.exec_params(
        "INSERT INTO plays (play_key, file_hash, name, owner_key, score, frames, played_at,"
        " received_at, hidden, file) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)"
        " ON CONFLICT (play_key) DO NOTHING RETURNING id",
        p.playKey, p.fileHash, p.name, owner, p.score, p.frames, p.playedAt, p.receivedAt, hidden,
        file);
    // DO NOTHING returns no row on a conflict. The following SELECT is a new statement, so it sees
    // the row the other transaction has committed, unless that play was deleted in between.
    if (ins.empty()) {
      // Another board stored the same play meanwhile: its id, and the
      // name claim made before is undone with this transaction.
      pqxx::result sel = w.exec_params("SELECT id FROM plays WHERE play_key = $1", p.playKey);
      if (sel.empty()) throw std::runtime_error("postgresql: stored play vanished");
      // Leaving by exception, not by a return value, is what makes run() drop the transaction
      // instead of committing it.
      throw Duplicate{sel[0][0].as<int64_t>()};
    }
    const int64_t id = ins[0][0].as<int64_t>();
    addMarks(w, id, p.copyMarks);
    return id;
  }

  // Version 1 kept plays by their file's bytes: each row gets its play key
  // and canonical file, and of rows that are one play only the earliest
  // stays. Its players' names are reserved for them: no key owns them until
  // the operator releases one.
  static void migrateTo2(pqxx::work& w, MigrationReport& report) {
    w.exec(kVersion2);
    pqxx::result rows = w.exec(
        "SELECT id, name, score, frames, played_at,"
        " to_char(uploaded_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), file"
        " FROM replays ORDER BY id");
    for (const auto& row : rows) {
      pqxx::binarystring b(row[6]);
      LegacyRow legacy{row[0].as<int64_t>(),
                       row[1].as<std::string>(),
                       row[2].as<int32_t>(),
                       row[3].as<int64_t>(),
                       row[4].as<std::string>(),
                       row[5].as<std::string>(),
                       std::vector<uint8_t>(b.data(), b.data() + b.size())};
      std::vector<uint8_t> file;
      NewPlay p = migratedPlay(legacy, file);
      pqxx::binarystring bytes(p.file.data(), p.file.size());
      // The old id is kept. As the rows come in id order, the earliest of several equal plays is
      // stored and later ones meet the conflict and are skipped.
      pqxx::result ins = w.exec_params(
          "INSERT INTO plays (id, play_key, file_hash, name, score, frames, played_at,"
          " received_at, file) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"
          " ON CONFLICT (play_key) DO NOTHING",
          legacy.id, p.playKey, p.fileHash, p.name, p.score, p.frames, p.playedAt, p.receivedAt,
          bytes);
      ++report.rowsRead;
      report.playsWritten += int64_t(ins.affected_rows());
    }
    // Takes the highest id from replays, not plays, so the id of a folded row is not given out
    // again: if row 7 was the last and was folded into row 3, the next play gets 8.
    w.exec(
        "SELECT setval(pg_get_serial_sequence('plays', 'id'),"
        " COALESCE((SELECT MAX(id) FROM replays), 0) + 1, false)");
    // Every name schema 1 held, a folded copy's too.
    w.exec_params(
        "INSERT INTO names (name, owner_key, claimed_at) SELECT DISTINCT name, '', $1 FROM replays",
        utcNow());
    w.exec("DROP TABLE replays");
    // Rows read but not written are the folded ones: 10 read and 8 written make 2.
    report.folded += report.rowsRead - report.playsWritten;
    pqxx::result reserved = w.exec("SELECT name FROM names ORDER BY name");
    for (const auto& row : reserved) {
      logInfo("name kept for its schema-1 player until admin release-name")
          .field("name", row[0].as<std::string>());
    }
    report.namesReserved += int64_t(reserved.size());
  }

  // Names go over to their skeletons (the first claim of a skeleton keeps
  // it), every play is keyed again by what the rules read (a play that is
  // now one with an earlier one is folded into it) and gets its copy marks.
  static void migrateTo3(pqxx::work& w, MigrationReport& report) {
    w.exec(kVersion3);
    const std::string secret = newCopySecret();
    w.exec_params("INSERT INTO board_secret (secret) VALUES ($1)", secret);
    // Ordered by claim time, so that of several names sharing a skeleton the earliest claim is
    // inserted first and the later ones meet the conflict.
    for (const auto& row :
         w.exec("SELECT name, owner_key, claimed_at FROM names ORDER BY claimed_at, name")) {
      const std::string name = row[0].as<std::string>();
      pqxx::result ins = w.exec_params(
          "INSERT INTO names3 (skeleton, name, owner_key, claimed_at) VALUES ($1, $2, $3, $4)"
          " ON CONFLICT (skeleton) DO NOTHING",
          nameSkeleton(name), name, row[1].as<std::string>(), row[2].as<std::string>());
      if (ins.affected_rows() == 0) {
        logWarn("a name reads as one claimed before it; its key no longer owns it")
            .field("name", name);
      }
    }
    // Several statements in one string work with exec but not with exec_params. Both are part of
    // the migration's transaction, so other boards never see the database without a names table.
    w.exec("DROP TABLE names; ALTER TABLE names3 RENAME TO names;");
    int64_t folded = 0, foldedVisible = 0;
    // Only the ids are loaded in one go; each file is fetched in its own query, so memory holds
    // one replay at a time however large the board is.
    for (const auto& idRow : w.exec("SELECT id FROM plays ORDER BY id")) {
      const int64_t id = idRow[0].as<int64_t>();
      pqxx::result row = w.exec_params("SELECT file, hidden FROM plays WHERE id = $1", id);
      pqxx::binarystring b(row[0][0]);
      const RekeyedPlay r = rekeyedPlay(std::span<const uint8_t>(b.data(), b.size()), secret);
      if (r.playKey) {
        // The key is tested inside the UPDATE because a unique violation would abort the whole
        // migration in PostgreSQL. No row affected means another play already has this key, and
        // this one is then deleted. A file that gives no new key keeps its old one and still gets
        // marks.
        pqxx::result up = w.exec_params(
            "UPDATE plays SET play_key = $1 WHERE id = $2"
            " AND NOT EXISTS (SELECT 1 FROM plays WHERE play_key = $1 AND id != $2)",
            *r.playKey, id);
        if (up.affected_rows() == 0) {
          w.exec_params("DELETE FROM plays WHERE id = $1", id);
          ++folded;
          // kVersion3 counted the visible plays before any were folded, so the visible ones
          // removed here are subtracted after the loop.
          foldedVisible += row[0][1].as<bool>() ? 0 : 1;
          continue;
        }
      }
      addMarks(w, id, r.copyMarks);
    }
    // One step of the mark stands for the whole rekeying; no single play is written to change_log.
    w.exec_params("UPDATE board_changes SET visible = visible - $1, mark = mark + 1",
                  foldedVisible);
    report.folded += folded;
  }

  // Boards starting together migrate one at a time; one that finds another
  // migrating waits for it, as long as a migration may take, saying so.
  static void lockForMigration(pqxx::work& w) {
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    while (
        !w.exec_params("SELECT pg_try_advisory_xact_lock($1)", kMigrationLock)[0][0].as<bool>()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(kMigrationWaitSeconds))
        throw std::runtime_error("another board has been migrating the database for too long");
      if (!told) logWarn("another board is migrating the database: waiting");
      told = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (told) {
      logInfo("the other board's migration is done")
          .ms("waited_ms",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
    }
  }

  static void migrate(pqxx::connection& c, const OpenOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    pqxx::work w(c);
    if (!options.create || options.readOnly) {
      // to_regclass gives NULL for a missing table, where a SELECT from it would raise an error.
      // This runs before anything is created, so a mistyped database stays untouched.
      if (w.exec("SELECT to_regclass('board_schema') IS NULL")[0][0].as<bool>())
        throw std::runtime_error("this database holds no board (nothing was created)");
    }
    if (options.readOnly) {
      pqxx::result v = w.exec("SELECT version FROM board_schema");
      const int found = v.empty() ? 0 : v[0][0].as<int>();
      if (found != kSchemaVersion) {
        throw std::runtime_error("the database holds schema " + std::to_string(found) + ", not " +
                                 std::to_string(kSchemaVersion) +
                                 ": start the board on it once to migrate it");
      }
      // Leaves without a commit, so the transaction is rolled back; a read-only open takes no lock
      // and writes nothing.
      return;
    }
    lockForMigration(w);
    w.exec("CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
    // Read only after the lock is held: a board that waited sees the version the other one
    // committed, and skips the steps already done.
    pqxx::result r = w.exec("SELECT version FROM board_schema");
    int version = 0;
    if (r.empty()) {
      // The version is written at the end with an UPDATE, which would change nothing if the row
      // were not there.
      w.exec("INSERT INTO board_schema (version) VALUES (0)");
    } else {
      version = r[0][0].as<int>();
    }
    if (version > kSchemaVersion) {
      throw std::runtime_error("the database is from a newer board (schema " +
                               std::to_string(version) + ")");
    }
    // The whole migration is one transaction: it is all done or not at all.
    // No copy is kept here; pg_dump makes one before an upgrade.
    MigrationReport report;
    // A new database (version 0) runs the same steps but is not reported as an upgrade. For an
    // upgrade onMigration is called twice: here before the work, and with finished set after the
    // commit.
    const bool upgrade = version >= 1 && version < kSchemaVersion;
    if (upgrade) {
      report.from = version;
      report.to = kSchemaVersion;
      if (options.onMigration) options.onMigration(report);
    }
    if (version < 1) w.exec(kVersion1);
    if (version < 2) migrateTo2(w, report);
    if (version < 3) migrateTo3(w, report);
    w.exec_params("UPDATE board_schema SET version = $1", kSchemaVersion);
    w.commit();
    if (upgrade) {
      report.finished = true;
      // Measured from the start of migrate(), so time spent waiting for another board's migration
      // is included.
      report.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (options.onMigration) options.onMigration(report);
    }
  }

  // Runs one transaction on a pooled connection; a connection that broke is
  // replaced for the next caller.
  template <typename F>
  auto run(F&& body) -> std::invoke_result_t<F, pqxx::work&> {
    std::unique_ptr<pqxx::connection> c = take();
    try {
      pqxx::work w(*c);
      auto result = body(w);
      w.commit();
      give(std::move(c));
      // broken_connection is itself a runtime_error, so its clause has to come first. In each
      // handler the transaction has already been destroyed, and so rolled back, before the
      // connection goes back to the pool.
      return result;
    } catch (const pqxx::broken_connection& e) {
      give(nullptr);
      throw std::runtime_error(std::string("postgresql: ") + e.what());
    } catch (const std::runtime_error&) {
      give(std::move(c));
      throw;
    } catch (const std::exception& e) {
      give(std::move(c));
      // Other standard exceptions, such as a failed conversion of a column, become runtime_error
      // here, while things that are not std::exception, such as Duplicate, pass unchanged through
      // the last clause.
      throw std::runtime_error(std::string("postgresql: ") + e.what());
    } catch (...) {
      give(std::move(c));
      throw;
    }
  }

  // Idle connections, missing_ and the connections in use always add up to kConnections. Callers
  // wait without a time limit until one is idle or a missing one may be opened.
  std::unique_ptr<pqxx::connection> take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !idle_.empty() || missing_ > 0; });
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    // The slot is claimed before the lock is released, so two callers cannot open the same missing
    // connection, and a slow connect does not hold up threads returning theirs.
    --missing_;
    lock.unlock();
    try {
      return std::make_unique<pqxx::connection>(url_);
    } catch (...) {
      std::lock_guard again(mutex_);
      // Hands the slot back and wakes a waiter to try it; otherwise each failed connect would
      // shrink the pool for good.
      ++missing_;
      ready_.notify_one();
      throw;
    }
  }

  // Must be called once for each successful take(). A null or closed connection is counted as
  // missing, and the next caller that finds none idle opens a new one.
  void give(std::unique_ptr<pqxx::connection> c) {
    std::lock_guard lock(mutex_);
    if (c && c->is_open()) {
      idle_.push_back(std::move(c));
    } else {
      ++missing_;
    }
    ready_.notify_one();
  }

  std::string url_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  int missing_ = 0;  // connections to open again on demand
  std::string secret_;
};

}  // namespace

// Returns only once the database is migrated and the pool is open; a failure is thrown as a
// runtime_error beginning with "postgresql: ".
std::unique_ptr<Store> openPostgresStore(const std::string& url, const OpenOptions& options) {
  return std::make_unique<PostgresStore>(url, options);
}

}  // namespace board
