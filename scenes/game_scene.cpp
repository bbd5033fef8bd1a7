// The game scene: a play's set-up, fade-in and bullet waves, and its end.
#include "scenes/game_scene.h"

#include <array>

#include "files/ranking_file.h"
#include "game/assets.h"
#include "game/bullet.h"
#include "game/effects.h"
#include "game/play_state.h"
#include "game/player.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "platform/platform.h"
#include "scenes/replay_watch.h"
#include "scenes/scene_state.h"

namespace {

constexpr int32_t kPlaySeed = 77777;
constexpr double kBulletRadius = 10.0;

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
  loadGameSheet();
  loadGameMusic();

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
  if (sceneState().PhaseFrames == kMusicAt) plat::playSound(bgmSound, plat::kPlayLoop);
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

enum Edge { kTop, kBottom, kLeft, kRight };

// One bullet from an edge. The three draws come in a fixed order: the
// angle's random part, then the speed's, then the position's.
void launchEdgeBullet(Edge edge) {
  double x = 0.0, y = 0.0, angle = 0.0;
  switch (edge) {
    case kTop: angle = randomReal(180); break;
    case kBottom: angle = 180 + randomReal(180); break;
    case kLeft: angle = 270 + randomReal(180); break;
    case kRight: angle = 90 + randomReal(180); break;
  }
  const double speed = 1 + randomReal(2);
  switch (edge) {
    case kTop: x = randomReal(360), y = 0; break;
    case kBottom: x = randomReal(360), y = 400; break;
    case kLeft: x = -30, y = randomReal(400); break;
    case kRight: x = 390, y = randomReal(400); break;
  }
  spawnBullet(objectState().BulletPool[size_t(findFreeBullet())], x, y, speed, angle, bulletImage,
              kBulletRadius);
  ++sceneState().bulletsLaunched;
}

struct Wave {
  PlayPhase phase;
  int32_t period;
  std::array<int32_t, 4> residue;  // top, bottom, left, right
  int32_t length;                  // 0: no end
  PlayPhase next;
};

constexpr std::array<Wave, 5> kWaves{{
    {PlayPhase::kWave1, 40, {5, 15, 25, 35}, 900, PlayPhase::kWave2},
    {PlayPhase::kWave2, 30, {5, 15, 15, 25}, 900, PlayPhase::kWave3},
    {PlayPhase::kWave3, 20, {5, 10, 10, 15}, 900, PlayPhase::kWave4},
    {PlayPhase::kWave4, 15, {5, 8, 11, 14}, 600, PlayPhase::kWave5},
    {PlayPhase::kWave5, 6, {1, 2, 3, 4}, 0, PlayPhase::kWave5},
}};

void waveStep(const Wave& w) {
  const int32_t r = sceneState().PhaseFrames % w.period;
  for (int e = kTop; e <= kRight; ++e) {
    if (r == w.residue[size_t(e)]) launchEdgeBullet(Edge(e));
  }
  if (w.length != 0 && sceneState().PhaseFrames > w.length) setPhase(w.next);
}

}  // namespace

void resetPlayState() {
  clearAllObjects();
  objectState().FadeLevel = 255.0;
  gameState().hitCount = 0;
  gameState().timeLeft = kPlayFrames;
  gameState().score = 0;
  gameState().secondsLeft = 0;
  gameState().paused = 0;
  gameState().playOver = 0;
  setScene(SceneCode::kGame);
  seedRandom(777777);  // random draws count from here; the play reseeds at its set-up
}

void endPlayIfOver() {
  if (!gameState().playOver) return;
  gameState().playOver = 0;
  if (!watch.on) enterScore(gameState().score);  // a watched play is no new score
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
      for (const Wave& w : kWaves) {
        if (w.phase == currentPhase<PlayPhase>()) {
          waveStep(w);  // may move on to the next wave, which starts next step
          break;
        }
      }
      break;
  }
}
