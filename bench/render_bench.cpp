// Drawing, start-up and pacing through the real SDL platform. Run with SDL's
// dummy video driver (set here unless the environment names one), which
// gives SDL's software renderer: a machine with no GPU.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/frame_loop.h"
#include "app/program_state.h"
#include "app/screen.h"
#include "bench/bench_common.h"
#include "game/assets.h"
#include "game/bullet.h"
#include "game/object_update.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "game/sound_cues.h"
#include "input/buttons.h"
#include "objects/draw_list.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"
#include "scenes/game_scene.h"
#include "scenes/scene_state.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

bool openPlatform() {
  static bool open = false;
  if (open) return true;
  resetProgramState();
  if (!plat::init()) return false;
  loadStartUpAssets();
  open = true;
  return true;
}

// A play with no input, as the title's start entry leaves things.
void beginPlay() { enterPlayAsTitleLeavesIt(); }

int liveBullets() {
  int live = 0;
  for (const GameObject& b : objectState().BulletPool) live += b.active;
  return live;
}

// One frame's step without the drawing, its sheets, tunes and sounds as the
// frame loop has them.
void logicFrame() {
  const FrameEvents events = stepFrame(programPlay(), FrameInput{});
  loadWhatFrameAsks(events);
  playSoundCues(events.cues);
}

// ---- 3: renderFrame at the densest moment of a play --------------------------

// Plays once to find the frame of the last wave with the most bullets, plays
// again up to that frame's drawing, and draws that frame over and over. The
// argument, when larger, tops the bullets up to that many (450: a heavier
// frame than any play of the game has shown, about 140 at most).
void BM_RenderFrameDensest(benchmark::State& state) {
  if (!openPlatform()) {
    state.SkipWithError("no SDL platform");
    return;
  }
  beginPlay();
  int densestFrame = 0, most = -1;
  // A play without pauses lasts about 4,500 frames; far more means it never ends.
  constexpr int kFrameBound = 100000;
  int frame = 0;
  for (; sceneState().SceneId == SceneCode::kGame && frame < kFrameBound; ++frame) {
    logicFrame();
    if (currentPhase<PlayPhase>() == PlayPhase::kWave5 && liveBullets() > most)
      most = liveBullets(), densestFrame = frame;
  }
  if (frame == kFrameBound) {
    state.SkipWithError("the play did not end");
    return;
  }
  beginPlay();
  for (int frame = 0; frame < densestFrame; ++frame) logicFrame();
  // With an argument: more bullets than a play ever has, spread over the field.
  for (int i = liveBullets(); i < state.range(0); ++i) {
    spawnBullet(objectState().BulletPool[size_t(findFreeBullet())], 10.0 + (i * 37) % 340,
                10.0 + (i * 53) % 380, 1.0 + i % 3, (i * 29) % 360 + 0.5, bulletImage, 10.0);
  }
  logicFrame();
  static DrawList filed;  // too large for the stack
  fillDrawList(filed, objectState());
  int drawn = 0;
  for (const GameObject* o : filed.slots) drawn += o != nullptr;

  SDL_Renderer* renderer = plat::sdl::video().renderer;
  for (auto _ : state) {
    renderFrame();              // the same play each time: the same picture
    SDL_RenderFlush(renderer);  // SDL queues draws; the work happens here
  }
  state.counters["bullets"] = liveBullets();
  state.counters["objects"] = drawn;
}
BENCHMARK(BM_RenderFrameDensest)
    ->Arg(0)
    ->Arg(450)
    ->Unit(benchmark::kMillisecond)
    ->Apply([](auto* b) { bench::repeated(b, 5); });

// The finished picture to the window, for reference.
void BM_Present(benchmark::State& state) {
  if (!openPlatform()) {
    state.SkipWithError("no SDL platform");
    return;
  }
  for (auto _ : state) plat::present();
}
BENCHMARK(BM_Present)->Unit(benchmark::kMillisecond)->Apply([](auto* b) { bench::repeated(b, 3); });

