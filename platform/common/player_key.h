// The player's key: an Ed25519 key pair made on first use, its secret in a
// file of the player's own (mode 0600), never sent and never logged. A name
// on a board belongs to the key that first used it there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace plat {

inline constexpr size_t kPublicKeyHex = 64;   // 32 bytes
inline constexpr size_t kSignatureHex = 128;  // 64 bytes

struct PlayerKey {
  std::array<uint8_t, 64> secret{};  // libsodium's form: seed, then the public key
  std::array<uint8_t, 32> publicKey{};
  std::array<char, kPublicKeyHex + 1> publicHex{};
};

// Why a key file cannot be used: a line for the player ("is a link"), empty
// when it can.
using KeyProblem = std::array<char, 160>;

// Reads the key at `path`, or makes one there when there is none (written
// whole under a temporary name with mode 0600 and linked into place, so two
// programs starting at once end up with the same key). The file is opened
// as the game opens every file: never through a link, never waiting on a
// FIFO, at most a key's size read. A key readable by others is made 0600
// again. False with nothing changed when the file is there but cannot be
// used, `problem` saying why.
bool loadOrCreatePlayerKey(const char* path, PlayerKey& out, KeyProblem* problem = nullptr);

// The key at `path` as loadOrCreatePlayerKey reads it, never making one:
// false with `problem` empty when there is none yet.
bool readPlayerKey(const char* path, PlayerKey& out, KeyProblem* problem = nullptr);

// A fresh key at `path` in place of whatever is there, which is kept as
// `path`.old (neroka-settings --new-key). False, `problem` saying why, when
// it cannot be made.
bool makeNewPlayerKey(const char* path, PlayerKey& out, KeyProblem* problem = nullptr);

// The signature an upload carries: over a fixed prefix and the SHA-256 of
// the uploaded file, which holds the play and the name. Lower-case hex.
void signUpload(const PlayerKey& key, std::span<const uint8_t> file,
                std::array<char, kSignatureHex + 1>& hexOut);

// The message an upload's signature covers (prefix and SHA-256 of the file).
std::array<uint8_t, 48> uploadMessage(std::span<const uint8_t> file);

}  // namespace plat
