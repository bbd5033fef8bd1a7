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
