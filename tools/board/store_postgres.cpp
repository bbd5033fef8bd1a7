// The PostgreSQL backend: a few connections shared by the request threads.
// Several board processes may use one database; the unique play key, the
// names table's key and INSERT ... ON CONFLICT keep each play stored once
// and each name with one owner, whoever wins.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>
#include <stdexcept>
#include <type_traits>

#include "tools/board/store.h"

namespace board {
namespace {

// Turns store calls into transactions on pooled connections: run() borrows one with take(), hands
// the open transaction to a lambda, commits, and puts the connection back with give(). The
// constructor fills the pool and migrates the schema before another thread can reach the object.
// Methods that change plays or names raise the counter in board_changes in the same transaction,
// so a reader sees the change and its new mark together. forEachPlay borrows a connection itself,
// because it needs one snapshot across many queries.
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

// ON CONFLICT (play_key) relies on the UNIQUE here. The single row put into board_changes is
// needed as well: the later updates add to it and would change nothing in an empty table. The
// defaults of owner_key and hidden let the migration leave both out.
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

// readEntry takes these by position, 0 to 6, and forEachPlay counts its own extra columns from 7.
// A change to this list must be made in both.
const char kEntryColumns[] = "SELECT id, name, score, frames, played_at, received_at, hidden";

// The tail is joined straight onto the last column name, so it has to begin with a space or a
// comma.
std::string select(const char* tail) { return std::string(kEntryColumns) + tail; }

// Any fixed number: taken while migrating so boards starting together
// migrate one at a time.
constexpr int64_t kMigrationLock = 0x4e524b42;  // "NRKB"
// The most connections one store has open; a fifth caller waits in take() until one comes back.
constexpr int kConnections = 4;

// Converting a NULL with as<>() throws; the schema declares these columns NOT NULL.
Entry readEntry(const pqxx::row& row) {
  return Entry{row[0].as<int64_t>(), row[1].as<std::string>(), row[2].as<int32_t>(),
               row[3].as<int64_t>(), row[4].as<std::string>(), row[5].as<std::string>(),
               row[6].as<bool>()};
}

std::vector<Entry> entries(const pqxx::result& r) {
  std::vector<Entry> out;
  out.reserve(r.size());
  for (const auto& row : r) out.push_back(readEntry(row));
  return out;
}

class PostgresStore final : public Store {
 public:
  // The whole pool is opened here, so a server that cannot be reached is reported at once and not
  // at the first request. migrate() uses a connection that stays in idle_, which needs no lock
  // while the object is still being built.
  PostgresStore(const std::string& url, const OpenOptions& options) : url_(url) {
    try {
      for (int i = 0; i < kConnections; ++i)
        idle_.push_back(std::make_unique<pqxx::connection>(url_));
      migrate(*idle_.front(), options);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("postgresql: ") + e.what());
    }
  }

  // The lost race arrives as an exception because a normal return from the lambda would commit,
  // and with it a name claimed for a play that was not stored. When it is caught here the
  // transaction has already been rolled back.
  InsertResult insertPlay(const NewPlay& p) override {
    try {
      return insertOnce(p);
    } catch (const Duplicate& d) {
      return InsertResult{d.id, false, false};
    }
  }

