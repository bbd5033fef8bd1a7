// When the rules read the player's steering: the frames of a play, pauses
// left out, during which the player is in its control step. The game's own
// code is run once to find them, so the board never keeps a second copy of
// the play's timing.
#pragma once

#include <cstdint>

namespace board {

struct PlayTimeline {
  // Unpaused frames, counted from 0, from which the player steers, and how many.
  uint32_t steerFrom = 0;
  uint32_t steerFrames = 0;
  bool steers(uint32_t unpausedFrame) const {
    return unpausedFrame >= steerFrom && unpausedFrame - steerFrom < steerFrames;
  }
};

// Runs one play with nothing held, on a Play of its own, the first time it
// is asked (a fraction of a second); the same answer after.
const PlayTimeline& playTimeline();

}  // namespace board
