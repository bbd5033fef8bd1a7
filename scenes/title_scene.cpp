// The title scene: loading, music, and the menu of start, ranking and quit.
#include "files/options_file.h"
#include "game/assets.h"
#include "game/effects.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/sound_cues.h"
#include "input/buttons.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/renderer.h"
#include "platform/platform.h"
#include "scenes/front_scenes.h"
#include "scenes/game_scene.h"
#include "scenes/scene_state.h"

namespace {

enum MenuChoice : int32_t { kChoiceStart = 1, kChoiceRanking = 2, kChoiceQuit = 3 };

constexpr int kMusicStartFrame = 30;
constexpr int kMusicPhaseFrames = 32;
// Twenty seconds of the menu without a key or a direction start the demo.
constexpr int kDemoAfterFrames = 20 * 60;

// Reads the input only: the menu's own frames are the same with or without it.
void waitForDemo() {
  int32_t& idle = sceneState().titleIdleFrames;
  idle = rawButtonBits() != 0 ? 0 : idle + 1;
  if (idle < kDemoAfterFrames || !gameOptions.attract) return;
  idle = 0;  // a replay that cannot be watched is tried again after another wait
  // The program starts it after this frame, as the ranking's watching does.
  sceneState().requests.watch = WatchWanted::kDemo;
}

void showMenu() {
  struct Placed {
    int32_t image;
    int x, y;
  };
  const Placed pictures[] = {
      {titleImage, 100, 50},          {menuEntryImages[0], 215, 200},
      {menuEntryImages[1], 215, 235}, {menuEntryImages[2], 215, 270},
      {footerImage, 93, 420},
  };
  for (const Placed& p : pictures) {
    if (GameObject* slot = freeEffectSlot())
      spawnStaticImage(*slot, p.x, p.y, p.image, DrawLayer::kFront);
  }
  sceneState().cursorSlot = findFreeEffect();
  if (sceneState().cursorSlot < kEffectPoolSize)
    spawnMenuCursor(objectState().EffectPool[sceneState().cursorSlot]);
}

void startNewGame() {
  setScene(SceneCode::kGame);
  gameState().hitCount = 0;
  gameState().timeLeft = kPlayFrames;
  gameState().score = 0;
  gameState().secondsLeft = 0;
  clearAllObjects();
  freshPlayerSlot();
  gameState().cueStart = 1;
  startRecording(playInputBits(), true);
}

void actOnMenu() {
  if (inputState().pressRaw[0] != kButtonPressed) return;
  if (sceneState().cursorSlot >= kEffectPoolSize) return;
  // Read before this frame's effect update moves the cursor: the entry
  // highlighted before a simultaneous up or down is the one taken.
  switch (menuSelection(objectState().EffectPool[sceneState().cursorSlot])) {
    case kChoiceStart: startNewGame(); break;
    case kChoiceRanking:
      setScene(SceneCode::kRanking);
      gameState().cueConfirm = 1;
      break;
    case kChoiceQuit:
      sceneState().requests.music = MusicWanted::kRelease;
      sceneState().quitRequested = 1;
      clearAllObjects();
      gameState().cueConfirm = 1;
      break;
    default: break;
  }
}

}  // namespace

void titleSceneStep() {
  switch (currentPhase<TitlePhase>()) {
    case TitlePhase::kEnter:
      objectState().nowLoadingVisible = 1;
      setPhase(TitlePhase::kLoad);
      break;
    case TitlePhase::kLoad:
      clearAllObjects();
      objectState().FadeLevel = 255.0;
      sceneState().requests.sheet = SheetWanted::kTitle;
      sceneState().requests.music = MusicWanted::kLoadTitle;
      setPhase(TitlePhase::kMusic);
      break;
    case TitlePhase::kMusic:
      if (sceneState().PhaseFrames == kMusicStartFrame)
        sceneState().requests.music = MusicWanted::kPlayTitle;
      if (sceneState().PhaseFrames > kMusicPhaseFrames) setPhase(TitlePhase::kShowMenu);
      break;
    case TitlePhase::kShowMenu:
      objectState().nowLoadingVisible = 0;
      showMenu();
      sceneState().titleIdleFrames = 0;
      setPhase(TitlePhase::kMenu);
      break;
    case TitlePhase::kMenu:
      actOnMenu();
      if (sceneState().SceneId == SceneCode::kTitle && !sceneState().quitRequested) waitForDemo();
      break;
  }
}
