// Loading a replay to watch, feeding its frames, drawing its marks, and the
// way back.
#include "app/replay_watch.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "app/frame_loop.h"
#include "app/screen.h"
#include "app/ui_draw.h"
#include "files/replay_file.h"
#include "game/assets.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/replay_store.h"
#include "game/sound_cues.h"
#include "game/ui_texts.h"
#include "input/buttons.h"
#include "net/board_client.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "platform/common/fresh.h"
#include "platform/platform.h"
#include "scenes/front_scenes.h"
#include "scenes/game_scene.h"
#include "scenes/scene_state.h"

WatchState watch;

namespace {

constexpr uint32_t kBackButton = kBitButton1 << 1;
constexpr uint32_t kFastButton = kBitButton1 << 2;
constexpr uint32_t kHoldButton = kBitButton1 << 3;

std::array<replay::Run, kRecorderRuns> runs;
std::array<uint8_t, replay::kMaxFileBytes + 1> fileBytes;

char refusal[600];

void refuse(const char* path, const std::string& why) {
  std::snprintf(refusal, sizeof refusal, "cannot watch %s: %s", path, why.c_str());
  plat::reportProblem(refusal);
}

}  // namespace

void resetWatch() {
  makeFresh(watch);
  std::memset(refusal, 0, sizeof refusal);
  sceneState().rankingCursorPlace = -1;
  sceneState().rankingPage = 0;
}

namespace {

// A demo that cannot be watched is skipped without a word: nobody asked for it.
bool startLoaded(size_t n, const char* path, bool quitAfter, bool demo = false) {
  const auto fail = [&](const std::string& why) {
    if (!demo) refuse(path, why);
    return false;
  };
  if (n > fileBytes.size()) return fail("too large");
  replay::Record rec;
  std::string error;
  if (!replay::readReplay(std::span(fileBytes).first(n), rec, error)) return fail(error);
  if (rec.rulesVersion != kRulesVersion) return fail("made by another version of the game");
  if (!replay::watchable(rec, &error)) return fail(error);
  static_assert(replay::kMaxRuns <= std::tuple_size_v<decltype(runs)>);
  std::copy(rec.runs.begin(), rec.runs.end(), runs.begin());
  watch = WatchState{};
  watch.on = true;
  watch.quitAfter = quitAfter;
  watch.demo = demo;
  watch.frames = rec.frames;
  std::memcpy(watch.name.data(), rec.name.data(), std::min(rec.name.size(), watch.name.size() - 1));
  watch.lastButtons = readDeviceBits();

  // The play as the title's start entry leaves it, with the recorded input
  // that was held on that frame.
  stopRecording();
  resetPlayState();
  setPhase(0);
  primePlayInput(rec.heldBefore);
  // Between frames: as the dispatcher leaves a scene a step changed, so the
  // game's first step sees phase 0 and counts of 1.
  sceneState().SceneFrames = 1;
  sceneState().PhaseFrames = 1;
  return true;
}

}  // namespace

bool startWatching(const char* path, bool quitAfter) {
  const int n = plat::readFile(path, fileBytes);
  if (n < 0) {
    refuse(path, "the file cannot be read");
    return false;
  }
  return startLoaded(size_t(n), path, quitAfter);
}

std::span<uint8_t> watchFileBuffer() { return fileBytes; }

const char* lastWatchRefusal() { return refusal; }

bool startWatchingLoaded(size_t size, const char* from) { return startLoaded(size, from, false); }

bool startDemo() {
  // The places run from the best down: the first with a replay is the best;
  // without one, the record shipped with the game.
  std::array<char, kReplayPathSize> path{};
  int place = 0;
  while (place < kRankPlaces && !replayPath(place, path)) ++place;
  // A kept replay is read through no link, as every file of replays/; the
  // record play that ships with the game is read from the game's data.
  int n = 0;
  if (place < kRankPlaces) {
    n = readKeptReplay(place, fileBytes);
  } else {
    std::snprintf(path.data(), path.size(), "%s", recordReplayPath());
    n = plat::readFile(path.data(), fileBytes);
  }
  return n >= 0 && startLoaded(size_t(n), path.data(), false, true);
}

