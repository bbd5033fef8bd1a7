// Puts every global back to its start-up state, and the state a play starts from.
#include "app/program_state.h"

#include "app/comforts.h"
#include "app/frame_loop.h"
#include "files/game_config.h"
#include "files/options_file.h"
#include "files/ranking_file.h"
#include "files/replay_store.h"
#include "game/assets.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/sound_cues.h"
#include "input/buttons.h"
#include "objects/draw_list.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "objects/text_objects.h"
#include "platform/platform.h"
#include "scenes/game_scene.h"
#include "scenes/replay_watch.h"
#include "scenes/scene_state.h"

void resetProgramState() {
  frameCount = lastFrameTime = frameTimeSum = 0;
  measuredFps = 0.0;
  resetFramePacing();
  escapeDown = quitRequested = 0;
  uiFont = plat::kInvalidHandle;
  gameConfig = GameConfig{};
  clearSoundCues();
  resetInput();

  PlayerSlot = GameObject{};
  BulletPool.fill(GameObject{});
  EffectPool.fill(GameObject{});
  TextPool.fill(TextObject{});
  emptyDrawList();
  FadeLevel = 0.0;
  nowLoadingVisible = 0;

  SceneId = SceneCode::kLogo;
  ScenePhase = SceneFrames = PhaseFrames = 0;
  paused = 0;
  playOver = 0;
  logoSlot = cursorSlot = 0;
  hitCount = timeLeft = score = secondsLeft = 0;
  bulletsLaunched = 0;
  rankEntries.fill(RankEntry{});
  rankMagic = 0;
  forgetAssetHandles();
  resetRecorder();
  resetWatch();
  setPlayerName("player1");
  for (auto& r : rankReplays) r.fill('\0');
  rankDates.fill(0);
  gameOptions = GameOptions{};
  resetComforts();
}

void enterPlayAsTitleLeavesIt() {
  resetInput();
  emptyDrawList();
  resetPlayState();
  // The rest of the title's frame: the dispatcher restarts the counters of
  // the new scene, so the game's first step sees phase 0 and counts of 1.
  ScenePhase = 0;
  SceneFrames = 1;
  PhaseFrames = 1;
  startRecording(0);  // nothing is held: the input was just reset
}