  // Three ways out commit: a known play gives its id with both flags false, a name held under
  // another key gives id 0 with the last flag set, and a stored play gives its new id with the
  // middle flag set. The fourth, losing the race on the play key, throws Duplicate.
  InsertResult insertOnce(const NewPlay& p) {
    return run([&](pqxx::work& w) {
      pqxx::result found = w.exec_params("SELECT id FROM plays WHERE play_key = $1", p.playKey);
      // Comes before the claim, so sending a known play again does not claim a name.
      if (!found.empty()) return InsertResult{found[0][0].as<int64_t>(), false, false};
      // A play without an owner key claims nothing and skips the comparison below.
      if (!p.ownerKey.empty()) {
        w.exec_params(
            "INSERT INTO names (name, owner_key, claimed_at) VALUES ($1, $2, $3)"
            " ON CONFLICT (name) DO NOTHING",
            p.name, p.ownerKey, p.receivedAt);
        // Read after the insert: another board's claim that won is committed
        // (ON CONFLICT waited for it) and visible to this statement.
        pqxx::result owner = w.exec_params("SELECT owner_key FROM names WHERE name = $1", p.name);
        // This return commits, but nothing was changed: a different owner means the claim above
        // met an existing row and did nothing.
        if (!owner.empty() && owner[0][0].as<std::string>() != p.ownerKey)
          return InsertResult{0, false, true};
      }
      pqxx::binarystring file(p.file.data(), p.file.size());
      pqxx::result ins = w.exec_params(
          "INSERT INTO plays (play_key, file_hash, name, owner_key, score, frames, played_at,"
          " received_at, file) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"
          " ON CONFLICT (play_key) DO NOTHING RETURNING id",
          p.playKey, p.fileHash, p.name, p.ownerKey, p.score, p.frames, p.playedAt, p.receivedAt,
          file);
      // RETURNING yields no row when ON CONFLICT skipped the insert, so an empty result means the
      // key was taken after the first SELECT.
      if (ins.empty()) {
        // Another board stored the same play meanwhile: its id, and the
        // name claim above is undone with this transaction.
        pqxx::result sel = w.exec_params("SELECT id FROM plays WHERE play_key = $1", p.playKey);
        // Each statement sees what is committed when it starts, so the winner's row can be gone
        // again if it was deleted in between.
        if (sel.empty()) throw std::runtime_error("postgresql: stored play vanished");
        throw Duplicate{sel[0][0].as<int64_t>()};
      }
      // The row stays locked until the commit, so transactions that change the board queue up
      // here.
      w.exec("UPDATE board_changes SET mark = mark + 1");
      return InsertResult{ins[0][0].as<int64_t>(), true, false};
    });
  }

  // Finds hidden plays too: taking a play off the ranking does not make it a new one.
  std::optional<int64_t> findPlay(const std::string& key) override {
    return run([&](pqxx::work& w) -> std::optional<int64_t> {
      pqxx::result r = w.exec_params("SELECT id FROM plays WHERE play_key = $1", key);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<int64_t>();
    });
  }

  std::optional<std::string> nameOwner(const std::string& name) override {
    return run([&](pqxx::work& w) -> std::optional<std::string> {
      pqxx::result r = w.exec_params("SELECT owner_key FROM names WHERE name = $1", name);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<std::string>();
    });
  }

  // Returns a hidden play as well, with its flag set, while replayFile() treats it like an unknown
  // id.
  std::optional<Entry> entry(int64_t id) override {
    return run([&](pqxx::work& w) -> std::optional<Entry> {
      pqxx::result r = w.exec_params(select(" FROM plays WHERE id = $1"), id);
      if (r.empty()) return std::nullopt;
      return readEntry(r[0]);
    });
  }

  // The id settles equal scores in favour of the earlier play and gives a fixed order, so pages do
  // not overlap while the board is unchanged. Limit 50 with offset 100 gives ranks 101 to 150.
  std::vector<Entry> ranking(int64_t limit, int64_t offset) override {
    return run([&](pqxx::work& w) {
      return entries(w.exec_params(
          select(" FROM plays WHERE NOT hidden ORDER BY score DESC, id LIMIT $1 OFFSET $2"), limit,
          offset));
    });
  }

  // DISTINCT ON keeps the first row of each name, and the inner order makes that the highest
  // score, then the lowest id. A player with 900 (id 4), 900 (id 9) and 700 (id 2) is listed with
  // id 4. The inner result is sorted by name, so the outer ORDER BY is needed to rank it.
  std::vector<Entry> bestPerPlayer() override {
    return run([&](pqxx::work& w) {
      return entries(
          w.exec(select(" FROM (SELECT DISTINCT ON (name) * FROM plays WHERE NOT hidden"
                        " ORDER BY name, score DESC, id) best ORDER BY score DESC, id")));
    });
  }

  std::vector<Entry> playerPlays(const std::string& name) override {
    return run([&](pqxx::work& w) {
      return entries(w.exec_params(
          select(" FROM plays WHERE name = $1 AND NOT hidden ORDER BY score DESC, id LIMIT 1000"),
          name));
    });
  }

  std::optional<std::vector<uint8_t>> replayFile(int64_t id) override {
    return run([&](pqxx::work& w) -> std::optional<std::vector<uint8_t>> {
      pqxx::result r = w.exec_params("SELECT file FROM plays WHERE id = $1 AND NOT hidden", id);
      if (r.empty()) return std::nullopt;
      pqxx::binarystring b(r[0][0]);
      return std::vector<uint8_t>(b.data(), b.data() + b.size());
    });
  }

