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

}  // namespace
}  // namespace sdltest

namespace sdltest {
namespace {

// With vsync on the game leaves its pacing to presenting; SDL's software
// renderer does not wait, so our stand-in must.
TEST_F(SystemTest, VsyncOnASoftwareRendererStillPacesPresenting) {
  const struct {
    bool vsync;
    bool standIn;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    plat::shutdown();
    plat::DisplaySettings settings;
    settings.waitVsync = c.vsync;
    plat::setDisplaySettings(settings);
    ASSERT_TRUE(plat::init());
    EXPECT_EQ(plat::sdl::vsyncStandInActive(), c.standIn) << "vsync " << c.vsync;
  }
  // Eleven presents span at least ten refreshes of a display of at most 60 Hz.
  plat::present();
  const uint64_t start = SDL_GetPerformanceCounter();
  for (int i = 0; i < 10; ++i) plat::present();
  const double seconds = double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
  EXPECT_GE(seconds, 10.0 / 60.0 - 0.002);
  plat::shutdown();
  plat::setDisplaySettings(plat::DisplaySettings{});
  ASSERT_TRUE(plat::init());
}

}  // namespace
}  // namespace sdltest
