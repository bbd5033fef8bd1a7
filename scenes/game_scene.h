// The game scene: setting up a play, then its timeline of bullet waves.
#pragma once

#include <cstdint>

enum class PlayPhase : int32_t {
  kEnter = 0,
  kSetUp = 1,
  kFadeIn = 2,
  kWave1 = 10,
  kWave2 = 11,
  kWave3 = 12,
  kWave4 = 13,
  kWave5 = 14,  // kWave1 + the wave's place in the wave table (game/waves.h)
};

// The generator's seed at start-up, and again where the title's start entry
// leaves a play: the draws before the play's own seeding count from it.
inline constexpr int32_t kStartSeed = 777777;

// A play's state as the title's start entry leaves it, in the game scene:
// no objects, counters and time reset, the play generator seeded. The one
// start that recorded plays, their re-runs and watched replays share.
void resetPlayState();

void gameSceneStep();
// Run after the objects' update: when the player has raised playOver, clears
// every object and goes back to the title, before the frame is drawn (the
// program enters the score, told by the frame's events).
void endPlayIfOver();
// The end of each frame's logic: the fade level is kept within 0 ... 255
// (above 254 it is 255, except while paused), as the picture shows it.
void settleFadeLevel();