  int64_t count() override {
    return run([&](pqxx::work& w) {
      return w.exec("SELECT COUNT(*) FROM plays WHERE NOT hidden")[0][0].as<int64_t>();
    });
  }

  // Meant for comparing with an earlier value: the writing methods raise it when they change
  // something. A missing row reads as 0.
  int64_t changeMark() override {
    return run([&](pqxx::work& w) {
      pqxx::result r = w.exec("SELECT mark FROM board_changes");
      return r.empty() ? int64_t(0) : r[0][0].as<int64_t>();
    });
  }

  // The newest plays by id, hidden ones included.
  std::vector<Entry> latest(int64_t limit) override {
    return run([&](pqxx::work& w) {
      return entries(w.exec_params(select(" FROM plays ORDER BY id DESC LIMIT $1"), limit));
    });
  }

  bool setHidden(int64_t id, bool hidden) override {
    return run([&](pqxx::work& w) {
      pqxx::result r = w.exec_params("UPDATE plays SET hidden = $1 WHERE id = $2", hidden, id);
      // The count is of rows matched, not of values altered. Hiding a hidden play again returns
      // true and raises the mark; an unknown id returns false and leaves it.
      if (r.affected_rows() != 1) return false;
      w.exec("UPDATE board_changes SET mark = mark + 1");
      return true;
    });
  }

  // Removes the claim alone. Plays under the name stay, and the next play sent with an owner key
  // can claim the name anew.
  bool releaseName(const std::string& name) override {
    return run([&](pqxx::work& w) {
      pqxx::result r = w.exec_params("DELETE FROM names WHERE name = $1", name);
      if (r.affected_rows() != 1) return false;
      w.exec("UPDATE board_changes SET mark = mark + 1");
      return true;
    });
  }

  StoreStats stats() override {
    return run([&](pqxx::work& w) {
      // One statement, so the four counts describe the same moment. Their order has to match the
      // fields of StoreStats.
      pqxx::result r = w.exec(
          "SELECT (SELECT COUNT(*) FROM plays WHERE NOT hidden),"
          " (SELECT COUNT(*) FROM plays WHERE hidden),"
          " (SELECT COUNT(DISTINCT name) FROM plays WHERE NOT hidden),"
          " (SELECT COUNT(*) FROM names)");
      return StoreStats{r[0][0].as<int64_t>(), r[0][1].as<int64_t>(), r[0][2].as<int64_t>(),
                        r[0][3].as<int64_t>()};
    });
  }

  int schemaVersion() override {
    return run([&](pqxx::work& w) {
      pqxx::result r = w.exec("SELECT version FROM board_schema");
      return r.empty() ? 0 : r[0][0].as<int>();
    });
  }

  // Does not go through run(), which opens an ordinary read-write transaction at the default
  // isolation; the take() and give() pairing is therefore repeated here by hand.
  void forEachPlay(const std::function<void(const StoredPlay&)>& visit) override {
    std::unique_ptr<pqxx::connection> c = take();
    try {
      // One snapshot for the whole walk, read a batch at a time.
      pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> w(*c);
      // Filled again for each row, so a visitor that wants to keep something has to copy it.
      StoredPlay p;
      // Each batch continues after the last id visited: if the first ends at id 730, the next asks
      // for id > 730, so gaps left by deleted plays do no harm. An empty batch ends the walk.
      // Starting at 0 relies on ids being positive.
      for (int64_t after = 0;;) {
        pqxx::result r = w.exec_params(
            select(", play_key, file_hash, owner_key, file FROM plays WHERE id > $1 ORDER BY id"
                   " LIMIT 500"),
            after);
        if (r.empty()) break;
        for (const auto& row : r) {
          p.entry = readEntry(row);
          p.playKey = row[7].as<std::string>();
          p.fileHash = row[8].as<std::string>();
          p.ownerKey = row[9].as<std::string>();
          pqxx::binarystring b(row[10]);
          p.file.assign(b.data(), b.data() + b.size());
          after = p.entry.id;
          visit(p);
        }
      }
      w.commit();
      give(std::move(c));
    } catch (const pqxx::broken_connection& e) {
      // Handing back null counts the connection as missing, so take() opens another. Without this
      // the pool would be one short for good.
      give(nullptr);
      throw std::runtime_error(std::string("postgresql: ") + e.what());
    } catch (...) {
      // Exceptions thrown by the visitor come this way too. Leaving the try block has destroyed
      // the transaction and so ended it, and the connection can go back.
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

  // Check, plays, claims and counter share one transaction, so an exception from produce or a
  // repeated key leaves the board as empty as it was. Plays keep the ids they bring.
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
      produce([&](const StoredPlay& p) {
        pqxx::binarystring file(p.file.data(), p.file.size());
        w.exec_params(
            "INSERT INTO plays (id, play_key, file_hash, name, owner_key, score, frames,"
            " played_at, received_at, hidden, file)"
            " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
            p.entry.id, p.playKey, p.fileHash, p.entry.name, p.ownerKey, p.entry.score,
            p.entry.frames, p.entry.playedAt, p.entry.receivedAt, p.entry.hidden, file);
      });
      for (const NameClaim& c : claims) {
        w.exec_params("INSERT INTO names (name, owner_key, claimed_at) VALUES ($1, $2, $3)", c.name,
                      c.ownerKey, c.claimedAt);
      }
      // New plays continue after the highest id imported.
      w.exec(
          "SELECT setval(pg_get_serial_sequence('plays', 'id'),"
          " COALESCE((SELECT MAX(id) FROM plays), 0) + 1, false)");
      w.exec("UPDATE board_changes SET mark = mark + 1");
      // The value is not used, but run() keeps the lambda's result in a variable, so the lambda
      // must return something.
      return true;
    });
  }

