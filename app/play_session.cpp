// A play stepped frame by frame on the active Play, without drawing.
#include "app/play_session.h"

#include "app/program_state.h"
#include "game/play_state.h"
#include "input/buttons.h"
#include "scenes/play.h"
#include "scenes/scene_state.h"

// Runs a play without drawing, on the active Play. beginPlay comes first, then one stepPlay a
// frame; playResult only reads the state and can be called between steps.
void beginPlay(uint8_t heldBefore) {
  resetPlay(activePlay());
  enterPlayAsTitleLeavesIt();
  // enterPlayAsTitleLeavesIt resets the input and starts a recording with nothing held, so the
  // held bits must be given after it.
  startRecording(heldBefore);
  primePlayInput(heldBefore);
}

FrameEvents stepPlay(const FrameInput& input) {
  const FrameEvents events = stepFrame(activePlay(), input);
  // Counts each step, paused ones included.
  gameState().sessionFrames += 1;
  return events;
}

FrameEvents stepPlay(uint8_t input) { return stepPlay(FrameInput{input, 0}); }

bool playEnded() { return sceneState().SceneId != SceneCode::kGame; }

PlayResult playResult() {
  PlayResult r;
  r.ended = playEnded();
  r.paused = gameState().paused != 0;
  r.frames = gameState().sessionFrames;
  r.score = gameState().score;
  r.hitCount = gameState().hitCount;
  r.launched = sceneState().bulletsLaunched;
  return r;
}
