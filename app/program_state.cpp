// Puts every global back to its start-up state, and the state a play starts from.
#include "app/program_state.h"

#include "app/comforts.h"
#include "app/frame_loop.h"
#include "app/ghost.h"
#include "app/name_prompt.h"
#include "app/pause_menu.h"
#include "app/replay_watch.h"
#include "app/settings_screen.h"
#include "files/game_config.h"
#include "files/options_file.h"
#include "game/assets.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "game/sound_cues.h"
#include "input/buttons.h"
#include "net/board_client.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "objects/text_objects.h"
#include "platform/common/fresh.h"
#include "platform/platform.h"
#include "scenes/front_scenes.h"
#include "scenes/game_scene.h"
#include "scenes/play.h"
#include "scenes/scene_state.h"

// Each module's reset, for every global of the game's: the reset test
// (tests/structure/program_reset_test.cpp) scribbles over all of them and
// finds any one this leaves as it was.
void resetProgramState() {
  resetFrameLoop();
  uiFont = plat::kInvalidHandle;
  makeFresh(gameConfig);
  // Everything the play's outcome depends on is in the one Play value.
  resetPlay(programPlay());
  resetRanking();
  forgetReplayIndex();
  forgetAssetHandles();
  resetWatch();
  resetGhost();
  forgetBoardPage();
  net::resetBoardClient();
  makeFresh(gameOptions);
  resetComforts();
  resetPauseMenu();
  settings_screen::reset();
  name_prompt::reset();
}

void enterPlayAsTitleLeavesIt() {
  resetInput();
  resetPlayState();
  // The rest of the title's frame: the dispatcher restarts the counters of
  // the new scene, so the game's first step sees phase 0 and counts of 1.
  sceneState().ScenePhase = 0;
  sceneState().SceneFrames = 1;
  sceneState().PhaseFrames = 1;
  startRecording(0);  // nothing is held: the input was just reset
}
