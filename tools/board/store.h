// Where the board keeps its verified replays: one small interface, two
// backends (SQLite embedded, PostgreSQL shared by several board processes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace board {

struct Entry {
  int64_t id = 0;
  std::string name;
  int32_t score = 0;
  int64_t frames = 0;
  std::string playedAt;  // the replay's own UTC date and time
};

struct NewReplay {
  std::string fileHash;  // hex SHA-256 of the file
  std::string name;
  int32_t score = 0;
  int64_t frames = 0;
  std::string playedAt;
  std::span<const uint8_t> file;
};

struct InsertResult {
  int64_t id = 0;
  bool created = false;  // false: the same file was there already
};

// Every method is safe to call from many threads at once; failures throw
// std::runtime_error.
class Store {
 public:
  virtual ~Store() = default;
  // Stores the replay unless a file with the same hash is there; in both
  // cases returns the id of the stored one. Race-free across processes.
  virtual InsertResult insertOrGet(const NewReplay& replay) = 0;
  virtual std::optional<int64_t> findByHash(const std::string& fileHash) = 0;
  virtual std::optional<Entry> entry(int64_t id) = 0;
  // 1-based place: higher score first, the earlier upload first on a tie.
  virtual int64_t rankOf(int64_t id) = 0;
  // The ranking from place offset + 1, at most `limit` entries.
  virtual std::vector<Entry> ranking(int64_t limit, int64_t offset) = 0;
  virtual std::optional<std::vector<uint8_t>> replayFile(int64_t id) = 0;
  virtual std::vector<int32_t> allScores() = 0;
  virtual int64_t count() = 0;
  virtual int schemaVersion() = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Creates or
// migrates the schema. Throws std::runtime_error with a readable reason.
std::unique_ptr<Store> openStore(const std::string& url);

std::unique_ptr<Store> openSqliteStore(const std::string& path);
std::unique_ptr<Store> openPostgresStore(const std::string& url);

// The schema version this program writes.
inline constexpr int kSchemaVersion = 1;

}  // namespace board
