// Where the board keeps its verified plays: one small interface, two
// backends (SQLite embedded, PostgreSQL shared by several board processes).
// A play is stored once, keyed by what decides it (see play_key.h); a name
// belongs to the first player key that used it.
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
  std::string playedAt;    // the date the file claims, UTC
  std::string receivedAt;  // when this board took it, UTC
  bool hidden = false;
};

struct NewPlay {
  std::string playKey;   // hex SHA-256 of the play (play_key.h)
  std::string fileHash;  // hex SHA-256 of the stored (canonical) file
  std::string name;
  std::string ownerKey;  // hex Ed25519 public key; empty: nobody's
  int32_t score = 0;
  int64_t frames = 0;
  std::string playedAt;
  std::string receivedAt;
  std::span<const uint8_t> file;
};

struct InsertResult {
  int64_t id = 0;          // the stored play's id (the first one's for a duplicate)
  bool created = false;    // false: the play was there already, or the name is taken
  bool nameTaken = false;  // another key owns the name; nothing stored
};

struct StoreStats {
  int64_t plays = 0;
  int64_t hidden = 0;
  int64_t players = 0;  // names with a visible play
  int64_t ownedNames = 0;
};

// Every method is safe to call from many threads at once; failures throw
// std::runtime_error.
class Store {
 public:
  virtual ~Store() = default;
  // In one transaction: the play already stored -> its id; else the name
  // claimed for ownerKey (or found owned by it) -> stored; else nameTaken.
  // Race-free across processes.
  virtual InsertResult insertPlay(const NewPlay& play) = 0;
  virtual std::optional<int64_t> findPlay(const std::string& playKey) = 0;
  // The key that owns a name, if any.
  virtual std::optional<std::string> nameOwner(const std::string& name) = 0;
  virtual std::optional<Entry> entry(int64_t id) = 0;
  // Visible plays, higher score first, the earlier receipt first on a tie;
  // from place offset + 1, at most `limit`.
  virtual std::vector<Entry> ranking(int64_t limit, int64_t offset) = 0;
  // Each player's best visible play (ties: the earlier receipt), in ranking order.
  virtual std::vector<Entry> bestPerPlayer() = 0;
  // One player's visible plays, best first.
  virtual std::vector<Entry> playerPlays(const std::string& name) = 0;
  // A visible play's file.
  virtual std::optional<std::vector<uint8_t>> replayFile(int64_t id) = 0;
  virtual int64_t count() = 0;  // visible plays
  // Grows with every change any board process makes (plays, hiding, names).
  virtual int64_t changeMark() = 0;
  // Operator tools.
  virtual std::vector<Entry> latest(int64_t limit) = 0;   // newest first, hidden ones too
  virtual bool setHidden(int64_t id, bool hidden) = 0;    // false: no such play
  virtual bool releaseName(const std::string& name) = 0;  // false: nobody owned it
  virtual StoreStats stats() = 0;
  virtual int schemaVersion() = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Creates or
// migrates the schema. Throws std::runtime_error with a readable reason.
std::unique_ptr<Store> openStore(const std::string& url);

std::unique_ptr<Store> openSqliteStore(const std::string& path);
std::unique_ptr<Store> openPostgresStore(const std::string& url);

// The schema version this program writes. 1: plays keyed by their file's
// bytes; 2: by the play itself, with owners of names and hidden plays.
inline constexpr int kSchemaVersion = 2;

// A version-1 row as migration reads it, and what it becomes.
struct LegacyRow {
  int64_t id = 0;
  std::string name;
  int32_t score = 0;
  int64_t frames = 0;
  std::string playedAt;
  std::string receivedAt;
  std::vector<uint8_t> file;
};
// Fills play key, canonical file and its hash for a version-1 row; a file
// that no longer reads keeps its bytes and gets a key from its hash.
NewPlay migratedPlay(const LegacyRow& row, std::vector<uint8_t>& canonicalFile);

// "YYYY-MM-DDTHH:MM:SSZ" for now.
std::string utcNow();

}  // namespace board
