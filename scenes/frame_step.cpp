// The frame's rules in their one order.
#include "scenes/frame_step.h"

#include "game/object_update.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/sound_cues.h"
#include "scenes/game_scene.h"

// Runs one frame's rules in a fixed order and gathers what they raised; requests are emptied
// before the scene runs, so asks from an earlier frame are not reported again.
FrameEvents stepFrame(Play& play, const FrameInput& input) {
  PlayScope scope(play);
  clearSoundCues();
  sceneState().requests = SceneRequests{};
  sampleInput(input);
  runScene();
  updatePools();
  FrameEvents events;
  // Read before endPlayIfOver, which sets playOver back to 0.
  events.playOver = gameState().playOver != 0;
  events.score = gameState().score;
  endPlayIfOver();
  events.playRecorded = recordFrameEnd(playInputBits(), sceneState().SceneId == SceneCode::kGame);
  settleFadeLevel();
  events.cues = raisedSoundCues();
  events.asks = sceneState().requests;
  events.quit = sceneState().quitRequested != 0;
  return events;
}
