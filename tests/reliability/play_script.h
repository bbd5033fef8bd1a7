// Seeded random input scripts (the headless runner's format) that go through
// the title into whole plays and back, with pauses along the way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

// For each play: presses of button 1 on every other frame until the title
// has started the play; random steering, buttons 1 and 2 and pauses for
// 3000 unpaused frames; then nothing until well after the play is over, so
// no stray direction moves the title's cursor off "start".
// idleStarts, when given, receives the first frame of each play's idle end.
std::string playScript(uint32_t seed, int plays, std::vector<int64_t>* idleStarts = nullptr);

// Frames each play of playScript holds nothing at its end; a pad may come and
// go in there without changing the input.
inline constexpr int kIdleFramesAfterPlay = 2000;

}  // namespace reliability
