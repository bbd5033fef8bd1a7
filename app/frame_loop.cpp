// The program from start-up to shut-down: the frame's fixed order of steps and its pacing.
#include "app/frame_loop.h"
#include "objects/object_state.h"

#include <algorithm>

#include "app/comforts.h"
#include "app/ghost.h"
#include "app/program_state.h"
#include "app/screen.h"
#include "files/config_file.h"
#include "files/game_config.h"
#include "files/options_file.h"
#include "files/ranking_file.h"
#include "files/replay_store.h"
#include "game/assets.h"
#include "game/object_update.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/sound_cues.h"
#include "input/buttons.h"
#include "net/board_client.h"
#include "objects/draw_list.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "platform/platform.h"
#include "scenes/game_scene.h"
#include "scenes/replay_watch.h"
#include "scenes/scene_state.h"

int32_t frameCount, lastFrameTime, frameTimeSum;
double measuredFps;
int8_t windowedThisRun = -1;
int64_t waitSleptUs, waitSpunUs;

namespace {

constexpr int32_t kStartSeed = 777777;
constexpr int kFpsWindow = 30;  // frames per frame-rate measurement

// Three frames take 16 + 17 + 17 = 50 ms: 60 frames a second.
int32_t frameSlotMs(int32_t frame) { return frame % 3 == 0 ? 16 : 17; }

// After the frame's logic: the frame's input and state go into the replay.
void recordPlayStep() {
  if (recordFrameEnd(playInputBits(), sceneState().SceneId == SceneCode::kGame)) keepRecordedPlay();
}

// The wait sleeps while the slot's end is far off and spins on the
// millisecond clock only for the last stretch, so the slot ends on the same
// millisecond as a pure busy wait would end it, with the processor idle for
// most of the slot. The operating system oversleeps by some amount; the
// stretch left to spin is that amount (the largest seen lately) plus a margin.
constexpr int32_t kSpinMarginUs = 300;
constexpr int32_t kFirstOversleepGuessUs = 1000;
constexpr int32_t kShortestSleepUs = 200;
constexpr int kSleepsBeforeTrusting = 8;

int32_t waitOversleepUs = kFirstOversleepGuessUs;
int32_t waitSleepsMeasured = 0;

void learnOversleep(int64_t overUs) {
  const int32_t over = int32_t(std::clamp<int64_t>(overUs, 0, 1000000));
  // The largest recent oversleep, forgotten slowly (1/64 a sleep).
  waitOversleepUs = std::max(over, waitOversleepUs - waitOversleepUs / 64);
  if (waitSleepsMeasured < kSleepsBeforeTrusting) waitSleepsMeasured += 1;
}

int waitForSlotEnd(int32_t slot) {
  const int64_t endUs = int64_t(lastFrameTime + slot) * 1000;
  for (;;) {
    const int64_t now = plat::timeUs();
    const int64_t leftUs = endUs - now;
    const int64_t sleepable = leftUs - waitOversleepUs - kSpinMarginUs;
    if (sleepable < kShortestSleepUs) break;
    // Until the oversleep is known, no sleep asks for more than half of what
    // is left: even a large first oversleep cannot carry past the slot.
    const int64_t ask =
        waitSleepsMeasured < kSleepsBeforeTrusting ? std::min(sleepable, leftUs / 2) : sleepable;
    plat::sleepUs(int32_t(ask));
    const int64_t woke = plat::timeUs();
    learnOversleep(woke - now - ask);
    waitSleptUs += woke - now;
    if (!plat::processMessages()) return -1;
  }
  const int64_t spinFrom = plat::timeUs();
  while (plat::timeMs() - lastFrameTime < slot) {
    if (!plat::processMessagesWhileWaiting()) return -1;
  }
  waitSpunUs += plat::timeUs() - spinFrom;
  return 0;
}

}  // namespace

void resetFramePacing() {
  waitOversleepUs = kFirstOversleepGuessUs;
  waitSleepsMeasured = 0;
  waitSleptUs = waitSpunUs = 0;
}

bool startUp() {
  readConfigFile();
  readOptionsFile();
  if (!readScoreFile()) {
    // A fresh ranking: start from the logo with nothing scored.
    gameState().score = 0;
    sceneState().SceneFrames = 0;
    sceneState().SceneId = SceneCode::kLogo;
  }
  readReplayIndex();
  // The caption's form is the design's ("ネロカ V1.00" at 1.0.0); its number
  // follows the project version, so the title and --version never disagree.
  plat::setWindowCaption("ネロカ " NEROKA_CAPTION_VERSION);
  applyRememberedWindow();
  if (!plat::init()) return false;
  applyVolume();
  // Plays go to the board only when the player named one.
  net::boardStart(gameOptions.board, outboxFolderPath());

  seedRandom(kStartSeed);
  lastFrameTime = plat::timeMs();
  frameTimeSum = 0;
  frameCount = 0;
  resetInput();
  sceneState().SceneFrames = 0;
  sceneState().SceneId = SceneCode::kLogo;
  objectState().FadeLevel = 255.0;
  sceneState().quitRequested = 0;
  gameState().paused = 0;
  objectState().nowLoadingVisible = 0;
  plat::waitMs(10);

  emptyDrawList();
  objectState().PlayerSlot.active = 0;
  for (GameObject& b : objectState().BulletPool) b.active = 0;
  for (GameObject& e : objectState().EffectPool) e.active = 0;

  loadStartUpAssets();
  preloadMusic();
  return true;
}

