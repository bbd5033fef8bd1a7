// Closing the window ends the program's loops for good.
#include <SDL.h>

#include "tests/sdl/sdl_test_support.h"

namespace sdltest {
namespace {

using SystemTest = PlatformTest;

TEST_F(SystemTest, QuitEndsEveryLoopUntilRestarted) {
  ASSERT_TRUE(plat::processMessages());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_FALSE(plat::processMessages());
  EXPECT_FALSE(plat::processMessages());
  EXPECT_FALSE(plat::processMessagesWhileWaiting());
  EXPECT_FALSE(plat::waitMs(60000));  // ends at once instead of waiting a minute
  plat::shutdown();
  ASSERT_TRUE(plat::init());
  EXPECT_TRUE(plat::processMessages());
  EXPECT_TRUE(plat::waitMs(1));
}

// The frame wait sleeps to its slot's end on the game's own clock: never
// waking before it, whatever the deadline (one gone by returns).
TEST_F(SystemTest, SleepUntilWakesNoEarlierThanItsDeadline) {
  for (const int64_t ahead : {-5000000, 0, 1, 250, 999, 1000, 1700, 16667, 33000}) {
    const int64_t deadline = plat::timeUs() + ahead;
    plat::sleepUntilUs(deadline);
    EXPECT_GE(plat::timeUs(), deadline) << ahead << " us ahead";
    EXPECT_GE(plat::timeMs(), int32_t(deadline / 1000)) << "the same clock in milliseconds";
  }
}

}  // namespace
}  // namespace sdltest

namespace sdltest {
namespace {

// With vsync on the game leaves its pacing to presenting; SDL's software
// renderer does not wait, so a stand-in must, wherever there is a display.
TEST(VsyncStandIn, NeededWhereVsyncIsAskedAndNotGiven) {
  const struct {
    bool wanted;
    const char* driver;
    const char* renderer;
    bool rendererWaits;
    bool needed;
  } cases[] = {
      {false, "x11", "software", false, false},      {true, "x11", "software", false, true},
      {true, "x11", "software", true, true},  // says it waits, but presents at once
      {true, "wayland", "opengl", true, false},      {true, "x11", "opengl", false, true},
      {true, "dummy", "software", false, false},  // nothing shown, nothing to wait for
      {true, "offscreen", "software", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::sdl::vsyncStandInNeeded(c.wanted, c.driver, c.renderer, c.rendererWaits),
              c.needed)
        << c.driver << " " << c.renderer << " wanted " << c.wanted;
  }
}

TEST_F(SystemTest, StandInVerticalBlankPacesPresenting) {
  EXPECT_FALSE(plat::sdl::vsyncStandInActive()) << "the dummy driver shows nothing to wait for";
  plat::sdl::startVsyncStandIn(60);
  // The grid starts at the first present, which waits a whole refresh; each
  // later one waits for a later tick. So from before the first, eleven
  // presents span at least eleven refreshes, however late each wake-up is.
  const uint64_t refresh = SDL_GetPerformanceFrequency() / 60;
  const uint64_t start = SDL_GetPerformanceCounter();
  for (int i = 0; i < 11; ++i) plat::present();
  EXPECT_GE(SDL_GetPerformanceCounter() - start, 11 * refresh);
  plat::shutdown();
  ASSERT_TRUE(plat::init());
  EXPECT_FALSE(plat::sdl::vsyncStandInActive());
}

}  // namespace
}  // namespace sdltest

namespace sdltest {
namespace {

// Without a display SDL falls back to a driver that shows nothing; the game
// takes it only when it was asked for by name, as tests and tools do.
TEST(WindowlessDriver, RefusedUnlessAskedForByName) {
  const struct {
    const char* driver;
    const char* asked;
    bool refused;
  } cases[] = {
      {"x11", nullptr, false},
      {"wayland", "", false},
      {"x11", "dummy", false},
      {"offscreen", nullptr, true},
      {"dummy", nullptr, true},
      {"offscreen", "", true},
      {"offscreen", "x11", true},
      {"offscreen", "wayland,x11", true},
      {"dummy", "dummy", false},
      {"dummy", "DUMMY", false},
      {"offscreen", "x11,offscreen", false},
      {"offscreen", "offscreenx", true},
      {"dummy", "dum", true},
      {nullptr, "dummy", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::sdl::windowlessDriverRefused(c.driver, c.asked), c.refused)
        << (c.driver ? c.driver : "(none)") << " asked " << (c.asked ? c.asked : "(none)");
  }
}

}  // namespace
}  // namespace sdltest