// The baseline of renderFrame: one plain full-screen 640 x 480 copy through
// the same renderer into the same target.
void BM_PlainCopy(benchmark::State& state) {
  if (!openPlatform()) {
    state.SkipWithError("no SDL platform");
    return;
  }
  SDL_Renderer* renderer = plat::sdl::video().renderer;
  SDL_Texture* picture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 640, 480);
  std::vector<uint32_t> pixels(640 * 480);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xff000000u | uint32_t(i * 2654435761u >> 8);
  SDL_UpdateTexture(picture, nullptr, pixels.data(), 640 * 4);
  for (auto _ : state) {
    SDL_RenderCopy(renderer, picture, nullptr, nullptr);
    SDL_RenderFlush(renderer);
  }
  SDL_DestroyTexture(picture);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Apply([](auto* b) {
  bench::repeated(b, 5);
});

// ---- 4: start-up -------------------------------------------------------------

// From spawning the probe to its line after the first present.
// Argument 0: the game's probe; 1: the bare SDL program, the baseline.
void BM_StartUp(benchmark::State& state) {
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char game[] = STARTUP_PROBE;
    char bare[] = BARE_SDL_PROBE;
    char* path = state.range(0) == 0 ? game : bare;
    char* argv[] = {path, nullptr};
    const Clock::time_point begun = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char line[16] = {};
    const bool said = spawned == 0 && read(out[0], line, sizeof line) > 0;
    const Clock::time_point presented = Clock::now();
    close(out[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    if (!said || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the probe did not present a frame");
      return;
    }
    state.SetIterationTime(msBetween(begun, presented) / 1000.0);
  }
}
BENCHMARK(BM_StartUp)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Apply([](auto* b) { bench::repeated(b, 7); });

// ---- 5: pacing ---------------------------------------------------------------

// The real loop (runFrame) on the title, its menu idle: fast logic, so every
// frame should end on its 16/17/17 ms slot, by the wall clock.
void BM_Pacing(benchmark::State& state) {
  constexpr int kFrames = 600;
  for (auto _ : state) {
    resetProgramState();
    setRankingOnDisk(false);
    if (!startUp()) {
      state.SkipWithError("no SDL platform");
      return;
    }
    // The logo, then the title's loading (its sheet and tune): frames with
    // slow work. Measured from when the title's menu is up.
    while (!(sceneState().SceneId == SceneCode::kTitle && sceneState().SceneFrames > 30)) {
      if (!runFrame()) {
        state.SkipWithError("the loop ended");
        return;
      }
    }
    double worst = 0.0;
    const int64_t spunBefore = waitSpunUs, sleptBefore = waitSleptUs;
    Clock::time_point last = Clock::now();
    const Clock::time_point first = last;
    for (int i = 0; i < kFrames; ++i) {
      const int32_t slot = frameCount % 3 == 0 ? 16 : 17;
      if (!runFrame()) {
        state.SkipWithError("the loop ended");
        return;
      }
      const Clock::time_point now = Clock::now();
      worst = std::max(worst, std::abs(msBetween(last, now) - slot));
      last = now;
    }
    const double total = msBetween(first, last);
    state.SetIterationTime(total / 1000.0);
    state.counters["ms_per_60"] = total / kFrames * 60.0;
    state.counters["worst_slot_ms"] = worst;
    state.counters["spin_ms_per_slot"] = double(waitSpunUs - spunBefore) / 1000.0 / kFrames;
    state.counters["sleep_ms_per_slot"] = double(waitSleptUs - sleptBefore) / 1000.0 / kFrames;
  }
}
// Three runs: a single one may meet the one moment the machine was busy elsewhere.
BENCHMARK(BM_Pacing)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Apply([](auto* b) {
      bench::repeated(b, 3)->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
      });
    });

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
