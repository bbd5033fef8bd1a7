// Every heading a launch can make, 47,185,924 of them: the game's sine and
// cosine must give exactly the bits the plays so far were made with, by the
// SHA-256 of them all (sin then cos, binary64 little-endian, offset by
// offset, k by k), worked out once from glibc 2.36 on x86-64 with FMA.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "objects/trig.h"

namespace {

constexpr char kPlaysDigest[] = "5b4c69d532712d833bb66d93a06a5c68f825ef8833b4002f8b658fa5454f8d9a";
constexpr int32_t kPerOffset = trig_exceptions::kMaxK + 1;
constexpr int32_t kChunk = 1 << 16;

// Little-endian bytes of a double, whatever the machine's order.
void putDouble(uint8_t* at, double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  for (int i = 0; i < 8; ++i) at[i] = uint8_t(b >> (8 * i));
}

TEST(HeadingDomain, EveryHeadingGivesThePlaysBits) {
  ASSERT_GE(sodium_init(), 0);
  crypto_hash_sha256_state sha;
  crypto_hash_sha256_init(&sha);
  const int chunksPerOffset = (kPerOffset + kChunk - 1) / kChunk;
  const int chunks = 4 * chunksPerOffset;
  const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
  // Each round works out `threads` chunks side by side; the hash takes them in order.
  std::vector<std::vector<uint8_t>> buffers(size_t(threads),
                                            std::vector<uint8_t>(size_t(kChunk) * 16));
  std::vector<size_t> sizes(static_cast<size_t>(threads));
  for (int first = 0; first < chunks; first += threads) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads && first + t < chunks; ++t) {
      workers.emplace_back([&, t] {
        const int chunk = first + t, offset = chunk / chunksPerOffset;
        const int32_t k0 = (chunk % chunksPerOffset) * kChunk;
        const int32_t k1 = std::min(kPerOffset, k0 + kChunk);
        uint8_t* out = buffers[size_t(t)].data();
        for (int32_t k = k0; k < k1; ++k, out += 16) {
          const SinCos v = headingSinCos(trig_exceptions::headingRadians(offset, k));
          putDouble(out, v.sin);
          putDouble(out + 8, v.cos);
        }
        sizes[size_t(t)] = size_t(k1 - k0) * 16;
      });
    }
    for (size_t t = 0; t < workers.size(); ++t) {
      workers[t].join();
      crypto_hash_sha256_update(&sha, buffers[t].data(), sizes[t]);
    }
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&sha, digest);
  std::string hex;
  for (const unsigned char d : digest) {
    static const char kDigits[] = "0123456789abcdef";
    hex += kDigits[d >> 4];
    hex += kDigits[d & 15];
  }
  EXPECT_EQ(hex, kPlaysDigest);
}

}  // namespace