namespace {

// Once a frame while watching: reads the watcher's buttons and says how many
// frames of the play to run now (0 while held).
int watchFramesNow() {
  const uint32_t bits = readDeviceBits();
  const uint32_t pressed = bits & ~watch.lastButtons;
  watch.lastButtons = bits;
  if (watch.demo) {
    if (bits != 0) stopWatching();
    return bits != 0 ? 0 : 1;
  }
  if ((pressed & kBackButton) != 0) {
    stopWatching();
    return 0;
  }
  if ((pressed & kFastButton) != 0) watch.fast = !watch.fast;
  if ((pressed & kHoldButton) != 0) watch.held = !watch.held;
  if (watch.held) return 0;
  return watch.fast ? kFastForwardFrames : 1;
}

// Before each frame of the play: its recorded input. False when the replay
// is used up.
bool nextWatchedInput(uint8_t& input) {
  if (watch.played >= watch.frames) return false;
  const replay::Run& r = runs[size_t(watch.run)];
  input = r.input;
  if (++watch.usedInRun == r.frames) {
    watch.run += 1;
    watch.usedInRun = 0;
  }
  watch.played += 1;
  return true;
}

// After each frame of the play: ends the watch when the play is over.
void afterWatchedFrame() {
  if (sceneState().SceneId == SceneCode::kGame) return;
  watch.ended = true;
  watch.score = gameState().score;
  stopWatching();
}

}  // namespace

void watchWhatFrameAsks(FrameEvents& events) {
  const SceneRequests& asks = events.asks;
  switch (asks.watch) {
    case WatchWanted::kNone: break;
    case WatchWanted::kDemo: startDemo(); break;
    case WatchWanted::kKeptReplay: {
      // Read through no link: replays/ holds the game's own files only.
      const int n = readKeptReplay(asks.watchPlace, fileBytes);
      if (n < 0) {
        plat::reportProblem("cannot watch the replay: its file cannot be read");
      } else if (startWatchingLoaded(size_t(n), "the ranking's replay")) {
        events.cues.confirm = true;
      }
      break;
    }
    case WatchWanted::kBoardReplay: {
      size_t size = 0;
      const bool watched = net::boardReplay(fileBytes, size) == net::BoardFetch::kReady &&
                           startWatchingLoaded(size, "the board's replay");
      boardReplayWatched(watched);
      if (watched) events.cues.confirm = true;
      break;
    }
  }
}

// Effects are muted while fast, and nothing is recorded.
void runWatchedFrame(uint8_t* escapeDown) {
  const int frames = watchFramesNow();
  SoundCues cues;
  for (int i = 0; i < frames && watch.on; ++i) {
    FrameInput in;
    if (!nextWatchedInput(in.play)) {
      stopWatching();
      break;
    }
    in.buttons = readDeviceBits(escapeDown);  // the watcher's own, which the play never reads
    const FrameEvents events = stepFrame(activePlay(), in);
    loadWhatFrameAsks(events);  // a watched play enters and keeps nothing
    cues = watch.fast ? SoundCues{} : events.cues;
    afterWatchedFrame();
  }
  renderFrame();
  playSoundCues(cues);
}

namespace {

// The demo's "press any key" blinks slowly: on for a second, off for half.
constexpr uint32_t kPromptCycle = 90, kPromptShown = 60;
// The HUD panel's calm space under its plaque (which ends at y 372): the
// ornament line runs at y 404 from x 530 to 610, its diamond at x 570.
constexpr int kMarkCentreX = 570, kMarkY = 380, kNameY = 413;

}  // namespace

void drawWatchMarks() {
  // The mark and whose play it is in the panel's calm space beside the
  // field: the mark between the plaque and the small ornament under it,
  // the name under the ornament, each clear of the gold.
  const char* mark = uiText(watch.demo ? UiText::kDemoMark : UiText::kReplayMark);
  ui::drawCentred(kMarkCentreX, kMarkY, mark, ui::kPaleGold, uiFont);
  ui::drawCentred(kMarkCentreX, kNameY, watch.name.data(), ui::kWarmWhite, uiFont);
  if (watch.demo && watch.played % kPromptCycle < kPromptShown) {
    plat::drawString(216, 412, uiText(UiText::kPressAnyKey), ui::kWhite, uiFont);
  }
  if (!watch.demo && watch.fast) {
    const int after = kMarkCentreX + plat::textWidth(mark, uiFont) / 2 + 4;
    plat::drawString(after, kMarkY + 3, "▶▶", ui::kWarmWhite, smallFont);
  }
}

void stopWatching() {
  if (!watch.on) return;
  if (!watch.ended) watch.score = gameState().score;
  watch.on = false;
  watch.fast = watch.held = false;
  clearAllObjects();
  gameState().paused = 0;
  gameState().playOver = 0;
  if (watch.quitAfter) {
    sceneState().quitRequested = 1;
    return;
  }
  // Between frames, not in a scene step: as the dispatcher leaves a change.
  setScene(watch.demo ? SceneCode::kTitle : SceneCode::kRanking);
  setPhase(0);
  sceneState().SceneFrames = 1;
  sceneState().PhaseFrames = 1;
}
