// The headless platform turns away the same over-large pictures as the SDL
// platform (over 2048 pixels either way), so both give a play the same
// handles from the same files.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "unit_fixture.h"

namespace {

using PictureLimits = unit_support::ProgramTest;

TEST_F(PictureLimits, OverLargePicturesAreMissing) {
  const struct {
    int width, height;
    bool loads;
  } cases[] = {
      {640, 480, true}, {2048, 2048, true},    {2049, 1, false},
      {1, 2049, false}, {30000, 30000, false}, {0, 16, false},
  };
  for (const auto& c : cases) {
    const int image = unit_support::loadBlankSheet(temp_, c.width, c.height);
    EXPECT_EQ(image != plat::kInvalidHandle, c.loads) << c.width << " x " << c.height;
    plat::deleteImage(image);
  }
}

}  // namespace
