// The player key file: "neroka-player-key 1" and the 32-byte Ed25519 seed in
// hex, on two lines. Made with libsodium.
#include "platform/common/player_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plat {
namespace {

// Keeps an Ed25519 key pair in a small private file and signs uploads with it. The load functions
// start libsodium and call readKey, which opens the path, has checkOpened judge the descriptor and
// gives the bytes to keyFromText to rebuild the pair from the stored seed. createKey goes the
// other way and ends by reading back what stands at the path, so a key reaches the caller by one
// route whether found or made. signUpload needs a key loaded that way first.
constexpr char kHeader[] = "neroka-player-key 1\n";
constexpr size_t kSeedBytes = crypto_sign_SEEDBYTES;
// sizeof counts the terminator, hence the - 1: 20 header bytes, 64 hex digits and a line break
// make 85.
constexpr size_t kFileBytes = sizeof kHeader - 1 + 2 * kSeedBytes + 1;
constexpr char kUploadPrefix[16] = {'N', 'E', 'R', 'O', 'K', 'A', '-', 'U',
                                    'P', 'L', 'O', 'A', 'D', '-', '1', '\n'};

// Adds a terminator after the digits, so out needs 2 * size + 1 chars: 65 for a public key, 129
// for a signature.
void toHex(std::span<const uint8_t> bytes, char* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
  out[2 * bytes.size()] = '\0';
}

bool fromSeed(const uint8_t* seed, PlayerKey& out) {
  if (crypto_sign_seed_keypair(out.publicKey.data(), out.secret.data(), seed) != 0) return false;
  toHex(out.publicKey, out.publicHex.data());
  return true;
}

void say(KeyProblem* problem, const char* what, const char* detail = nullptr) {
  if (problem == nullptr) return;
  std::snprintf(problem->data(), problem->size(), detail ? "%s (%s)" : "%s", what, detail);
}

// kMissing is kept apart from kUnusable because loadOrCreatePlayerKey may make a key for the first
// and must leave the second alone.
enum class Read { kKey, kMissing, kUnusable };

bool keyFromText(const char* text, size_t got, PlayerKey& out) {
  if (got != kFileBytes || std::memcmp(text, kHeader, sizeof kHeader - 1) != 0 ||
      text[kFileBytes - 1] != '\n') {
    return false;
  }
  uint8_t seed[kSeedBytes];
  size_t seedLength = 0;
  const char* hex = text + sizeof kHeader - 1;
  // With no ignore list and no end pointer, sodium_hex2bin fails at a character that is not a hex
  // digit, so all 64 must be digits.
  if (sodium_hex2bin(seed, sizeof seed, hex, 2 * kSeedBytes, nullptr, &seedLength, nullptr) != 0 ||
      seedLength != kSeedBytes) {
    return false;
  }
  const bool ok = fromSeed(seed, out);
  sodium_memzero(seed, sizeof seed);
  return ok;
}

// The file as it is there: a plain file of a key's size at most, private.
Read checkOpened(int fd, KeyProblem* problem) {
  struct stat st {};
  // Asking the descriptor, not the path, means the file judged here is the one readKey goes on to
  // read, even if the name moves meanwhile.
  if (::fstat(fd, &st) != 0) {
    say(problem, "cannot be read", std::strerror(errno));
    return Read::kUnusable;
  }
  if (!S_ISREG(st.st_mode)) {
    say(problem, S_ISDIR(st.st_mode) ? "is a folder, not a key"
                                     : "is not a plain file (a FIFO or a device)");
    return Read::kUnusable;
  }
  if (st.st_size == 0) {
    say(problem, "is empty");
    return Read::kUnusable;
  }
  if (st.st_size > off_t(kFileBytes)) {
    say(problem, "is larger than a key");
    return Read::kUnusable;
  }
  // Anyone who can read the secret can sign as the player.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
    say(problem, "is readable by others and cannot be made private", std::strerror(errno));
    return Read::kUnusable;
  }
  return Read::kKey;
}

Read readKey(const char* path, PlayerKey& out, KeyProblem* problem) {
  // O_NONBLOCK makes opening a FIFO return at once, so that checkOpened can refuse it; O_NOFOLLOW
  // turns a link as the last part of the path into ELOOP.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Read::kMissing;
    say(problem, errno == ELOOP ? "is a link, not a key" : "cannot be read",
        errno == ELOOP ? nullptr : std::strerror(errno));
    return Read::kUnusable;
  }
  if (checkOpened(fd, problem) != Read::kKey) {
    ::close(fd);
    return Read::kUnusable;
  }
  // One byte more than a key, so a file that grew after checkOpened gives got = 86 and fails the
  // length test instead of passing as 85.
  char text[kFileBytes + 1];
  size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, text + got, sizeof text - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
    if (got == sizeof text) break;
  }
  ::close(fd);
  const bool ok = keyFromText(text, got, out);
  sodium_memzero(text, sizeof text);
  if (!ok) say(problem, "is cut short or not a player key");
  return ok ? Read::kKey : Read::kUnusable;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Writes a new key under a temporary name and links it in at `path`.
