// One play run frame by frame without a window: what the simulator, the
// replay verifier, the replay watcher, the tests and the benches use. A
// session works on the thread's active Play (scenes/play.h), so several
// plays can be stepped in turn, copied and compared; the program's own state
// (assets, settings, the ranking in memory) is used as it is.
#pragma once

#include <cstdint>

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
// One frame of the play with this input (play input bits): the frame's logic
// in its one order (runFrameLogic), nothing drawn and no sound played.
void stepPlay(uint8_t input);
// The same, with the input read from the devices as they are (the headless
// keyboard a script holds), through the player's button assignment.
void stepPlayFromDevices();
bool playEnded();
PlayResult playResult();
