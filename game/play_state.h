// The state of the play in progress.
#pragma once

#include <cstdint>

extern int32_t hitCount;     // bullets caught
extern int32_t timeLeft;     // frames of play left
extern int32_t score;        // equals hitCount; copied by the HUD digits, saved at the end
extern int32_t secondsLeft;  // timeLeft / 60, for the display

inline constexpr int32_t kPlayFrames = 3600;