void loadStartUpAssets() {
  uiFont = plat::createFont("ＭＳ 明朝", 16, 2);
  smallFont = plat::createFont("ＭＳ 明朝", kSmallFontSize, 2);
  menuFont = plat::createFont("ＭＳ 明朝", kMenuFontSize, 2);
  bannerFont = plat::createFont("ＭＳ 明朝", kBannerFontSize, 2);
  loadImages();
  loadSounds();
}

// A frame while watching a replay: no, one or four frames of the play, then
// one picture. Effects are muted while fast, and nothing is recorded.
void runWatchedFrame() {
  clearSoundCues();
  const int frames = watchFramesNow();
  if (watch.on && frames == 0) {
    // Held: the objects are shown where they stand, under the pause cover.
    const uint8_t was = gameState().paused;
    gameState().paused = 1;
    updatePools();
    renderFrame();
    gameState().paused = was;
    return;
  }
  for (int i = 0; i < frames && watch.on; ++i) {
    if (i > 0) emptyDrawList();
    if (!feedWatchedFrame()) {
      stopWatching();
      break;
    }
    runFrameLogic();  // nothing is recorded while watching
    afterWatchedFrame();
    if (watch.fast) clearSoundCues();
  }
  renderFrame();
  playSoundCues();
}

void runFrameLogic() {
  sampleInput();
  runScene();
  updatePools();
  endPlayIfOver();
  recordPlayStep();
  settleFadeLevel();
}

namespace {

// A player who leaves the window in the middle of a play finds it paused:
// the pause goes into the play's input as the player's own press would, so
// the replay and the board see the same play. Only the player's pause press
// resumes it. A play with no pause button (unassigned) is left running.
void pauseIfLeft() {
  if (!gameOptions.autopause || sceneState().SceneId != SceneCode::kGame ||
      gameState().paused != 0 || !plat::windowAway()) {
    return;
  }
  const uint8_t pauseButton = gameConfig.buttonAssign[3];
  if (pauseButton >= 1 && pauseButton <= kRawButtons) pressPauseForPlayer();
}

}  // namespace

void runFrameSteps() {
  if (watch.on) {
    runWatchedFrame();
    return;
  }
  pauseIfLeft();
  clearSoundCues();
  runFrameLogic();
  // The ghost follows the player's frame and is drawn with it.
  if (playStartsNextFrame()) {
    beginGhost();
  } else {
    stepGhost();
  }
  renderFrame();
  playSoundCues();
}

bool runFrame() {
  if (!plat::processMessages()) return false;
  if (inputState().escapeDown) return false;
  if (sceneState().quitRequested) return false;
  handleComfortKeys();
  runFrameSteps();
  return presentAndPace() != -1;
}

int presentAndPace() {
  plat::present();
  if (!plat::processMessages()) return -1;
  if (!gameConfig.waitVsync && waitForSlotEnd(frameSlotMs(frameCount)) != 0) return -1;
  const int32_t now = plat::timeMs();
  frameTimeSum += now - lastFrameTime;
  lastFrameTime = now;
  if (frameCount % kFpsWindow == 0) {
    if (frameTimeSum != 0) measuredFps = 30000.0 / frameTimeSum;
    frameTimeSum = 0;
  }
  frameCount += 1;
  return 0;
}

void closeDown() {
  net::boardStop();
  plat::shutdown();
}

void shutDown() {
  plat::waitMs(1000);  // lets a last sound (the quit chime) play out
  saveComforts();
  closeDown();
}

int runProgram(const char* replayFile) {
  resetProgramState();
  if (!startUp()) return 1;
  if (replayFile != nullptr) {
    if (!startWatching(replayFile, true)) {
      plat::showErrorBox("ネロカ cannot watch the replay", lastWatchRefusal());
      closeDown();
      return 2;
    }
    // What the dispatcher does after a scene step that changed the scene.
    sceneState().SceneFrames = 1;
    sceneState().PhaseFrames = 1;
  }
  while (runFrame()) {
  }
  shutDown();
  return 0;
}
