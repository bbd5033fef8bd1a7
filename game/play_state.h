// The state of the play in progress.
#pragma once

#include <cstdint>

extern int32_t hitCount;     // bullets caught
extern int32_t timeLeft;     // frames of play left
extern int32_t score;        // equals hitCount; counted at each catch, saved at the end
extern int32_t secondsLeft;  // timeLeft / 60, for the display
extern uint8_t paused;       // objects hold still; only ever set in the game scene
// Raised by the player when the play is over. The object update stops at
// once and the game scene ends the play before the frame is drawn.
extern uint8_t playOver;

inline constexpr int32_t kPlayFrames = 3600;
