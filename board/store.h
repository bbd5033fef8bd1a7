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
  std::string ownerKey;  // hex key; kBoardOwner; empty: nobody's (from schema 1)
};

// The owner of the record play and of every play the operator marks as
// known (admin known): nobody may upload a copy of them as theirs.
inline constexpr const char* kBoardOwner = "board";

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
  std::vector<int64_t> copyMarks;  // copy_sketch.h, under this store's copySecret()
};

struct InsertResult {
  int64_t id = 0;          // the stored play's id (the first one's for a duplicate)
  bool created = false;    // false: the play was there already, or the name is taken
  bool nameTaken = false;  // another key owns the name (as read); nothing stored
  int64_t copyOf = 0;      // the stored play this one repeats; nothing stored
};

// A stored play another one may be a copy of.
struct CopyCandidate {
  int64_t id = 0;
  std::string ownerKey;
  std::vector<uint8_t> file;
};

// Which of the stored plays sharing the most copy marks with an insert it
// repeats (nothing: none), asked inside the insert's transaction.
using CopyJudge = std::function<std::optional<int64_t>(const std::vector<CopyCandidate>&)>;

// One change any board process made to a play (stored, hidden, shown, made
// the board's), in the order they were made.
struct Change {
  int64_t seq = 0;
  int64_t playId = 0;
};

struct StoreStats {
  int64_t plays = 0;
  int64_t hidden = 0;
  int64_t players = 0;  // names with a visible play
  int64_t ownedNames = 0;
  int64_t reservedNames = 0;  // from schema 1, owned by no key until released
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
// std::runtime_error. Reads never wait for a write in progress.
class Store {
 public:
  virtual ~Store() = default;
  // In one transaction: the play already stored -> its id; else, when
  // `isCopy` finds it repeats a stored play (the kCopyCandidates sharing the
  // most of its marks, copy_sketch.h) -> copyOf; else the name (as read:
  // name_skeleton.h) claimed for ownerKey or found owned by it -> stored
  // with its copy marks; else nameTaken. Race-free across processes: the
  // inserts of every board on the database are taken one at a time.
  virtual InsertResult insertPlay(const NewPlay& play, const CopyJudge& isCopy = {}) = 0;
  // A play the operator vouches for as known (the record, admin known): the
  // board's, hidden from the ranking, stored now or taken over when stored
  // already. Its id.
  virtual int64_t insertKnown(const NewPlay& play) = 0;
  virtual std::optional<int64_t> findPlay(const std::string& playKey) = 0;
  // The key that owns a name as read (any name with its skeleton): empty for
  // a name reserved for a player of schema 1, nothing when nobody owns it.
  virtual std::optional<std::string> nameOwner(const std::string& name) = 0;
  virtual std::optional<Entry> entry(int64_t id) = 0;
  // Visible plays, higher score first, the earlier receipt first on a tie;
  // from place offset + 1, at most `limit`.
  virtual std::vector<Entry> ranking(int64_t limit, int64_t offset) = 0;
  // Each player's best visible play (ties: the earlier receipt), in ranking order.
  virtual std::vector<Entry> bestPerPlayer() = 0;
  // One player's best visible play.
  virtual std::optional<Entry> bestOf(const std::string& name) = 0;
  // One player's visible plays, best first, at most kPlayerPlays.
  virtual std::vector<Entry> playerPlays(const std::string& name) = 0;
  // A visible play's file.
  virtual std::optional<std::vector<uint8_t>> replayFile(int64_t id) = 0;
  // Stored plays (hidden ones too) sharing the most of these copy marks,
  // most first, at most `limit`.
  virtual std::vector<CopyCandidate> copyCandidates(std::span<const int64_t> marks, int limit) = 0;
  virtual int64_t count() = 0;  // visible plays
  // Grows with every change any board process makes (plays, hiding, names).
  virtual int64_t changeMark() = 0;
  // Changes after `seq`, oldest first, at most `limit`; `oldest` is set to
  // the oldest change still kept (older ones are forgotten).
  virtual std::vector<Change> changesSince(int64_t seq, int64_t limit, int64_t& oldest) = 0;
  // The newest change's seq (0: none kept).
  virtual int64_t latestChange() = 0;
  // The secret the copy marks are made with (hex), made with the schema.
  virtual std::string copySecret() = 0;
  // Writes and undoes one row: throws when the database cannot be written.
  virtual void probeWrite() = 0;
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

inline constexpr int64_t kPlayerPlays = 100;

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
// bytes; 2: by the play itself, with owners of names and hidden plays; 3:
// keyed by what the rules read, names owned as read, copy marks, a log of
// changes.
inline constexpr int kSchemaVersion = 3;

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

// A stored play as schema 3 keys it: its play key (none for a file that no
// longer reads) and copy marks under `secret`.
struct RekeyedPlay {
  std::optional<std::string> playKey;
  std::vector<int64_t> copyMarks;
};
RekeyedPlay rekeyedPlay(std::span<const uint8_t> file, const std::string& secret);

// A fresh copy secret (hex).
std::string newCopySecret();

// How long a board starting on a database another board is migrating
// waits for it before giving up.
inline constexpr int kMigrationWaitSeconds = 1800;

// "YYYY-MM-DDTHH:MM:SSZ" for now.
std::string utcNow();

}  // namespace board
