// Copy marks with SipHash (libsodium's crypto_shorthash) under the board's
// secret: one hash picks the frames of each band, another marks their steering.
#include "board/copy_sketch.h"

#include <sodium.h>

#include <array>
#include <cstring>

namespace board {
namespace {

using Secret = std::array<uint8_t, crypto_shorthash_KEYBYTES>;

Secret secretOf(const std::string& hex) {
  Secret key{};
  size_t length = 0;
  sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, nullptr);
  return key;
}

uint64_t keyedHash(const Secret& key, std::span<const uint8_t> bytes) {
  uint8_t out[crypto_shorthash_BYTES];
  crypto_shorthash(out, bytes.data(), bytes.size(), key.data());
  uint64_t v = 0;
  std::memcpy(&v, out, sizeof v);
  return v;
}

}  // namespace

std::vector<int64_t> copyMarks(std::span<const uint8_t> steering, const std::string& secretHex) {
  std::vector<int64_t> marks;
  if (steering.empty()) return marks;
  const Secret key = secretOf(secretHex);
  for (int band = 0; band < kCopyBands; ++band) {
    // 'm', the band, then the steering of each of its frames.
    std::array<uint8_t, 2 + kCopyBandFrames> picked{'m', uint8_t(band)};
    bool steers = false;
    for (int j = 0; j < kCopyBandFrames; ++j) {
      const std::array<uint8_t, 3> where{'f', uint8_t(band), uint8_t(j)};
      const uint64_t frame = keyedHash(key, where) % steering.size();
      picked[size_t(2 + j)] = steering[frame];
      steers = steers || steering[frame] != 0;
    }
    if (steers) marks.push_back(int64_t(keyedHash(key, picked)));
  }
  return marks;
}

bool steersAlike(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const size_t n = std::min(a.size(), b.size());
  int64_t either = 0, same = 0;
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == 0 && b[i] == 0) continue;
    ++either;
    if (a[i] == b[i]) ++same;
  }
  for (size_t i = n; i < a.size(); ++i) either += a[i] != 0;
  for (size_t i = n; i < b.size(); ++i) either += b[i] != 0;
  return 2 * same > either;
}

}  // namespace board
