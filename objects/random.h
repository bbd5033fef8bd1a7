// The one random generator of the game: MT19937 with its original 1998
// seeding. Every random draw comes from here, in a fixed order, so a play
// follows exactly from its input.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kRandomStateWords = 624;

// The generator's whole state, part of the play (objects/object_state.h).
struct RandomState {
  std::array<uint32_t, kRandomStateWords> state{};
  int32_t index = 0;
  bool seeded = false;  // not yet: seeds itself with 4357 on first use
  int64_t drawCount = 0;
};

void seedRandom(int32_t seed);
// The next tempered 32-bit output.
uint32_t nextRandom();
// Uniform integer 0 ... n (n >= 0); one output.
int32_t randomInt(int32_t n);
// 0 ... about m in steps of 1/65535; one output.
double randomReal(double m);
// Outputs drawn since the last seeding.
int64_t randomDrawCount();
