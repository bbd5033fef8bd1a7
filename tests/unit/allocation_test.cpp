// No heap allocation in the frame loop: a whole play, pauses and the ranking
// save included, runs under a global operator new that counts while armed.
// Unarmed (every other test in this binary) it is plain malloc.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "app/frame_loop.h"
#include "app/ghost.h"
#include "game/play_state.h"
#include "platform/platform.h"
#include "scenes/scene_state.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "unit_fixture.h"

namespace {

std::atomic<bool> armed{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size, std::size_t align) {
  if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* p = align <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Counts the allocations made while it lives.
class AllocationCounter {
 public:
  AllocationCounter() {
    allocations = 0;
    armed = true;
  }
  ~AllocationCounter() { armed = false; }
  long count() const { return allocations.load(); }
};

}  // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) {
  return allocate(size, std::size_t(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

TEST(Allocations, TheCounterSeesAnAllocation) {
  AllocationCounter counter;
  auto* p = new int(7);
  delete p;
  EXPECT_EQ(counter.count(), 1);
}

TEST(Allocations, NoneFromTheFirstStepOfAPlayToItsSave) {
  unit_support::Scratch dir;
  const std::string sysdata = dir / "sysdata";
  sim::SimOptions options;
  options.sysdata = sysdata.c_str();
  sim::beginPlay(options);  // the set-up: files read, assets loaded

  int frames = 0;
  long duringPlay = 0;
  {
    AllocationCounter counter;
    while (sceneState().SceneId == SceneCode::kGame && frames < 20000) {
      // Steering round the field, fast on button 1, the halo bright on
      // button 2, and a pause of a second now and then (button 4).
      uint32_t held = (frames / 40) % 2 ? sim::kRight | sim::kUp : sim::kLeft | sim::kDown;
      if ((frames / 25) % 3 == 0) held |= sim::kButton1;
      if ((frames / 70) % 2 == 0) held |= sim::kButton2;
      if (frames % 1000 == 600 || frames % 1000 == 660) held = sim::kButton4;
      sim::holdScriptButtons(held);
      runFrameSteps();
      plat::present();
      ++frames;
    }
    duringPlay = counter.count();
  }
  ASSERT_NE(sceneState().SceneId, SceneCode::kGame) << "the play did not end";
  EXPECT_GT(frames, kPlayFrames);
  EXPECT_GT(gameState().hitCount, 0) << "no bullet caught: the sparkles were never made";
  EXPECT_TRUE(std::filesystem::exists(dir / "sysdata/score.hsd")) << "the ranking was not saved";
  EXPECT_EQ(duringPlay, 0) << "heap allocations in " << frames << " frames";
}

// The ghost of the player's best read at the play's start (the title's
// frame), then stepped beside the play: still nothing allocated in the play.
TEST(Allocations, NoneWithTheGhostBeside) {
  unit_support::Scratch dir;
  const std::string sysdata = dir / "sysdata";
  sim::SimOptions options;
  options.sysdata = sysdata.c_str();
  // A best play kept with the ranking, for the ghost.
  sim::beginPlay(options);
  for (int f = 0; sceneState().SceneId == SceneCode::kGame && f < 20000; ++f) {
    sim::holdScriptButtons((f / 50) % 2 ? sim::kLeft | sim::kButton1 : sim::kUp | sim::kRight);
    runFrameSteps();
    plat::present();
  }
  std::ofstream(dir / "sysdata/options.txt") << "ghost=on\n";
  sim::beginPlay(options);
  ASSERT_TRUE(beginGhost());

  int frames = 0, ghostFrames = 0;
  long duringPlay = 0;
  {
    AllocationCounter counter;
    while (sceneState().SceneId == SceneCode::kGame && frames < 20000) {
      uint32_t held = (frames / 40) % 2 ? sim::kRight | sim::kDown : sim::kLeft | sim::kUp;
      if (frames % 1000 == 600 || frames % 1000 == 660) held = sim::kButton4;
      sim::holdScriptButtons(held);
      runFrameSteps();
      plat::present();
      ghostFrames += ghostSpirit() != nullptr ? 1 : 0;
      ++frames;
    }
    duringPlay = counter.count();
  }
  ASSERT_NE(sceneState().SceneId, SceneCode::kGame) << "the play did not end";
  EXPECT_GT(ghostFrames, kPlayFrames) << "the ghost did not run beside the play";
  EXPECT_EQ(duringPlay, 0) << "heap allocations in " << frames << " frames";
}

}  // namespace
