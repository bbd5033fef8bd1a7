// The program from start-up to shut-down: the frame's fixed order of steps and its pacing.
#include "app/frame_loop.h"
#include "objects/object_state.h"

#include <algorithm>

#include "app/comforts.h"
#include "app/frame_pacing.h"
#include "app/ghost.h"
#include "app/name_prompt.h"
#include "app/pause_menu.h"
#include "app/program_state.h"
#include "app/replay_watch.h"
#include "app/screen.h"
#include "app/settings_screen.h"
#include "files/config_file.h"
#include "files/game_config.h"
#include "files/key_bindings.h"
#include "files/options_file.h"
#include "game/assets.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "game/sound_cues.h"
#include "input/buttons.h"
#include "net/board_client.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "platform/platform.h"
#include "scenes/front_scenes.h"
#include "scenes/game_scene.h"
#include "scenes/scene_state.h"

int32_t frameCount, lastFrameTime, frameTimeSum;
double measuredFps;
int8_t windowedThisRun = -1;

namespace {

constexpr int kFpsWindow = 30;  // frames per frame-rate measurement

// Three frames take 16 + 17 + 17 = 50 ms: 60 frames a second.
int32_t frameSlotMs(int32_t frame) { return frame % 3 == 0 ? 16 : 17; }

// Where the current frame's slot ends, on the schedule of slot ends
// (frame_pacing.h); the time start-up took before the first.
int32_t slotEnd = 0;

// Escape's state at the last read of the player's input.
uint8_t escapeDown = 0;
// The pause the program presses for a player who left the window.
bool pausePressWanted = false;
constexpr uint8_t kPauseBit = uint8_t(kBitButton1 << 3);  // logical button 4

}  // namespace

void resetFrameLoop() {
  frameCount = lastFrameTime = frameTimeSum = 0;
  measuredFps = 0.0;
  slotEnd = 0;
  resetFramePacing();
  escapeDown = 0;
  pausePressWanted = false;
  windowedThisRun = -1;
}

namespace {

// The pause the program presses for the player goes into the frame's input.
void addPausePress(FrameInput& in) {
  if (pausePressWanted) {
    if ((inputState().playBits & kPauseBit) != 0) {
      in.play = uint8_t(in.play & ~kPauseBit);  // up for a frame, as a finger would be
    } else {
      in.play = uint8_t(in.play | kPauseBit);
      pausePressWanted = false;
    }
  }
}

// The player's input with the pause menu's: its resume is the pause
// button's press in the play's input, as the player's own would be.
FrameInput playerFrameInput(PauseChoice& choice) {
  FrameInput in = deviceFrameInput(&escapeDown);
  choice = stepPauseMenu(in);
  if (choice == PauseChoice::kResume) pausePressWanted = true;
  addPausePress(in);
  return in;
}

// The menu's other choices give the play up once its frame is stepped.
void actOnPauseChoice(PauseChoice choice, FrameEvents& events) {
  switch (choice) {
    case PauseChoice::kNone:
    case PauseChoice::kResume: break;
    case PauseChoice::kRestart:
      restartPlay();
      events.cues.start = true;
      break;
    case PauseChoice::kToTitle:
      leavePlayForTitle();
      events.cues.confirm = true;
      break;
  }
}

}  // namespace

FrameInput playerFrameInput() {
  FrameInput in = deviceFrameInput(&escapeDown);
  addPausePress(in);
  return in;
}

void pressPauseForPlayer() { pausePressWanted = true; }

bool escapeHeld() { return escapeDown != 0; }

void loadWhatFrameAsks(const FrameEvents& events) {
  loadSheet(events.asks.sheet);
  applyMusic(events.asks.music);
}

void keepPlayOutcome(const FrameEvents& events) {
  if (events.playOver) enterScore(events.score);
  if (events.playRecorded) keepRecordedPlay();  // under the entry just made
}

void actOnFrame(FrameEvents& events) {
  loadWhatFrameAsks(events);
  keepPlayOutcome(events);
  const SceneRequests& asks = events.asks;
  if (asks.fetchTopTen) net::boardFetchTopTen();
  if (asks.fetchReplay != 0) net::boardFetchReplay(asks.fetchReplay);
  watchWhatFrameAsks(events);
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
  lastFrameTime = slotEnd = plat::timeMs();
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

  objectState().PlayerSlot.active = 0;
  for (GameObject& b : objectState().BulletPool) b.active = 0;
  for (GameObject& e : objectState().EffectPool) e.active = 0;
  objectState().bulletTop = objectState().effectTop = 0;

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
  const int raw = gameConfig.buttonAssign[3];
  if (keys::buttonKeyOf(gameOptions.bindings, 4, raw) != keys::kNone ||
      keys::buttonPadOf(gameOptions.bindings, 4, raw) != keys::kNone) {
    pressPauseForPlayer();
  }
}

}  // namespace

void runFrameSteps() {
  if (watch.on) {
    runWatchedFrame(&escapeDown);
    return;
  }
  // The settings screen and the name prompt hold the play where it is: it
  // is not stepped while they are open. Escape still ends the program.
  if (settings_screen::step() || name_prompt::step()) {
    readDeviceBits(&escapeDown);
    renderFrame();
    return;
  }
  pauseIfLeft();
  if (sceneState().SceneId == SceneCode::kRanking) refreshBoardView();
  PauseChoice choice = PauseChoice::kNone;
  const FrameInput in = playerFrameInput(choice);
  FrameEvents events = stepFrame(activePlay(), in);
  actOnPauseChoice(choice, events);
  actOnFrame(events);
  // The ghost follows the player's frame and is drawn with it.
  if (playStartsNextFrame()) {
    beginGhost();
  } else {
    stepGhost();
  }
  renderFrame();
  playSoundCues(events.cues);
}

bool runFrame() {
  if (!plat::processMessages()) return false;
  if (escapeDown) return false;
  if (sceneState().quitRequested) return false;
  handleComfortKeys();
  runFrameSteps();
  return presentAndPace() != -1;
}

int presentAndPace() {
  plat::present();
  if (!plat::processMessages()) return -1;
  // The slot ends one slot after the last one did, unless that one's frame
  // ended more than a slot late: a late slot is made up, a stall is not.
  slotEnd = nextSlotEnd(slotEnd, lastFrameTime, frameSlotMs(frameCount));
  if (!gameConfig.waitVsync && waitForSlotEnd(slotEnd) != 0) return -1;
  const int32_t now = plat::timeMs();
  if (gameConfig.waitVsync) slotEnd = now;  // the display paces: no schedule of our own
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
  if (!startUp()) return 1;
  name_prompt::enable(true);
  if (replayFile != nullptr && !startWatching(replayFile, true)) {
    plat::showErrorBox("ネロカ cannot watch the replay", lastWatchRefusal());
    closeDown();
    return 2;
  }
  while (runFrame()) {
  }
  shutDown();
  return 0;
}
