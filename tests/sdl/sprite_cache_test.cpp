// The software renderer's cache of turned pictures must not change a pixel:
// a crowd of turned, scaled and mirrored pictures under every blend, drawn
// by SDL itself and then twice through the cache (once filling it, once from
// it), gives the same picture each time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_testing.h"
#include "sdl_test_support.h"

namespace {

using namespace sdltest;

// A 32 x 32 picture with soft edges: colour and alpha vary in every pixel.
int loadSoftPicture() {
  std::vector<uint32_t> argb;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const double d = std::hypot(x - 15.5, (y - 15.5) * 2.0);
      const int alpha = d > 16 ? 0 : int(255 - d * 15);
      argb.push_back(uint32_t(alpha) << 24 | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 0x60);
    }
  }
  const int sheet = plat::loadImage(writePng("soft.png", 32, 32, argb).c_str());
  return plat::deriveImage(0, 0, 32, 32, sheet);
}

std::vector<uint32_t> drawCrowd(int image) {
  plat::clearScreen();
  plat::setClip(0, 0, plat::kScreenWidth, plat::kScreenHeight);
  plat::setBlend(plat::kBlendNone, 255);
  plat::drawFilledBox(0, 0, 640, 480, plat::makeColour(40, 70, 90));  // blending shows
  plat::setClip(141, 81, 498, 398);
  for (int i = 0; i < 60; ++i) {
    plat::setFilter(i % 4 == 3 ? plat::kFilterNearest : plat::kFilterBilinear);
    plat::setBlend(i % 3 == 0 ? plat::kBlendAdd : plat::kBlendAlpha, 96 + 3 * i);
    const double scale = i % 5 == 0 ? 1.3 : (i % 7 == 0 ? 0.75 : 1.0);
    // Some cross the clip's edges; angles repeat so the cache is hit.
    const int x = 130 + (i * 47) % 380, y = 70 + (i * 29) % 340;
    plat::drawRotated(x, y, scale, (i % 12) * 0.4, image, true, i % 4 == 1);
  }
  return screen();
}

using SpriteCache = PlatformTest;

TEST_F(SpriteCache, TurnedPicturesComeOutTheSameAsSdlDrawsThem) {
  if (std::string(plat::sdl::rendererName()) != "software")
    GTEST_SKIP() << "not the software renderer";
  const int image = loadSoftPicture();
  plat::sdl::setSpriteCacheEnabled(false);
  const std::vector<uint32_t> reference = drawCrowd(image);
  plat::sdl::setSpriteCacheEnabled(true);
  const std::vector<uint32_t> filling = drawCrowd(image);
  const std::vector<uint32_t> cached = drawCrowd(image);
  int differing = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    differing += filling[i] != reference[i];
    differing += cached[i] != reference[i];
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
