// The scene dispatcher and its frame counters.
#include "game/play_state.h"
#include "input/buttons.h"
#include "scenes/front_scenes.h"
#include "scenes/game_scene.h"
#include "scenes/scene_state.h"

SceneCode SceneId;
int32_t ScenePhase, SceneFrames, PhaseFrames;
uint8_t quitRequested;
int32_t logoSlot, cursorSlot;

void setScene(SceneCode scene) {
  SceneId = scene;
  SceneFrames = 0;
}

void setPhase(int32_t phase) {
  ScenePhase = phase;
  PhaseFrames = 0;
}

namespace {
constexpr int kPauseButton = 4;  // logical
}

int runScene() {
  if (SceneId >= SceneCode::kGame && pressLogical[kPauseButton - 1] == kButtonPressed) {
    paused = !paused;
  }
  if (paused) return 0;

  switch (SceneId) {
    case SceneCode::kLogo: logoSceneStep(); break;
    case SceneCode::kTitle: titleSceneStep(); break;
    case SceneCode::kRanking: rankingSceneStep(); break;
    case SceneCode::kGame: gameSceneStep(); break;
  }
  if (SceneFrames == 0) {
    ScenePhase = 0;
    PhaseFrames = 0;
  }
  SceneFrames += 1;
  PhaseFrames += 1;
  return 0;
}
