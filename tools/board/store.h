// Where the board keeps its verified plays: one small interface, two
// backends (SQLite embedded, PostgreSQL shared by several board processes).
// A play is stored once, keyed by what decides it (see play_key.h); a name
// belongs to the first player key that used it.
#pragma once

#include <cstdint>
#include <functional>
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

// A play with everything stored of it, for export, import and checks.
struct StoredPlay {
  Entry entry;
  std::string playKey;
  std::string fileHash;
  std::string ownerKey;
  std::vector<uint8_t> file;
};

// A name and the key that owns it.
struct NameClaim {
  std::string name;
  std::string ownerKey;
  std::string claimedAt;
};

struct DeletedPlayer {
  int64_t plays = 0;          // plays removed
  bool nameReleased = false;  // the name had an owner, and now has none
};

// What a schema migration did, reported before it starts (finished false:
// from, to and the copy kept aside) and when it has committed.
struct MigrationReport {
  bool finished = false;
  int from = 0;
  int to = 0;
  int64_t rowsRead = 0;       // rows of the old schema
  int64_t playsWritten = 0;   // plays in the new one
  int64_t folded = 0;         // rows folded into an earlier copy of their play
  int64_t namesReserved = 0;  // names with an owner after the migration
  std::string backup;         // the copy taken before (SQLite); empty for none
  double seconds = 0;
};

struct OpenOptions {
  // False: a database that does not exist (or holds no board) is an error,
  // and nothing is created.
  bool create = true;
  // Reads only: nothing in the database is changed (a schema that needs a
  // migration is an error). Implies create = false.
  bool readOnly = false;
  std::function<void(const MigrationReport&)> onMigration;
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
  // Every play, hidden ones too, in id order (read a batch at a time).
  virtual void forEachPlay(const std::function<void(const StoredPlay&)>& visit) = 0;
  virtual std::vector<NameClaim> names() = 0;
  // Into a store that holds no play and no name, in one transaction: every
  // play `produce` hands to the function it is given, each with its own id,
  // then the names.
  using PlaySink = std::function<void(const StoredPlay&)>;
  virtual void importAll(const std::function<void(const PlaySink&)>& produce,
                         const std::vector<NameClaim>& names) = 0;
  // Gone for good (a privacy request), not hidden. False: no such play.
  virtual bool deletePlay(int64_t id) = 0;
  // Every play under the name, and its owner.
  virtual DeletedPlayer deletePlayer(const std::string& name) = 0;
  // The database's own structural check; empty when it finds nothing wrong.
  virtual std::vector<std::string> integrityCheck() = 0;
  // A consistent copy at `path` while boards keep using the database
  // (SQLite's online backup), one file; the plays it holds. Throws for a
  // database with tools of its own.
  virtual int64_t backupTo(const std::string& path) = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Creates or
// migrates the schema. Throws std::runtime_error with a readable reason.
std::unique_ptr<Store> openStore(const std::string& url, const OpenOptions& options = {});

std::unique_ptr<Store> openSqliteStore(const std::string& path, const OpenOptions& options = {});
std::unique_ptr<Store> openPostgresStore(const std::string& url, const OpenOptions& options = {});

// The same store, each call timed into the board's metrics by operation.
std::unique_ptr<Store> timedStore(std::unique_ptr<Store> store);

// The URL with any password in it shown as ***, for logs and messages.
std::string maskedDbUrl(const std::string& url);
// The passwords a URL holds, as written and percent-decoded.
std::vector<std::string> dbUrlSecrets(const std::string& url);
// The URL with `password` added (percent-encoded) for PostgreSQL; throws
// when the URL carries a password already or is not a PostgreSQL one.
std::string withDbPassword(const std::string& url, const std::string& password);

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
