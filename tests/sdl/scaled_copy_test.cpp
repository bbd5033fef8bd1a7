// Scaled copies drawn from pictures scaled once, and additive ones added
// only where they add light, must not change a pixel: the game's background
// strips and a picture of soft dots in every colour and alpha, slid through
// the field's clip a row at a time, under each blend and filter, come out
// exactly as SDL scales and draws them itself.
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

enum class Picture { kSlow, kFast, kDots };

struct Case {
  const char* name;
  Picture picture;
  plat::BlendMode blend;
  int alpha;
  plat::Filter filter;
  int x, width, step;  // the picture's left edge and width; rows moved per step
  plat::Colour tint;
  bool mirrored;  // drawn with its corners swapped: SDL's own way either way
};

// The field as renderFrame draws it: the slow strip (itself a scaled copy)
// under the case's picture, whose top is at y.
std::vector<uint32_t> drawField(int slow, int picture, const Case& c, int y) {
  plat::clearScreen();
  plat::setFilter(plat::kFilterBilinear);
  plat::setClip(141, 81, 498, 398);
  plat::setBlend(plat::kBlendNone, 255);
  plat::drawStretched(140, 40 - y / 3, 500, 440 - y / 3, slow, true);
  plat::setFilter(c.filter);
  plat::setBlend(c.blend, c.alpha);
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

using ScaledCopy = PlatformTest;

TEST_F(ScaledCopy, ComesOutAsSdlDrawsIt) {
  if (std::string(plat::sdl::rendererName()) != "software")
    GTEST_SKIP() << "not the software renderer";
  const int slow = gameStrip(sprites::kSlowStrip), fast = gameStrip(sprites::kFastStrip);
  const int dots = loadDots();
  ASSERT_GE(slow, 0);
  ASSERT_GE(fast, 0);
  using enum Picture;
  constexpr auto kLinear = plat::kFilterBilinear, kNearest = plat::kFilterNearest;
  constexpr auto kNone = plat::kBlendNone, kAdd = plat::kBlendAdd, kAlpha = plat::kBlendAlpha;
  const Case cases[] = {
      {"the fast strip, as the game draws it", kFast, kAdd, 96, kLinear, 140, 360, 1, 0xFFFFFF,
       false},
      {"the slow strip, as the game draws it", kSlow, kNone, 255, kLinear, 140, 360, 3, 0xFFFFFF,
       false},
      {"the fast strip at full strength", kFast, kAdd, 255, kLinear, 140, 360, 3, 0xFFFFFF, false},
      {"the fast strip, nearest", kFast, kAdd, 96, kNearest, 140, 360, 5, 0xFFFFFF, false},
      {"dots, added, an odd place and width", kDots, kAdd, 150, kLinear, 133, 371, 5, 0xFFFFFF,
       false},
      {"dots, added, tinted", kDots, kAdd, 200, kLinear, 140, 360, 7, 0xFF8040, false},
      {"dots, blended", kDots, kAlpha, 180, kLinear, 137, 364, 5, 0xFFFFFF, false},
      {"dots, blended, nearest", kDots, kAlpha, 255, kNearest, 140, 360, 7, 0xFFFFFF, false},
      {"dots, mirrored", kDots, kAdd, 96, kLinear, 140, 360, 11, 0xFFFFFF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int picture = c.picture == kSlow ? slow : (c.picture == kFast ? fast : dots);
    int differing = 0, drawn = 0;
    for (int y = -410; y <= 410 && differing == 0; y += c.step) {
      plat::sdl::setScaledCopyEnabled(false);
      const std::vector<uint32_t> reference = drawField(slow, picture, c, y);
      plat::sdl::setScaledCopyEnabled(true);
      const std::vector<uint32_t> ours = drawField(slow, picture, c, y);
      // The slow strip under it reaches past the screen's foot from here:
      // drawn from its kept picture.
      if (y < -120) {
        EXPECT_GT(plat::sdl::keptScaledCopies(), 0);
      }
      for (size_t i = 0; i < reference.size(); ++i) differing += ours[i] != reference[i];
      if (differing != 0) ADD_FAILURE() << differing << " pixels differ with the top at " << y;
      drawn += 1;
    }
    EXPECT_GT(drawn, 800 / c.step);
  }
}

// The light is added, not just left alone: the fast strip over black shows
// its stars, both from the picture scaled once (reaching past the screen's
// top) and from SDL's clipped scaling (inside the screen).
TEST_F(ScaledCopy, AddsTheLight) {
  if (std::string(plat::sdl::rendererName()) != "software")
    GTEST_SKIP() << "not the software renderer";
  const int fast = gameStrip(sprites::kFastStrip);
  plat::sdl::setScaledCopyEnabled(true);
  for (const int top : {-100, 40}) {
    SCOPED_TRACE(top);
    plat::clearScreen();
    plat::setFilter(plat::kFilterBilinear);
    plat::setClip(141, 81, 498, 398);
    plat::setBlend(plat::kBlendAdd, 255);
    plat::drawStretched(140, top, 500, top + 400, fast, true);
    int lit = 0;
    for (uint32_t p : screen()) lit += p != 0;
    EXPECT_GT(lit, 1000);
  }
}

}  // namespace
