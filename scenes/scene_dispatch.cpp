// The scene dispatcher and its frame counters.
#include "game/play_state.h"
#include "input/buttons.h"
#include "scenes/front_scenes.h"
#include "scenes/game_scene.h"
#include "scenes/scene_state.h"

// Moves the play between scenes and phases and runs one scene step per frame. setScene only zeroes
// the scene's counter; after the step, runScene takes that zero as the sign of a change and puts
// the new scene at phase 0, whatever phase the old one set.
void setScene(SceneCode scene) {
  sceneState().SceneId = scene;
  sceneState().SceneFrames = 0;
}

void setPhase(int32_t phase) {
  sceneState().ScenePhase = phase;
  sceneState().PhaseFrames = 0;
}

namespace {
constexpr int kPauseButton = 4;  // logical

// The scenes where the pause button pauses: the play alone.
bool pauseWorksIn(SceneCode scene) {
  switch (scene) {
    case SceneCode::kLogo:
    case SceneCode::kTitle:
    case SceneCode::kRanking: return false;
    case SceneCode::kGame: return true;
  }
  return false;
}
}  // namespace

void runScene() {
  if (pauseWorksIn(sceneState().SceneId) &&
      inputState().pressLogical[kPauseButton - 1] == kButtonPressed) {
    gameState().paused = !gameState().paused;
  }
  // Pausing also holds both counters, so a phase timed by PhaseFrames goes on from the count where
  // it stopped.
  if (gameState().paused) return;

  switch (sceneState().SceneId) {
    case SceneCode::kLogo: logoSceneStep(); break;
    case SceneCode::kTitle: titleSceneStep(); break;
    case SceneCode::kRanking: rankingSceneStep(); break;
    case SceneCode::kGame: gameSceneStep(); break;
  }
  if (sceneState().SceneFrames == 0) {
    sceneState().ScenePhase = 0;
    sceneState().PhaseFrames = 0;
  }
  sceneState().SceneFrames += 1;
  sceneState().PhaseFrames += 1;
}
