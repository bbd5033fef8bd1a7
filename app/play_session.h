// One play run frame by frame without a window: what the simulator, the
// replay verifier, the solver, the tests and the benches use. A session
// works on the thread's active Play (scenes/play.h), so several plays can be
// stepped in turn or on threads of their own, copied and compared. Each frame
// is the frame's step (scenes/frame_step.h), which touches nothing but the
// play: what the program would do about a frame (enter the score, keep the
// replay) is left to the caller, told by the frame's events.
#pragma once

#include <cstdint>

#include "scenes/frame_step.h"

struct PlayResult {
  bool ended = false;   // the play left the game scene
  bool paused = false;  // at the last frame run
  int64_t frames = 0;   // frames run since beginPlay
  int32_t score = 0;
  int32_t hitCount = 0;
  int32_t launched = 0;  // bullets launched by the waves
  bool operator==(const PlayResult&) const = default;
};

// Starts a fresh play on the active Play as the title's start entry leaves
// it, with `heldBefore` (play input bits, playInputBits) held on the title's
// last frame, recording from its first frame. The next stepPlay is the game
// scene's first step.
void beginPlay(uint8_t heldBefore);
// One frame of the play with this input (play input bits): the frame's step,
// nothing drawn, no sound played, nothing entered or kept.
FrameEvents stepPlay(uint8_t input);
// The same with the raw buttons too (which only the menus read).
FrameEvents stepPlay(const FrameInput& input);
bool playEnded();
PlayResult playResult();