bool createKey(const char* path, PlayerKey& out, KeyProblem* problem) {
  uint8_t seed[kSeedBytes];
  randombytes_buf(seed, sizeof seed);
  char text[kFileBytes + 1];
  std::memcpy(text, kHeader, sizeof kHeader - 1);
  toHex(seed, text + sizeof kHeader - 1);
  text[kFileBytes - 1] = '\n';
  sodium_memzero(seed, sizeof seed);

  char tmp[4200];
  // snprintf returns the length it wanted, so 4200 or more means the name was cut and must not be
  // opened.
  if (std::snprintf(tmp, sizeof tmp, "%s.%ld.tmp", path, long(::getpid())) >= int(sizeof tmp)) {
    say(problem, "has too long a name");
    return false;
  }
  const int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    say(problem, "cannot be made", std::strerror(errno));
    return false;
  }
  // The mode given to open applies just to a file it creates, so fchmod also covers one left over
  // under this name. fsync comes before link, so the key does not appear at path until its bytes
  // are flushed.
  const bool written =
      ::fchmod(fd, 0600) == 0 && writeAll(fd, text, kFileBytes) && ::fsync(fd) == 0;
  sodium_memzero(text, sizeof text);
  ::close(fd);
  // link() never replaces: a key another program made meanwhile wins, and
  // both then use it.
  if (written && ::link(tmp, path) != 0 && errno != EEXIST) {
    say(problem, "cannot be made", std::strerror(errno));
    ::unlink(tmp);
    return false;
  }
  ::unlink(tmp);
  if (!written) say(problem, "cannot be written");
  // Reads back from path instead of using the seed made here, since after EEXIST the key there is
  // another program's.
  return written && readKey(path, out, problem) == Read::kKey;
}

}  // namespace

bool loadOrCreatePlayerKey(const char* path, PlayerKey& out, KeyProblem* problem) {
  if (problem != nullptr) (*problem)[0] = '\0';
  // sodium_init gives 1 when it has already run, so a negative result alone means failure.
  if (sodium_init() < 0) {
    say(problem, "cannot be read (libsodium cannot start)");
    return false;
  }
  switch (readKey(path, out, problem)) {
    case Read::kKey: return true;
    case Read::kUnusable: return false;  // there, but not a key: never replaced
    case Read::kMissing: break;
  }
  return createKey(path, out, problem);
}

bool readPlayerKey(const char* path, PlayerKey& out, KeyProblem* problem) {
  if (problem != nullptr) (*problem)[0] = '\0';
  if (sodium_init() < 0) {
    say(problem, "cannot be read (libsodium cannot start)");
    return false;
  }
  return readKey(path, out, problem) == Read::kKey;
}

bool makeNewPlayerKey(const char* path, PlayerKey& out, KeyProblem* problem) {
  if (problem != nullptr) (*problem)[0] = '\0';
  if (sodium_init() < 0) {
    say(problem, "cannot be made (libsodium cannot start)");
    return false;
  }
  // rename replaces an earlier file at the .old name, so making a second new key drops the one
  // kept by the first.
  char old[4200];
  if (std::snprintf(old, sizeof old, "%s.old", path) >= int(sizeof old)) {
    say(problem, "has too long a name");
    return false;
  }
  // Whatever is there (a link, a folder, a broken key) moves aside by name.
  if (::rename(path, old) != 0 && errno != ENOENT) {
    say(problem, "cannot be moved aside", std::strerror(errno));
    return false;
  }
  return createKey(path, out, problem);
}

std::array<uint8_t, 48> uploadMessage(std::span<const uint8_t> file) {
  std::array<uint8_t, 48> message{};
  std::memcpy(message.data(), kUploadPrefix, sizeof kUploadPrefix);
  // Bytes 0 to 15 are the prefix and 16 to 47 the hash, so the message is 48 bytes whatever the
  // file's size.
  crypto_hash_sha256(message.data() + sizeof kUploadPrefix, file.data(), file.size());
  return message;
}

void signUpload(const PlayerKey& key, std::span<const uint8_t> file,
                std::array<char, kSignatureHex + 1>& hexOut) {
  const std::array<uint8_t, 48> message = uploadMessage(file);
  uint8_t signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, message.data(), message.size(), key.secret.data());
  toHex(signature, hexOut.data());
}

}  // namespace plat
