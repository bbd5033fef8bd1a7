// The game's random generator (MT19937) and its draws.
#include "objects/random.h"

#include <array>

#include "objects/object_state.h"

namespace {

// Keeps a block of random words in the active play's ObjectState and deals them out one at a time.
// seedRandom fills the block, nextRandom renews it once used up and mixes the bits of the word it
// returns, and randomInt and randomReal each scale one such draw.
constexpr int kN = kRandomStateWords;
constexpr int kM = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfU;
constexpr uint32_t kUpperMask = 0x80000000U;
constexpr uint32_t kLowerMask = 0x7fffffffU;

void seedState(RandomState& r, uint32_t s) {
  std::array<uint32_t, kN>& state = r.state;
  for (int i = 0; i < kN; ++i) {
    state[i] = s & 0xffff0000U;
    s = 69069U * s + 1U;
    state[i] |= (s & 0xffff0000U) >> 16;
    s = 69069U * s + 1U;
  }
  // Marks the block as used up, so the next draw regenerates it before reading a word.
  r.index = kN;
  r.seeded = true;
}

void regenerate(RandomState& r) {
  std::array<uint32_t, kN>& state = r.state;
  constexpr std::array<uint32_t, 2> mag01{0U, kMatrixA};
  int k = 0;
  for (; k < kN - kM; ++k) {
    const uint32_t y = (state[k] & kUpperMask) | (state[k + 1] & kLowerMask);
    state[k] = state[k + kM] ^ (y >> 1) ^ mag01[y & 1U];
  }
  for (; k < kN - 1; ++k) {
    const uint32_t y = (state[k] & kUpperMask) | (state[k + 1] & kLowerMask);
    // kM - kN is negative: the words mixed in here are ones this pass has already renewed,
    // starting with state[0].
    state[k] = state[k + (kM - kN)] ^ (y >> 1) ^ mag01[y & 1U];
  }
  const uint32_t y = (state[kN - 1] & kUpperMask) | (state[0] & kLowerMask);
  state[kN - 1] = state[kM - 1] ^ (y >> 1) ^ mag01[y & 1U];
  r.index = 0;
}

}  // namespace

void seedRandom(int32_t seed) {
  RandomState& r = objectState().random;
  seedState(r, uint32_t(seed));
  r.drawCount = 0;
}

uint32_t nextRandom() {
  RandomState& r = objectState().random;
  if (!r.seeded) seedState(r, 4357U);
  if (r.index >= kN) regenerate(r);
  uint32_t y = r.state[size_t(r.index++)];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680U;
  y ^= (y << 15) & 0xefc60000U;
  y ^= y >> 18;
  ++r.drawCount;
  return y;
}

int32_t randomInt(int32_t n) {
  const uint64_t u = nextRandom();
  // For n of 0 or more the high half of the product lies in 0 to n inclusive: n = 9 and u =
  // 0x80000000 give 5.
  return int32_t((u * uint64_t(int64_t(n) + 1)) >> 32);
}

double randomReal(double m) {
  const int32_t n = int32_t(m * 65536.0);
  return randomInt(n) / 65535.0;
}

int64_t randomDrawCount() { return objectState().random.drawCount; }
