#include "scenes/game_scene.h"

#include <array>

#include "files/ranking_file.h"
#include "game/assets.h"
#include "game/bullet.h"
#include "game/effects.h"
#include "game/play_state.h"
#include "game/player.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "platform/platform.h"
#include "scenes/scene_state.h"

int32_t bulletsLaunched;

namespace {

constexpr int32_t kPlaySeed = 77777;
constexpr double kBulletRadius = 10.0;

// ---- the background rule ---------------------------------------------------
// Each kind of strip follows the previous one of its kind with no gap:
// 242 x 1.65 and 115 x 3.47 are just under the field's 400 pixels.
constexpr int kStripAEvery = 242, kStripBEvery = 115, kStripAt = 3;
constexpr double kStripASpeed = 1.65, kStripBSpeed = 3.47;

void supplyBackground() {
  if (ScenePhase <= 1 || ScenePhase >= 1000) return;
  if (SceneFrames % kStripAEvery == kStripAt) {
    if (GameObject* s = freeEffectSlot()) spawnBackgroundStrip(*s, kStripASpeed, backgroundImageA);
  }
  if (SceneFrames % kStripBEvery == kStripAt) {
    if (GameObject* s = freeEffectSlot()) {
      spawnBackgroundStrip(*s, kStripBSpeed, backgroundImageB);
      s->blendMode = 2;
      s->blendValue = 96;
      s->layer = 11;
    }
  }
}

// ---- set-up --------------------------------------------------------------

void setUpPlay() {
  clearAllObjects();
  FadeLevel = 0.0;
  seedRandom(kPlaySeed);
  bulletsLaunched = 0;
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
  if (PhaseFrames > kLoadingShownUntil) nowLoadingVisible = 0;
  if (PhaseFrames >= 1 && PhaseFrames <= kDarkUntil) FadeLevel = 0.0;
  if (PhaseFrames > kFadeFrom) FadeLevel += kFadeStep;
  if (PhaseFrames == kFadeDone) FadeLevel = 255.0;
  if (PhaseFrames == kMusicAt) plat::playSound(bgmSound, plat::kPlayLoop);
  if (PhaseFrames == kPlayerAt) {
    spawnPlayer();
    if (GameObject* s = freeEffectSlot()) spawnPlayerHalo(*s, kHaloClockwise);
    if (GameObject* s = freeEffectSlot()) spawnPlayerHalo(*s, kHaloCounter);
    if (GameObject* s = freeEffectSlot()) spawnBanner(*s, kBannerStart);
  }
  // The play's sixty seconds only start with the timeline.
  timeLeft = kPlayFrames;
  if (PhaseFrames > kFadeInFrames) setPhase(kStageWave1);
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
  spawnBullet201(BulletPool[size_t(findFreeBullet())], x, y, speed, angle, bulletImage,
                 kBulletRadius);
  ++bulletsLaunched;
}

struct Wave {
  int32_t phase;
  int32_t period;
  std::array<int32_t, 4> residue;  // top, bottom, left, right
  int32_t length;                  // 0: no end
  int32_t next;
};

constexpr std::array<Wave, 5> kWaves{{
    {kStageWave1, 40, {5, 15, 25, 35}, 900, kStageWave2},
    {kStageWave2, 30, {5, 15, 15, 25}, 900, kStageWave3},
    {kStageWave3, 20, {5, 10, 10, 15}, 900, kStageWave4},
    {kStageWave4, 15, {5, 8, 11, 14}, 600, kStageWave5},
    {kStageWave5, 6, {1, 2, 3, 4}, 0, kStageWave5},
}};

void waveStep(const Wave& w) {
  const int32_t r = PhaseFrames % w.period;
  for (int e = kTop; e <= kRight; ++e) {
    if (r == w.residue[size_t(e)]) launchEdgeBullet(Edge(e));
  }
  if (w.length != 0 && PhaseFrames > w.length) setPhase(w.next);
}

}  // namespace

int endPlayIfOver() {
  if (!playOver) return 0;
  playOver = 0;
  enterScore(score);
  clearAllObjects();
  setScene(kSceneTitle);
  return 0;
}

void gameSceneStep() {
  supplyBackground();
  switch (ScenePhase) {
    case kStageEnter:
      nowLoadingVisible = 1;
      setPhase(kStageSetUp);
      break;
    case kStageSetUp:
      setUpPlay();
      setPhase(kStageFadeIn);
      break;
    case kStageFadeIn: fadeInStep(); break;
    default:
      for (const Wave& w : kWaves) {
        if (w.phase == ScenePhase) {
          waveStep(w);  // may move on to the next wave, which starts next step
          break;
        }
      }
      break;
  }
}
