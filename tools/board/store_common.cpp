// What both storage backends share: opening by URL, turning a version-1 row
// (keyed by its file's bytes) into a play, and keying a stored play again.
#include <sodium.h>

#include <ctime>
#include <stdexcept>

#include "files/replay_file.h"
#include "tools/board/copy_sketch.h"
#include "tools/board/play_key.h"
#include "tools/board/sha256.h"
#include "tools/board/store.h"

namespace board {

// Moves data between the stored forms of a play and the keys that identify it, and picks a backend
// from a URL prefix. Both ways of keying read the file into a record and pass it through
// canonicalPlay, so equal plays meet at one key. A version-1 file that cannot be read is still
// kept: its bytes stay as they are and its key is "file:" plus their SHA-256. The hash is taken
// after that choice, so it matches the bytes stored.
NewPlay migratedPlay(const LegacyRow& row, std::vector<uint8_t>& canonicalFile) {
  NewPlay p;
  p.name = row.name;
  p.score = row.score;
  p.frames = row.frames;
  p.playedAt = row.playedAt;
  p.receivedAt = row.receivedAt;
  replay::Record record;
  std::string error;
  if (replay::readReplay(row.file, record, error)) {
    CanonicalPlay c = canonicalPlay(record);
    p.playKey = c.playKey;
    canonicalFile = std::move(c.file);
  } else {
    canonicalFile = row.file;
    p.playKey = "file:" + sha256Hex(row.file);
  }
  p.fileHash = sha256Hex(canonicalFile);
  p.file = canonicalFile;
  return p;
}

// A file that cannot be read gives back the result as constructed, with the error text dropped, so
// callers must expect one without a key.
RekeyedPlay rekeyedPlay(std::span<const uint8_t> file, const std::string& secret) {
  RekeyedPlay r;
  replay::Record record;
  std::string error;
  if (!replay::readReplay(file, record, error)) return r;
  CanonicalPlay c = canonicalPlay(record);
  r.playKey = c.playKey;
  r.copyMarks = copyMarks(c.steering, secret);
  return r;
}

std::string newCopySecret() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  uint8_t key[16];
  randombytes_buf(key, sizeof key);
  // Two hex digits for each of the 16 bytes and the closing NUL that sodium_bin2hex writes: 33
  // characters.
  char hex[2 * sizeof key + 1];
  sodium_bin2hex(hex, sizeof hex, key, sizeof key);
  return hex;
}

std::string utcNow() { return replay::formatUtc(int64_t(std::time(nullptr))); }

std::unique_ptr<Store> openStore(const std::string& url) {
  // rfind with position 0 tests only the start of the string; "sqlite:board.db" leaves "board.db"
  // after its 7 characters.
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
