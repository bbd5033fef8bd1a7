// The PostgreSQL backend: a few connections shared by the request threads.
// Several board processes may use one database; the unique hash and
// INSERT ... ON CONFLICT keep each file stored once whoever wins.
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>
#include <stdexcept>
#include <type_traits>

#include "tools/board/store.h"

namespace board {
namespace {

const char* const kMigrations[] = {
    "CREATE TABLE replays ("
    " id BIGSERIAL PRIMARY KEY,"
    " file_hash TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " score INTEGER NOT NULL,"
    " frames BIGINT NOT NULL,"
    " played_at TEXT NOT NULL,"
    " uploaded_at TIMESTAMPTZ NOT NULL DEFAULT now(),"
    " file BYTEA NOT NULL);"
    "CREATE INDEX replays_by_score ON replays (score DESC, id);",
};
static_assert(std::size(kMigrations) == kSchemaVersion);

// Any fixed number: taken while migrating so boards starting together
// migrate one at a time.
constexpr int64_t kMigrationLock = 0x4e524b42;  // "NRKB"
constexpr int kConnections = 4;

Entry readEntry(const pqxx::row& row) {
  return Entry{row[0].as<int64_t>(), row[1].as<std::string>(), row[2].as<int32_t>(),
               row[3].as<int64_t>(), row[4].as<std::string>()};
}

class PostgresStore final : public Store {
 public:
  explicit PostgresStore(const std::string& url) : url_(url) {
    try {
      for (int i = 0; i < kConnections; ++i)
        idle_.push_back(std::make_unique<pqxx::connection>(url_));
      migrate(*idle_.front());
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("postgresql: ") + e.what());
    }
  }

  InsertResult insertOrGet(const NewReplay& r) override {
    return run([&](pqxx::work& w) {
      pqxx::binarystring file(r.file.data(), r.file.size());
      pqxx::result ins = w.exec_params(
          "INSERT INTO replays (file_hash, name, score, frames, played_at, file)"
          " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (file_hash) DO NOTHING RETURNING id",
          r.fileHash, r.name, r.score, r.frames, r.playedAt, file);
      if (!ins.empty()) return InsertResult{ins[0][0].as<int64_t>(), true};
      pqxx::result sel = w.exec_params("SELECT id FROM replays WHERE file_hash = $1", r.fileHash);
      if (sel.empty()) throw std::runtime_error("postgresql: stored replay vanished");
      return InsertResult{sel[0][0].as<int64_t>(), false};
    });
  }

  std::optional<int64_t> findByHash(const std::string& hash) override {
    return run([&](pqxx::work& w) -> std::optional<int64_t> {
      pqxx::result r = w.exec_params("SELECT id FROM replays WHERE file_hash = $1", hash);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<int64_t>();
    });
  }

  std::optional<Entry> entry(int64_t id) override {
    return run([&](pqxx::work& w) -> std::optional<Entry> {
      pqxx::result r =
          w.exec_params("SELECT id, name, score, frames, played_at FROM replays WHERE id = $1", id);
      if (r.empty()) return std::nullopt;
      return readEntry(r[0]);
    });
  }

  int64_t rankOf(int64_t id) override {
    return run([&](pqxx::work& w) {
      pqxx::result r = w.exec_params(
          "SELECT COUNT(*) + 1 FROM replays r, (SELECT score, id FROM replays WHERE id = $1) me"
          " WHERE r.score > me.score OR (r.score = me.score AND r.id < me.id)",
          id);
      return r[0][0].as<int64_t>();
    });
  }

  std::vector<Entry> ranking(int64_t limit, int64_t offset) override {
    return run([&](pqxx::work& w) {
      pqxx::result r = w.exec_params(
          "SELECT id, name, score, frames, played_at FROM replays"
          " ORDER BY score DESC, id LIMIT $1 OFFSET $2",
          limit, offset);
      std::vector<Entry> out;
      for (const auto& row : r) out.push_back(readEntry(row));
      return out;
    });
  }

  std::optional<std::vector<uint8_t>> replayFile(int64_t id) override {
    return run([&](pqxx::work& w) -> std::optional<std::vector<uint8_t>> {
      pqxx::result r = w.exec_params("SELECT file FROM replays WHERE id = $1", id);
      if (r.empty()) return std::nullopt;
      pqxx::binarystring b(r[0][0]);
      return std::vector<uint8_t>(b.data(), b.data() + b.size());
    });
  }

  std::vector<int32_t> allScores() override {
    return run([&](pqxx::work& w) {
      pqxx::result r = w.exec("SELECT score FROM replays");
      std::vector<int32_t> out;
      out.reserve(r.size());
      for (const auto& row : r) out.push_back(row[0].as<int32_t>());
      return out;
    });
  }

  int64_t count() override {
    return run(
        [&](pqxx::work& w) { return w.exec("SELECT COUNT(*) FROM replays")[0][0].as<int64_t>(); });
  }

  int schemaVersion() override {
    return run([&](pqxx::work& w) {
      pqxx::result r = w.exec("SELECT version FROM board_schema");
      return r.empty() ? 0 : r[0][0].as<int>();
    });
  }

 private:
  static void migrate(pqxx::connection& c) {
    pqxx::work w(c);
    w.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
    w.exec("CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
    pqxx::result r = w.exec("SELECT version FROM board_schema");
    int version = 0;
    if (r.empty()) {
      w.exec("INSERT INTO board_schema (version) VALUES (0)");
    } else {
      version = r[0][0].as<int>();
    }
    if (version > kSchemaVersion) {
      throw std::runtime_error("the database is from a newer board (schema " +
                               std::to_string(version) + ")");
    }
    for (int v = version; v < kSchemaVersion; ++v) w.exec(kMigrations[v]);
    w.exec_params("UPDATE board_schema SET version = $1", kSchemaVersion);
    w.commit();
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
      return result;
    } catch (const pqxx::broken_connection& e) {
      give(nullptr);
      throw std::runtime_error(std::string("postgresql: ") + e.what());
    } catch (const std::runtime_error&) {
      give(std::move(c));
      throw;
    } catch (const std::exception& e) {
      give(std::move(c));
      throw std::runtime_error(std::string("postgresql: ") + e.what());
    }
  }

  std::unique_ptr<pqxx::connection> take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !idle_.empty() || missing_ > 0; });
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    --missing_;
    lock.unlock();
    try {
      return std::make_unique<pqxx::connection>(url_);
    } catch (...) {
      std::lock_guard again(mutex_);
      ++missing_;
      ready_.notify_one();
      throw;
    }
  }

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
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& url) {
  return std::make_unique<PostgresStore>(url);
}

std::unique_ptr<Store> openStore(const std::string& url) {
  if (url.rfind("sqlite:", 0) == 0) {
    std::string path = url.substr(7);
    if (path.empty()) throw std::runtime_error("sqlite: needs a file name, e.g. sqlite:board.db");
    return openSqliteStore(path);
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    return openPostgresStore(url);
  }
  throw std::runtime_error("--db must be sqlite:FILE or postgresql://...");
}

}  // namespace board
