// The game's face name must end up as a Japanese Mincho that draws.
#include <string_view>

#include "game/ui_texts.h"

#include "tests/sdl/sdl_test_support.h"

namespace sdltest {
namespace {

// A family may be reported by its romanised or its Japanese name, so either counts. The search is
// case-sensitive.
bool isMincho(std::string_view family) {
  return family.find("Mincho") != std::string_view::npos ||
         family.find("明朝") != std::string_view::npos;
}

// The edges start out of range on the far side, so the first lit pixel sets all four. With nothing
// lit, lit stays 0 and right and bottom stay -1.
struct Region {
  int lit = 0;  // pixels not black
  int maxRed = 0, maxGreen = 0, maxBlue = 0;
  int left = 9999, right = -1, top = 9999, bottom = -1;
};
// Scans columns from left up to but not including right, over the full height; the edges found are
// screen coordinates, not relative to left.
Region litRegion(int left = 0, int right = plat::kScreenWidth) {
  Region r;
  const auto pixels = screen();
  for (int y = 0; y < plat::kScreenHeight; ++y) {
    for (int x = left; x < right; ++x) {
      const uint32_t p = at(pixels, x, y);
      // Compares the whole word, so black has to arrive from screen() as exactly 0, top byte
      // included.
      if (p == 0) continue;
      ++r.lit;
      // Each channel's maximum is kept separately and may come from a different pixel.
      r.maxRed = std::max(r.maxRed, red(p));
      r.maxGreen = std::max(r.maxGreen, green(p));
      r.maxBlue = std::max(r.maxBlue, blue(p));
      r.left = std::min(r.left, x);
      r.right = std::max(r.right, x);
      r.top = std::min(r.top, y);
      r.bottom = std::max(r.bottom, y);
    }
  }
  return r;
}

TEST(FontChoice, GameFaceAndItsHalfWidthSpellingBothGiveAMincho) {
  // fontconfig maps the half-width spelling to a Gothic face; we must not take it.
  for (const char* face : {"ＭＳ 明朝", "MS Mincho"}) {
    plat::sdl::FontChoice choice;
    ASSERT_TRUE(plat::sdl::chooseFont(face, choice)) << face;
    EXPECT_TRUE(isMincho(choice.family)) << face << " -> " << choice.family;
    EXPECT_FALSE(choice.file.empty());
  }
  // An unknown name still yields some font, so success alone does not show that the right face was
  // found; hence the family check above.
  plat::sdl::FontChoice unknown;
  EXPECT_TRUE(plat::sdl::chooseFont("No Such Face", unknown));
  EXPECT_FALSE(unknown.file.empty());
}

using TextTest = PlatformTest;

TEST_F(TextTest, TheFaceHasEveryCharacterOfBothLanguages) {
  const int font = plat::createFont("ＭＳ 明朝", 16, 2);
  ASSERT_NE(font, plat::kInvalidHandle);
  // The cast relies on the UiText values running from 0 to kUiTextCount - 1 without gaps.
  for (int i = 0; i < kUiTextCount; ++i) {
    for (Language language : {Language::kJapanese, Language::kEnglish}) {
      const char* text = uiText(UiText(i), language);
      EXPECT_TRUE(plat::sdl::fontCovers(font, text)) << text;
    }
  }
  for (const char* extra : {"★", "FPS = 1875.00", "０１２３４５６７８９い", "1st 2nd 3rd 4th",
                            "2026-12-14", "ネロカ V1.00"}) {
    EXPECT_TRUE(plat::sdl::fontCovers(font, extra)) << extra;
  }
  // Without a character known to fail, a check that accepted everything would pass the loops
  // above.
  EXPECT_FALSE(plat::sdl::fontCovers(font, "\U0001F600")) << "the check can fail";
}

TEST_F(TextTest, JapaneseDrawsInColourFromTheTopLeftCorner) {
  const int font = plat::createFont("ＭＳ 明朝", 16, 3);
  ASSERT_NE(font, plat::kInvalidHandle);
  EXPECT_TRUE(isMincho(plat::sdl::fontFamily(font)));
  plat::drawString(100, 200, "ネロカ 明朝", plat::makeColour(160, 160, 160), font);
  const Region r = litRegion();
  EXPECT_GT(r.lit, 80);
  EXPECT_GE(r.left, 100);
  EXPECT_GE(r.top, 200);
  EXPECT_LT(r.bottom, 200 + 20);
  // Wide glyphs are 16 pixels, so the five alone take 80; passing 164 shows that more than four
  // were drawn.
  EXPECT_GT(r.right, 100 + 16 * 4);  // five wide glyphs and a space
  // Tinted grey, anti-aliased: no channel above the colour, all channels alike.
  EXPECT_NEAR(r.maxRed, 160, 2);
  EXPECT_EQ(r.maxRed, r.maxGreen);
  EXPECT_EQ(r.maxGreen, r.maxBlue);
}

TEST_F(TextTest, TextObeysBlendAndClip) {
  const int font = plat::createFont("ＭＳ 明朝", 16, 3);
  // White at 64 of 255 over black comes to 64; the limit of 65 below allows one step of rounding.
  plat::setBlend(plat::kBlendAlpha, 64);
  // The clip's right edge is exclusive, so 107 is the last column that may be lit: 8 of the
  // glyph's 16 columns from 100.
  plat::setClip(0, 0, 108, 480);  // cuts the first glyph in half
  plat::drawString(100, 100, "明明", 0xFFFFFF, font);
  const Region r = litRegion();
  EXPECT_GT(r.lit, 0);
  EXPECT_LE(r.right, 107);
  EXPECT_LE(r.maxRed, 65);
}

TEST_F(TextTest, OneGlyphInTwoColoursInAFrame) {
  const int font = plat::createFont("ＭＳ 明朝", 16, 3);
  // The same glyph is drawn twice before the picture is read, so a tint leaking from one draw to
  // the other would show as blue on the left or red on the right.
  plat::drawString(100, 100, "明", 0xFF0000, font);
  plat::drawString(200, 100, "明", 0x0000FF, font);
  const Region left = litRegion(0, 150);
  const Region right = litRegion(150, plat::kScreenWidth);
  EXPECT_GT(left.maxRed, 200);
  EXPECT_EQ(left.maxBlue, 0);
  EXPECT_GT(right.maxBlue, 200);
  EXPECT_EQ(right.maxRed, 0);
}

TEST_F(TextTest, GlyphsAreRenderedOnceAndReused) {
  const int font = plat::createFont("ＭＳ 明朝", 16, 3);
  for (int frame = 0; frame < 3; ++frame) plat::drawString(550, 460, "FPS = 60.00", 0xA0A0A0, font);
  // The string has 11 characters, but the space and the 0 repeat, which leaves 8 different glyphs.
  // Three frames must not add to that.
  EXPECT_EQ(plat::sdl::cachedGlyphCount(font), 8);  // F P S space = 6 0 .
}

}  // namespace
}  // namespace sdltest
