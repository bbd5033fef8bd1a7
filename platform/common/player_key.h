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

// Reads the key at `path`, or makes one there when there is none (written
// whole under a temporary name with mode 0600 and linked into place, so two
// programs starting at once end up with the same key). False with nothing
// changed when the file is unreadable or not a key.
bool loadOrCreatePlayerKey(const char* path, PlayerKey& out);

// The signature an upload carries: over a fixed prefix and the SHA-256 of
// the uploaded file, which holds the play and the name. Lower-case hex.
void signUpload(const PlayerKey& key, std::span<const uint8_t> file,
                std::array<char, kSignatureHex + 1>& hexOut);

// The message an upload's signature covers (prefix and SHA-256 of the file).
std::array<uint8_t, 48> uploadMessage(std::span<const uint8_t> file);

}  // namespace plat
