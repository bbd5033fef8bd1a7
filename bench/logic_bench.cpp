// The game's logic on the headless platform, drawing records off: one
// updatePools and one frame's step at full load beside the least work of the
// same objects, a whole play with no pacing, and what recording a play's
// replay adds to each frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/frame_loop.h"
#include "bench/bench_common.h"
#include "game/assets.h"
#include "game/bullet.h"
#include "game/effects.h"
#include "game/object_kinds.h"
#include "game/object_update.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/player.h"
#include "objects/draw_list.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/text_objects.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scenes/frame_step.h"
#include "scenes/game_scene.h"
#include "scenes/play.h"
#include "scenes/scene_state.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"

namespace {

// Steering that wanders over the field, sometimes fast, sometimes with the
// halo bright; never the pause button. Fixed: every run plays the same.
sim::InputScript wanderingScript() {
  static constexpr std::array<uint32_t, 8> kMoves{
      sim::kUp,   sim::kUp | sim::kRight,  sim::kRight, sim::kRight | sim::kDown,
      sim::kDown, sim::kDown | sim::kLeft, sim::kLeft,  sim::kLeft | sim::kUp};
  sim::InputScript script;
  uint32_t lcg = 12345;
  for (int run = 0; run < 200; ++run) {
    lcg = lcg * 1664525u + 1013904223u;
    uint32_t buttons = kMoves[(lcg >> 24) & 7];
    if ((lcg >> 20) & 1) buttons |= sim::kButton1;
    if ((lcg >> 19) & 1) buttons |= sim::kButton2;
    const int64_t frames = 10 + int64_t((lcg >> 8) & 31);
    script.runs.push_back({frames, buttons});
    script.totalFrames += frames;
  }
  return script;
}

// ---- 1: updatePools at full load -------------------------------------------

struct PoolState {
  GameObject player;
  std::array<GameObject, kBulletPoolSize> bullets;
  std::array<GameObject, kEffectPoolSize> effects;
  int32_t bulletTop, effectTop;
  int32_t hits, left, points;
};

PoolState saveState() {
  const ObjectState& o = objectState();
  return {o.PlayerSlot, o.BulletPool,         o.EffectPool,         o.bulletTop,
          o.effectTop,  gameState().hitCount, gameState().timeLeft, gameState().score};
}

void restoreState(const PoolState& s) {
  ObjectState& o = objectState();
  o.PlayerSlot = s.player;
  o.BulletPool = s.bullets;
  o.EffectPool = s.effects;
  o.bulletTop = s.bulletTop;
  o.effectTop = s.effectTop;
  gameState().hitCount = s.hits;
  gameState().timeLeft = s.left;
  gameState().score = s.points;
}

// A play in its first wave with the player in control, then every bullet
// slot the search hands out plus the one it reuses (1021) in flight all over
// the field, and 300 sparkles at every stage of their life.
void setUpFullLoad() {
  sim::beginPlay(sim::SimOptions{});
  while (!(currentPhase<PlayPhase>() == PlayPhase::kWave1 && playerStep() == PlayerStep::kControl &&
           objectState().PlayerSlot.phase.timer == 0)) {
    runFrameSteps();
    plat::present();
  }
  for (int i = 0; i <= kBulletSearchLimit; ++i) {
    const double x = 5.0 + (i * 37) % 350, y = 5.0 + (i * 53) % 390;
    spawnBullet(objectState().BulletPool[size_t(i)], x, y, 1.0 + (i % 3), (i * 29) % 360,
                bulletImage, 10.0);
  }
  for (int i = 0; i < 300; ++i) {
    GameObject* slot = freeEffectSlot();
    spawnSparkle(*slot, 20.0 + i % 320, 20.0 + (i * 7) % 360, i % 8, 2.0 - 0.3 * (i % 4));
    slot->phase.step = i % 5 == 0 ? 0 : 1;
    slot->phase.stepFrames = i % 50;
    slot->visible = slot->phase.step;
  }
}

void BM_UpdatePoolsFullLoad(benchmark::State& state) {
  setUpFullLoad();
  const PoolState start = saveState();
  for (auto _ : state) {
    state.PauseTiming();
    restoreState(start);
    state.ResumeTiming();
    updatePools();
  }
  int live = 0;
  for (const GameObject& b : start.bullets) live += b.active;
  int effects = 0;
  for (const GameObject& e : start.effects) effects += e.active;
  state.counters["bullets"] = live;
  state.counters["effects"] = effects;
}
BENCHMARK(BM_UpdatePoolsFullLoad)->Unit(benchmark::kMicrosecond)->Apply([](auto* b) {
  bench::repeated(b, 5);
});

// The whole frame's step at full load: input, the wave's launches, the
// objects, the recording.
void BM_StepFrameFullLoad(benchmark::State& state) {
  setUpFullLoad();
  static Play start;  // too large for the stack
  start = programPlay();
  for (auto _ : state) {
    state.PauseTiming();
    programPlay() = start;
    state.ResumeTiming();
    benchmark::DoNotOptimize(stepFrame(programPlay(), FrameInput{}));
  }
}
BENCHMARK(BM_StepFrameFullLoad)->Unit(benchmark::kMicrosecond)->Apply([](auto* b) {
  bench::repeated(b, 5);
});

// The least work the same objects need: the player's update (its catch test
// over the live bullets) and each live object's own update, called straight
// from a list made beforehand: no pool walked, no kind looked up.
void BM_LeastWorkFullLoad(benchmark::State& state) {
  setUpFullLoad();
  const PoolState start = saveState();
  struct Live {
    GameObject* object;
    void (*update)(GameObject&);
  };
  std::vector<Live> live;
  for (auto* pool : {&objectState().BulletPool, &objectState().EffectPool}) {
    for (GameObject& o : *pool) {
      if (o.active && kindRules(o.kind).update != nullptr)
        live.push_back({&o, kindRules(o.kind).update});
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    restoreState(start);
    state.ResumeTiming();
    updatePlayer();
    for (const Live& l : live) l.update(*l.object);
  }
  state.counters["updated"] = double(live.size() + 1);
}
BENCHMARK(BM_LeastWorkFullLoad)->Unit(benchmark::kMicrosecond)->Apply([](auto* b) {
  bench::repeated(b, 5);
});

// ---- 2: a whole play, no pacing ----------------------------------------------

// From the game scene's first step to the save, as the headless runner plays
// it; the set-up before the first step is not timed.
void BM_WholePlay(benchmark::State& state) {
  const sim::InputScript script = wanderingScript();
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sim::beginPlay(sim::SimOptions{});
    sim::ScriptCursor cursor(script);
    frames = 0;
    state.ResumeTiming();
    while (sceneState().SceneId == SceneCode::kGame) {
      sim::holdScriptButtons(cursor.next());
      runFrameSteps();
      plat::present();
      ++frames;
    }
  }
  state.counters["frames"] = double(frames);
  state.counters["caught"] = gameState().hitCount;
}
BENCHMARK(BM_WholePlay)->Unit(benchmark::kMillisecond)->Apply([](auto* b) {
  bench::repeated(b, 5);
});

// ---- recording: one frame's input and, every 60th frame, the state digest ----

// Late in a play, with the bullets of a wandering play live (the digest hashes
// them): the recorder's work at the end of a frame, alone. The input changes
// every 8 frames, more often than a player's, so runs are short.
void BM_RecordFrame(benchmark::State& state) {
  const sim::InputScript script = wanderingScript();
  sim::beginPlay(sim::SimOptions{});
  sim::ScriptCursor cursor(script);
  for (int f = 0; f < 4200 && sceneState().SceneId == SceneCode::kGame; ++f) {
    sim::holdScriptButtons(cursor.next());
    runFrameSteps();
  }
  startRecording(0);
  uint32_t frame = 0;
  for (auto _ : state) {
    if (gameState().playRecording.frames >= 100'000) startRecording(0);  // stay inside the buffers
    benchmark::DoNotOptimize(recordFrameEnd(uint8_t((frame >> 3) & 0x3F), true));
    ++frame;
  }
  int live = 0;
  for (const GameObject& b : objectState().BulletPool) live += b.active;
  state.counters["bullets"] = live;
}
BENCHMARK(BM_RecordFrame)->Unit(benchmark::kNanosecond)->Apply([](auto* b) {
  bench::repeated(b, 5);
});

// ---- copying the play: what a search or a ghost pays for a snapshot -------------

// A Play late in a wandering play (its pools busy), copied whole; one frame of
// its logic beside it, as the search steps each copy.
void BM_CopyPlay(benchmark::State& state) {
  const sim::InputScript script = wanderingScript();
  sim::beginPlay(sim::SimOptions{});
  sim::ScriptCursor cursor(script);
  for (int f = 0; f < 3000 && sceneState().SceneId == SceneCode::kGame; ++f) {
    sim::holdScriptButtons(cursor.next());
    runFrameSteps();
  }
  static Play copy;  // too large for the stack
  for (auto _ : state) {
    copy = activePlay();
    benchmark::DoNotOptimize(&copy);
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = double(sizeof(Play));
}
BENCHMARK(BM_CopyPlay)->Unit(benchmark::kMicrosecond)->Apply([](auto* b) {
  bench::repeated(b, 5);
});

}  // namespace

BENCHMARK_MAIN();
