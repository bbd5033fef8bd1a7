// The one random generator of the game: MT19937 with its original 1998
// seeding. Every random draw comes from here, in a fixed order, so a play
// follows exactly from its input.
#pragma once

#include <cstdint>

void seedRandom(int32_t seed);
// The next tempered 32-bit output.
uint32_t nextRandom();
// Uniform integer 0 ... n (n >= 0); one output.
int32_t randomInt(int32_t n);
// 0 ... about m in steps of 1/65535; one output.
double randomReal(double m);
// Outputs drawn since the last seeding.
int64_t randomDrawCount();
