// What both storage backends share: opening by URL, the URL's password
// kept out of sight, turning a version-1 row (keyed by its file's bytes)
// into a play, and keying a stored play again.
#include <sodium.h>

#include <cctype>
#include <ctime>
#include <stdexcept>

#include "board/copy_sketch.h"
#include "board/play_key.h"
#include "board/sha256.h"
#include "board/store.h"
#include "files/replay_file.h"

namespace board {

// The returned play's file is a view into canonicalFile, which the caller must keep alive and
// unchanged for as long as the play is used. Owner key and copy marks stay empty here.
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
    // The prefix keeps this key apart from real play keys, which are plain hex and can't contain a
    // colon.
    p.playKey = "file:" + sha256Hex(row.file);
  }
  p.fileHash = sha256Hex(canonicalFile);
  p.file = canonicalFile;
  return p;
}

// A file that can't be read gives no key and no marks rather than an exception. Marks come from
// the steering frames alone, so pauses don't shift them.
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
  // A repeated call returns 1, which is no failure; only a negative result is.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  uint8_t key[16];
  randombytes_buf(key, sizeof key);
  // Two digits for each of the 16 bytes plus the closing zero, 33 characters in all.
  char hex[2 * sizeof key + 1];
  sodium_bin2hex(hex, sizeof hex, key, sizeof key);
  return hex;
}

std::string utcNow() { return replay::formatUtc(int64_t(std::time(nullptr))); }

namespace {

bool isPostgresUrl(const std::string& url) {
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

}  // namespace

std::unique_ptr<Store> openStore(const std::string& url, const OpenOptions& options) {
  if (url.rfind("sqlite:", 0) == 0) {
    std::string path = url.substr(7);
    if (path.empty()) throw std::runtime_error("sqlite: needs a file name, e.g. sqlite:board.db");
    return openSqliteStore(path, options);
  }
  if (isPostgresUrl(url)) return openPostgresStore(url, options);
  // The message leaves out the URL given, which may hold a password.
  throw std::runtime_error("--db must be sqlite:FILE or postgresql://...");
}

namespace {

// Where the user, password, host and port of a URL end: the first / or ?
// after the scheme.
size_t authorityEnd(const std::string& url, size_t from) {
  size_t end = url.find_first_of("/?", from);
  return end == std::string::npos ? url.size() : end;
}

// The places of the passwords in a PostgreSQL URL (user:PASSWORD@ and
// password=PASSWORD), as (start, length), in order.
std::vector<std::pair<size_t, size_t>> passwordSpans(const std::string& url) {
  std::vector<std::pair<size_t, size_t>> spans;
  if (!isPostgresUrl(url)) return spans;
  const size_t from = url.find("://") + 3;
  const size_t end = authorityEnd(url, from);
  const size_t at = url.rfind('@', end);
  if (at != std::string::npos && at >= from) {
    const size_t colon = url.find(':', from);
    // A colon after the @ belongs to the port, as in u@h:5432, and marks no password.
    if (colon != std::string::npos && colon < at) spans.emplace_back(colon + 1, at - colon - 1);
  }
  const size_t query = url.find('?', from);
  // p stands on the ? or & before each parameter, so the name starts at p + 1 and the value 9
  // characters later. An empty value still yields a span, of length 0.
  for (size_t p = query; p != std::string::npos; p = url.find('&', p + 1)) {
    if (url.compare(p + 1, 9, "password=") == 0) {
      const size_t value = p + 10;
      size_t stop = url.find('&', value);
      if (stop == std::string::npos) stop = url.size();
      spans.emplace_back(value, stop - value);
    }
  }
  return spans;
}

std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text; a % without two hex digits after it is copied as it
    // stands. p%40ss becomes p@ss.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string maskedDbUrl(const std::string& url) {
  std::string out = url;
  auto spans = passwordSpans(url);
  // Goes from the last span to the first, because *** can differ in length from what it replaces
  // and would shift the positions of later spans.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it)
    out.replace(it->first, it->second, "***");
  return out;
}

std::vector<std::string> dbUrlSecrets(const std::string& url) {
  std::vector<std::string> secrets;
  for (const auto& [at, length] : passwordSpans(url)) {
    // An empty string would match everywhere in a text searched for these secrets.
    if (length == 0) continue;
    secrets.push_back(url.substr(at, length));
    // Both forms are listed even when decoding changes nothing, so the result can hold the same
    // string twice.
    secrets.push_back(percentDecoded(secrets.back()));
  }
  return secrets;
}

std::string withDbPassword(const std::string& url, const std::string& password) {
  if (!isPostgresUrl(url))
    throw std::runtime_error("a database password is for a postgresql:// database only");
  // An empty password in the URL counts too, since it also has a span.
  if (!passwordSpans(url).empty())
    throw std::runtime_error(
        "the database URL holds a password already: keep it in the password file alone");
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // Unsigned, so that c >> 4 stays within 0 to 15 as an index for bytes above 127 as well: the
  // byte 0xC3 becomes %C3.
  for (unsigned char c : password) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += char(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  // The encoding turns & and = into %26 and %3D, so the password can't end its own parameter or
  // start another.
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "password=" + encoded;
}

}  // namespace board