  bool deletePlay(int64_t id) override {
    return run([&](pqxx::work& w) {
      pqxx::result r = w.exec_params("DELETE FROM plays WHERE id = $1", id);
      if (r.affected_rows() != 1) return false;
      w.exec("UPDATE board_changes SET mark = mark + 1");
      return true;
    });
  }

  // Plays and claim are independent: a name can have plays without an owner, or a claim whose
  // plays are gone. Removing either is enough to raise the mark.
  DeletedPlayer deletePlayer(const std::string& name) override {
    return run([&](pqxx::work& w) {
      DeletedPlayer d;
      d.plays = int64_t(w.exec_params("DELETE FROM plays WHERE name = $1", name).affected_rows());
      d.nameReleased =
          w.exec_params("DELETE FROM names WHERE name = $1", name).affected_rows() == 1;
      if (d.plays > 0 || d.nameReleased) w.exec("UPDATE board_changes SET mark = mark + 1");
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

 private:
  // A lost race on the play key: the transaction is undone and the
  // winner's id returned.
  struct Duplicate {
    // Id of the play that got there first.
    int64_t id;
  };

  // Version 1 kept plays by their file's bytes: each row gets its play key
  // and canonical file, and of rows that are one play only the earliest stays.
  static void migrateTo2(pqxx::work& w, MigrationReport& report) {
    w.exec(kVersion2);
    pqxx::result rows = w.exec(
        "SELECT id, name, score, frames, played_at,"
        " to_char(uploaded_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), file"
        " FROM replays ORDER BY id");
    // The rows come in id order, so the earliest copy of a play is inserted and later ones run
    // into its key. If rows 3 and 8 are one play, 3 stays, 8 is skipped, and the report counts two
    // read and one written.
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
      // The old id is kept, so references to a play by its id still hold when its row was the one
      // that stayed.
      pqxx::result ins = w.exec_params(
          "INSERT INTO plays (id, play_key, file_hash, name, score, frames, played_at,"
          " received_at, file) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"
          " ON CONFLICT (play_key) DO NOTHING",
          legacy.id, p.playKey, p.fileHash, p.name, p.score, p.frames, p.playedAt, p.receivedAt,
          bytes);
      ++report.rowsRead;
      report.playsWritten += int64_t(ins.affected_rows());
    }
    // Inserting explicit ids does not move the sequence. With 41 as the highest old id this sets
    // 42, and false makes 42 the next id handed out; an empty table gives 1. The maximum comes
    // from replays and not plays, so the id of a folded row is not used again, and it has to be
    // read before the table is dropped.
    w.exec(
        "SELECT setval(pg_get_serial_sequence('plays', 'id'),"
        " COALESCE((SELECT MAX(id) FROM replays), 0) + 1, false)");
    w.exec("DROP TABLE replays");
  }

  // The order matters: first the checks that must write nothing, then the lock, then the version.
  // A version read before the lock could be out of date by the time the lock is granted.
  static void migrate(pqxx::connection& c, const OpenOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    pqxx::work w(c);
    if (!options.create || options.readOnly) {
      // to_regclass gives NULL for a table that does not exist, where selecting from it would
      // fail.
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
      // Leaves without a commit, which rolls back a transaction that has only read.
      return;
    }
    // Held until the transaction ends. A board that had to wait here then reads the version its
    // predecessor committed and finds the work done.
    w.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
    w.exec("CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
    pqxx::result r = w.exec("SELECT version FROM board_schema");
    int version = 0;
    if (r.empty()) {
      // The UPDATE at the end needs a row to change; 0 stands for a database with no tables yet.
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
    // False for a new database and for a current one, so the callback is called just for real
    // upgrades.
    const bool upgrade = version >= 1 && version < kSchemaVersion;
    if (upgrade) {
      report.from = version;
      report.to = kSchemaVersion;
      // Called with the lock held and before any table is altered, so an exception from it leaves
      // the database as it was. The second call comes after the commit and can undo nothing.
      if (options.onMigration) options.onMigration(report);
    }
    // A new database takes the same road as an old one: replays is created, found empty and
    // dropped again, which leaves one path to the current schema.
    if (version < 1) w.exec(kVersion1);
    if (version < 2) migrateTo2(w, report);
    w.exec_params("UPDATE board_schema SET version = $1", kSchemaVersion);
    if (upgrade) report.namesReserved = w.exec("SELECT COUNT(*) FROM names")[0][0].as<int64_t>();
    w.commit();
    if (upgrade) {
      report.finished = true;
      // Rows that turned out to be a play already present: 10 read and 8 written make 2 folded.
      report.folded = report.rowsRead - report.playsWritten;
      report.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (options.onMigration) options.onMigration(report);
    }
  }

  // Runs one transaction on a pooled connection; a connection that broke is
  // replaced for the next caller.
  template <typename F>
  auto run(F&& body) -> std::invoke_result_t<F, pqxx::work&> {
    // Whatever happens from here on, this connection must reach give() once, or a place in the
    // pool is lost.
    std::unique_ptr<pqxx::connection> c = take();
    try {
      pqxx::work w(*c);
      // The body has to return plain values, not references into the transaction, which is gone
      // when the caller gets them.
      auto result = body(w);
      w.commit();
      give(std::move(c));
      return result;
    } catch (const pqxx::broken_connection& e) {
      // broken_connection is itself a std::runtime_error, so this handler has to stand before the
      // next one.
      give(nullptr);
      throw std::runtime_error(std::string("postgresql: ") + e.what());
    } catch (const std::runtime_error&) {
      // Failed statements and errors thrown by the body end here with their message unchanged. The
      // transaction was rolled back on leaving the try block, so the connection can serve the next
      // caller.
      give(std::move(c));
      throw;
    } catch (const std::exception& e) {
      give(std::move(c));
      throw std::runtime_error(std::string("postgresql: ") + e.what());
    } catch (...) {
      // Duplicate passes through here untouched, since it has no standard exception as its base.
      give(std::move(c));
      throw;
    }
  }

  // Idle connections, missing ones and those lent out add up to kConnections. A caller waits only
  // while all of them are lent out, and an idle connection is preferred to opening one.
  std::unique_ptr<pqxx::connection> take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !idle_.empty() || missing_ > 0; });
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    // The place is taken before the lock is released, so two threads cannot open a connection for
    // the same one. Connecting is done without the lock, as it may take long and others can go on
    // returning connections.
    --missing_;
    lock.unlock();
    try {
      return std::make_unique<pqxx::connection>(url_);
    } catch (...) {
      // The place is given back and a waiter woken to try for itself; otherwise it could sleep on
      // although a place is free.
      std::lock_guard again(mutex_);
      ++missing_;
      ready_.notify_one();
      throw;
    }
  }

  // Null or a closed connection becomes a missing one. Either way one more caller can go on, so a
  // waiter is woken in both cases.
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
  // Guards idle_ and missing_; it is not held while a transaction runs.
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  int missing_ = 0;  // connections to open again on demand
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& url, const OpenOptions& options) {
  return std::make_unique<PostgresStore>(url, options);
}

}  // namespace board
