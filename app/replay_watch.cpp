// Loading a replay to watch, feeding its frames, and the way back.
#include "app/replay_watch.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "files/replay_file.h"
#include "files/replay_store.h"
#include "game/assets.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "input/buttons.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "platform/common/fresh.h"
#include "platform/platform.h"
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

void afterWatchedFrame() {
  if (sceneState().SceneId == SceneCode::kGame) return;
  watch.ended = true;
  watch.score = gameState().score;
  stopWatching();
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
