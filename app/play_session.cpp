// A play stepped frame by frame on the active Play, without drawing.
#include "app/play_session.h"

#include "app/frame_loop.h"
#include "app/program_state.h"
#include "game/play_state.h"
#include "game/sound_cues.h"
#include "input/buttons.h"
#include "objects/draw_list.h"
#include "scenes/play.h"
#include "scenes/scene_state.h"

namespace {

void stepOnce() {
  clearSoundCues();
  runFrameLogic();
  emptyDrawList();  // filled by the update for a picture nobody draws
  gameState().sessionFrames += 1;
}

}  // namespace

void beginPlay(uint8_t heldBefore) {
  resetPlay(activePlay());
  enterPlayAsTitleLeavesIt();
  startRecording(heldBefore);
  primePlayInput(heldBefore);
}

void stepPlay(uint8_t input) {
  feedPlayInput(input);
  stepOnce();
}

void stepPlayFromDevices() {
  stopFeedingPlayInput();
  stepOnce();
}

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
