// Adding a scaled additive picture only where it adds light must not change a
// pixel: the game's fast background strip and a picture of soft dots in every
// colour and alpha, slid through the field's clip a row at a time, over the
// slow strip, come out of the sparse copy exactly as SDL adds them whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/asset_layout.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_testing.h"
#include "sdl_test_support.h"

namespace {

using namespace sdltest;

// 180 x 200 of black with a dot every so often: colour, alpha and their
// edges vary, some dots have colour and no alpha, some alpha and no colour.
int loadDots() {
  std::vector<uint32_t> argb(180 * 200, 0xFF000000);
  for (int i = 0; i < 90; ++i) {
    const int cx = (i * 37) % 176 + 2, cy = (i * 53) % 196 + 2;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const int fall = 255 - 60 * (dx * dx + dy * dy) / 2;
        const uint32_t alpha = i % 7 == 0 ? 0 : uint32_t(std::max(fall, 0)) * (i % 3 + 1) / 3;
        const uint32_t colour = i % 11 == 0 ? 0
                                            : (uint32_t(i * 29 % 256) << 16) |
                                                  (uint32_t(fall > 0 ? fall : 0) << 8) |
                                                  uint32_t(i * 83 % 256);
        argb[size_t((cy + dy) * 180 + cx + dx)] = alpha << 24 | colour;
      }
    }
  }
  const int sheet = plat::loadImage(writePng("dots.png", 180, 200, argb).c_str());
  return plat::deriveImage(0, 0, 180, 200, sheet);
}

int gameStrip(const SpriteRect& r) {
  const int sheet = plat::loadImage(data_files::kGameSheet);
  return plat::deriveImage(r.left, r.top, r.width, r.height, sheet);
}

struct Case {
  const char* name;
  bool dots;           // the dots, or the game's fast strip
  int x, width, step;  // the picture's left edge and width; rows moved per step
  int alpha;
  plat::Colour tint;
  bool mirrored;  // drawn with its corners swapped: SDL's own way either way
};

// The frame's field and its strips as renderFrame draws them, the
// additive picture's top at y.
std::vector<uint32_t> drawField(int backdrop, int picture, const Case& c, int y) {
  plat::clearScreen();
  plat::setFilter(plat::kFilterBilinear);
  plat::setClip(141, 81, 498, 398);
  plat::setBlend(plat::kBlendNone, 255);
  plat::drawStretched(140, 40 + y / 3, 500, 440 + y / 3, backdrop, true);
  plat::setBlend(plat::kBlendAdd, c.alpha);
  plat::setTint(c.tint);
  const int x2 = c.x + c.width, y2 = y + 2 * 200;
  if (c.mirrored) {
    plat::drawStretched(x2, y, c.x, y2, picture, true);
  } else {
    plat::drawStretched(c.x, y, x2, y2, picture, true);
  }
  plat::setTint(0xFFFFFF);
  return screen();
}

using SparseCopy = PlatformTest;

TEST_F(SparseCopy, ScaledAdditivePicturesComeOutAsSdlAddsThem) {
  if (std::string(plat::sdl::rendererName()) != "software")
    GTEST_SKIP() << "not the software renderer";
  const int slow = gameStrip(sprites::kSlowStrip), fast = gameStrip(sprites::kFastStrip);
  const int dots = loadDots();
  ASSERT_GE(slow, 0);
  ASSERT_GE(fast, 0);
  const Case cases[] = {
      {"the fast strip, as the game draws it", false, 140, 360, 1, 96, 0xFFFFFF, false},
      {"the fast strip at full strength", false, 140, 360, 3, 255, 0xFFFFFF, false},
      {"dots, an odd place and width", true, 133, 371, 5, 150, 0xFFFFFF, false},
      {"dots, tinted", true, 140, 360, 7, 200, 0xFF8040, false},
      {"dots, mirrored", true, 140, 360, 11, 96, 0xFFFFFF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int picture = c.dots ? dots : fast;
    int differing = 0, drawn = 0;
    for (int y = -410; y <= 410 && differing == 0; y += c.step) {
      plat::sdl::setSparseCopyEnabled(false);
      const std::vector<uint32_t> reference = drawField(slow, picture, c, y);
      plat::sdl::setSparseCopyEnabled(true);
      const std::vector<uint32_t> sparse = drawField(slow, picture, c, y);
      for (size_t i = 0; i < reference.size(); ++i) differing += sparse[i] != reference[i];
      if (differing != 0) ADD_FAILURE() << differing << " pixels differ with the top at " << y;
      drawn += 1;
    }
    EXPECT_GT(drawn, 800 / c.step);
  }
}

// The light is added, not just left alone: the fast strip over black shows
// its stars with the sparse copy as without it.
TEST_F(SparseCopy, AddsTheLight) {
  if (std::string(plat::sdl::rendererName()) != "software")
    GTEST_SKIP() << "not the software renderer";
  const int fast = gameStrip(sprites::kFastStrip);
  plat::sdl::setSparseCopyEnabled(true);
  plat::clearScreen();
  plat::setFilter(plat::kFilterBilinear);
  plat::setClip(141, 81, 498, 398);
  plat::setBlend(plat::kBlendAdd, 255);
  plat::drawStretched(140, 40, 500, 440, fast, true);
  int lit = 0;
  for (uint32_t p : screen()) lit += p != 0;
  EXPECT_GT(lit, 1000);
}

}  // namespace
