// The game scene: a play's set-up, fade-in and bullet waves, and its end.
#include "scenes/game_scene.h"

#include <array>

#include "game/assets.h"
#include "game/bullet.h"
#include "game/effects.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/player.h"
#include "game/waves.h"
#include "input/buttons.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "platform/platform.h"
#include "scenes/scene_state.h"

namespace {

constexpr int32_t kPlaySeed = 77777;

// ---- the background rule ---------------------------------------------------
// Each kind of strip follows the previous one of its kind with no gap:
// 242 x 1.65 and 115 x 3.47 are just under the field's 400 pixels.
constexpr int kStripAEvery = 242, kStripBEvery = 115, kStripAt = 3;
constexpr double kStripASpeed = 1.65, kStripBSpeed = 3.47;

void supplyBackground() {
  // Strips run from the fade-in on, after the set-up has cut their pictures.
  if (sceneState().ScenePhase <= int32_t(PlayPhase::kSetUp)) return;
  if (sceneState().SceneFrames % kStripAEvery == kStripAt) {
    if (GameObject* s = freeEffectSlot()) spawnBackgroundStrip(*s, kStripASpeed, slowStripImage);
  }
  if (sceneState().SceneFrames % kStripBEvery == kStripAt) {
    if (GameObject* s = freeEffectSlot()) {
      spawnBackgroundStrip(*s, kStripBSpeed, fastStripImage);
      s->blendMode = plat::kBlendAdd;
      s->blendValue = 96;
      s->layer = DrawLayer::kBackOverlay;
    }
  }
}

// ---- set-up --------------------------------------------------------------

void setUpPlay() {
  clearAllObjects();
  objectState().FadeLevel = 0.0;
  seedRandom(kPlaySeed);
  sceneState().bulletsLaunched = 0;
  sceneState().requests.sheet = SheetWanted::kGame;
  sceneState().requests.music = MusicWanted::kLoadGame;

  if (GameObject* s = freeEffectSlot()) spawnFrameImage(*s);
  struct DigitPlace {
    int32_t digit;
    double x, y;
  };
  constexpr std::array<DigitPlace, 5> kDigits{{
      {0, 615, 288},
      {1, 595, 288},
      {2, 575, 288},  // score: units, tens, hundreds
      {6, 605, 347},
      {7, 587, 347},  // seconds: units, tens
  }};
  for (const DigitPlace& d : kDigits) {
    if (GameObject* s = freeEffectSlot()) spawnHudDigit(*s, d.digit, d.x, d.y);
  }
  if (GameObject* s = freeEffectSlot()) spawnHudLabel(*s, kCaptionScore);
  if (GameObject* s = freeEffectSlot()) spawnHudLabel(*s, kCaptionTime);
}

constexpr int kLoadingShownUntil = 200;
constexpr int kDarkUntil = 9;
constexpr int kFadeFrom = 220;
constexpr double kFadeStep = 1.4;
constexpr int kFadeDone = 400;
constexpr int kMusicAt = 260;
constexpr int kPlayerAt = 300;
constexpr int kFadeInFrames = 500;

void fadeInStep() {
  if (sceneState().PhaseFrames > kLoadingShownUntil) objectState().nowLoadingVisible = 0;
  if (sceneState().PhaseFrames >= 1 && sceneState().PhaseFrames <= kDarkUntil)
    objectState().FadeLevel = 0.0;
  if (sceneState().PhaseFrames > kFadeFrom) objectState().FadeLevel += kFadeStep;
  if (sceneState().PhaseFrames == kFadeDone) objectState().FadeLevel = 255.0;
  if (sceneState().PhaseFrames == kMusicAt) sceneState().requests.music = MusicWanted::kPlayGame;
  if (sceneState().PhaseFrames == kPlayerAt) {
    spawnPlayer();
    if (GameObject* s = freeEffectSlot()) spawnPlayerHalo(*s, kHaloClockwise);
    if (GameObject* s = freeEffectSlot()) spawnPlayerHalo(*s, kHaloCounter);
    if (GameObject* s = freeEffectSlot()) spawnBanner(*s, kBannerStart);
  }
  // The play's sixty seconds only start with the timeline.
  gameState().timeLeft = kPlayFrames;
  if (sceneState().PhaseFrames > kFadeInFrames) setPhase(PlayPhase::kWave1);
}

// ---- the timeline ----------------------------------------------------------

// Each wave is a phase of its own, in the order of the wave table.
void waveStep(int32_t wave) {
  const Wave& w = kWaves[size_t(wave)];
  const int32_t r = sceneState().PhaseFrames % w.period;
  for (const Edge e : kEdges) {
    if (r != w.residue[size_t(e)]) continue;
    launchEdgeBullet(e);
    ++sceneState().bulletsLaunched;
  }
  const bool last = size_t(wave) + 1 == kWaves.size();
  if (!last && sceneState().PhaseFrames > w.lengthFrames) {
    setPhase(PlayPhase(int32_t(PlayPhase::kWave1) + wave + 1));
  }
}

}  // namespace

void resetPlayState() {
  clearAllObjects();
  freshPlayerSlot();
  objectState().FadeLevel = 255.0;
  gameState().hitCount = 0;
  gameState().timeLeft = kPlayFrames;
  gameState().score = 0;
  gameState().secondsLeft = 0;
  gameState().paused = 0;
  gameState().playOver = 0;
  setScene(SceneCode::kGame);
  seedRandom(kStartSeed);  // random draws count from here; the play reseeds at its set-up
}

void freshPlayerSlot() { objectState().PlayerSlot = GameObject{}; }

namespace {

// What the dispatcher leaves after a step that changed the scene: the new
// scene's first step sees phase 0 and both counters at 1.
void asAfterSceneChange() {
  sceneState().ScenePhase = 0;
  sceneState().SceneFrames = 1;
  sceneState().PhaseFrames = 1;
}

}  // namespace

void restartPlay() {
  stopRecording();
  // The title's start entry leaves the play so (resetPlayState is the one
  // start the title, the verifier and the watcher share), in its frame's
  // step, whose own end is the title's.
  resetPlayState();
  objectState().nowLoadingVisible = 0;
  asAfterSceneChange();
  startRecording(playInputBits());
}

void leavePlayForTitle() {
  stopRecording();
  clearAllObjects();
  gameState().paused = 0;
  gameState().playOver = 0;
  setScene(SceneCode::kTitle);
  asAfterSceneChange();
}

void endPlayIfOver() {
  if (!gameState().playOver) return;
  gameState().playOver = 0;
  clearAllObjects();
  setScene(SceneCode::kTitle);
}

void settleFadeLevel() {
  double& fade = objectState().FadeLevel;
  if (fade < 0.0) fade = 0.0;
  if (!gameState().paused && fade > 254.0) fade = 255.0;
}

void gameSceneStep() {
  supplyBackground();
  switch (currentPhase<PlayPhase>()) {
    case PlayPhase::kEnter:
      objectState().nowLoadingVisible = 1;
      setPhase(PlayPhase::kSetUp);
      break;
    case PlayPhase::kSetUp:
      setUpPlay();
      setPhase(PlayPhase::kFadeIn);
      break;
    case PlayPhase::kFadeIn: fadeInStep(); break;
    case PlayPhase::kWave1:
    case PlayPhase::kWave2:
    case PlayPhase::kWave3:
    case PlayPhase::kWave4:
    case PlayPhase::kWave5:
      // may move on to the next wave, which starts next step
      waveStep(int32_t(currentPhase<PlayPhase>()) - int32_t(PlayPhase::kWave1));
      break;
  }
}
