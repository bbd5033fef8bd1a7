// The game scene: setting up a play, then its timeline of bullet waves.
#pragma once

#include <cstdint>

enum StagePhase : int32_t {
  kStageEnter = 0,
  kStageSetUp = 1,
  kStageFadeIn = 2,
  kStageWave1 = 10,
  kStageWave2 = 11,
  kStageWave3 = 12,
  kStageWave4 = 13,
  kStageWave5 = 14,
};

// Bullets launched since the play began (for tools and tests).
extern int32_t bulletsLaunched;

void gameSceneStep();
// Run after the objects' update: when the player has raised playOver, enters
// the score, clears every object and goes back to the title, all before the
// frame is drawn.
int endPlayIfOver();
