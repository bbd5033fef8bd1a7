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
// The player's slot as a fresh play has it. Every play starts so: its
// digests take the slot's place before the spirit appears, and a play that
// followed another in the same run must read there what its re-run reads,
// not where the last play's spirit was left.
void freshPlayerSlot();

// The pause menu's choices (app/pause_menu.h), made by the program on its
// own play after the frame's step, never by a replay: the play in progress
// is given up, its recording stopped, so it makes no ranking entry, no
// replay and no upload. restartPlay starts a new play at once, exactly as
// the title's start entry starts one (the next frame is its first, its
// replay verifies like any other); leavePlayForTitle brings the title back
// on the next frame.
void restartPlay();
void leavePlayForTitle();

void gameSceneStep();
// Run after the objects' update: when the player has raised playOver, clears
// every object and goes back to the title, before the frame is drawn (the
// program enters the score, told by the frame's events).
void endPlayIfOver();
// The end of each frame's logic: the fade level is kept within 0 ... 255
// (above 254 it is 255, except while paused), as the picture shows it.
void settleFadeLevel();
