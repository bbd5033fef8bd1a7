// Text objects: the two ways of holding a string, what creation sets and
// leaves alone, the copy's size limit, and where and how each is drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/frame_loop.h"
#include "app/screen.h"
#include "game/assets.h"
#include "game/object_update.h"
#include "game/play_state.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/renderer.h"
#include "objects/text_objects.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scenes/scene_state.h"
#include "unit_fixture.h"

namespace {

namespace hl = plat::headless;

// Spawns text objects as locals or into the shared TextPool, draws them, and checks the calls the
// headless platform recorded. The cases that draw local objects call drawText directly; the pool
// case goes through updatePools and renderFrame, so slot order and the active and visible flags
// come into play. Where a case loops, clearScreen begins each pass with an empty record, which is
// why the calls can be indexed from zero.
constexpr hl::ClipRect kTextClip{140, 40, 500, 440};
constexpr hl::ClipRect kFullClip{0, 0, 640, 480};
constexpr plat::Colour kWhite = plat::makeColour(255, 255, 255);

class TextObjects : public unit_support::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    font_ = plat::createFont("ＭＳ 明朝", 16, 2);
  }
  // A recorded string call carries this handle in its image field, which the placement test
  // compares.
  int font_ = plat::kInvalidHandle;
};

TEST_F(TextObjects, CreationSetsItsFieldsButNotTheBlend) {
  TextObject t;
  // Values set before the spawn separate the fields it writes from those it leaves: the colour
  // must come back white, while the blend mode and 100.0 must survive.
  t.blendMode = plat::kBlendAlpha;
  t.blendValue = 100.0;
  t.colour = 0x123456;
  spawnTextRef(t, 150.0, 50.0, "これまでの成績です。", font_, TextPlacement::kOnScreen);
  EXPECT_EQ(t.active, 1);
  EXPECT_EQ(t.visible, 1);
  EXPECT_EQ(t.textKind, TextKind::kReferenced);
  EXPECT_EQ(t.x, 150.0);
  EXPECT_EQ(t.y, 50.0);
  EXPECT_EQ(t.placement, TextPlacement::kOnScreen);
  EXPECT_STREQ(t.textRef, "これまでの成績です。");
  EXPECT_EQ(t.font, font_);
  EXPECT_EQ(t.colour, kWhite);
  EXPECT_EQ(t.blendMode, plat::kBlendAlpha) << "the slot keeps its last blend";
  EXPECT_EQ(t.blendValue, 100.0);

  TextObject c;
  c.blendMode = plat::kBlendAdd;
  // A writable array, so the byte at index 1 can change after the spawn; an object that kept only
  // the pointer would then read 9 in place of 1.
  char line[] = " 1位      10点";
  spawnTextCopy(c, TextKind::kCopied, 150.0, 100.0, line, font_, TextPlacement::kOnScreen);
  line[1] = '9';  // the copy must not follow its source
  EXPECT_EQ(c.textKind, TextKind::kCopied);
  EXPECT_STREQ(c.textBuf.data(), " 1位      10点");
  EXPECT_EQ(c.active, 1);
  EXPECT_EQ(c.visible, 1);
  EXPECT_EQ(c.y, 100.0);
  EXPECT_EQ(c.colour, kWhite);
  EXPECT_EQ(c.blendMode, plat::kBlendAdd);
}

TEST_F(TextObjects, ACopyKeepsAtMostSixtyThreeBytesAndNoHalfCharacter) {
  std::string kana;  // "あ" is three bytes
  // Thirty make 90 bytes. 63 bytes are exactly 21 characters, so a cut there falls between two;
  // one leading x moves the limit inside a character.
  for (int i = 0; i < 30; ++i) kana += "あ";
  // Built by append: GCC 12 at -O3 misreads "x" + kana as an overlapping copy.
  std::string xKana = "x";
  xKana.append(kana);
  const struct {
    const char* name;
    std::string text;
    std::string kept;
  } cases[] = {
      {"short", "abc", "abc"},
      {"exactly 63", std::string(63, 'a'), std::string(63, 'a')},
      {"64 bytes", std::string(64, 'b'), std::string(63, 'b')},
      {"70 bytes", std::string(70, 'c'), std::string(63, 'c')},
      {"kana, cut on a boundary", kana, kana.substr(0, 63)},
      // 1 + 3 x 20 = 61 bytes fit; the 21st kana would end at byte 64.
      {"kana, cut inside one", xKana, xKana.substr(0, 61)},
  };
  for (const auto& c : cases) {
    TextObject t;
    // With the buffer full of #, no leftover zero can pass for the terminator: the copy has to
    // write its own right after the kept bytes.
    t.textBuf.fill('#');
    spawnTextCopy(t, TextKind::kCopied, 0.0, 0.0, c.text.c_str(), font_, TextPlacement::kOnScreen);
    EXPECT_EQ(std::string(t.textBuf.data()), c.kept) << c.name;
  }
}

TEST_F(TextObjects, WhereEachPlacementDrawsAndWhichClipItLeaves) {
  // x, y and clip count only in rows with drawn set; the loop leaves before reading them
  // otherwise.
  struct Case {
    TextPlacement placement;
    bool drawn;
    int x, y;
    hl::ClipRect clip;
  };
  // (10.5, -0.5) rounds to (11, -1).
  const Case cases[] = {
      {TextPlacement::kInPlayfield, true, 151, 39, kTextClip},
      {TextPlacement::kOnScreen, true, 11, -1, kFullClip},
      {TextPlacement(0), false, 0, 0, {}},
      {TextPlacement(3), false, 0, 0, {}},
  };
  // Rounding comes before the field offset of (140, 40): -0.5 becomes -1 and then 39, whereas
  // rounding the sum 39.5 away from zero would give 40.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.placement));
    plat::clearScreen();
    // Starting from the field clip means an on-screen text must widen the clip itself to be
    // recorded with kFullClip.
    setTextClip();
    TextObject t;
    spawnTextRef(t, 10.5, -0.5, "きゅう", font_, c.placement);
    drawText(t);
    TextObject next;  // a field text after it is clipped to the field again
    spawnTextRef(next, 0.0, 0.0, "next", font_, TextPlacement::kInPlayfield);
    drawText(next);

    const auto calls = hl::drawCalls();
    // An undrawn placement leaves only the call made for next.
    ASSERT_EQ(calls.size(), c.drawn ? 2U : 1U);
    EXPECT_EQ(calls.back().clip, kTextClip);
    // Here calls[0] would be next's call, so the checks on the first text must not run.
    if (!c.drawn) continue;
    EXPECT_EQ(calls[0].x, c.x);
    EXPECT_EQ(calls[0].y, c.y);
    EXPECT_EQ(calls[0].clip, c.clip);
    EXPECT_STREQ(calls[0].text.data(), "きゅう");
    EXPECT_EQ(calls[0].colour, kWhite);
    EXPECT_EQ(calls[0].image, font_);
  }
}

TEST_F(TextObjects, OnlyKindZeroDrawsTheReferencedString) {
  // TextKind(5) is neither of the two named kinds and must fall to the copied string.
  for (TextKind kind : {TextKind::kReferenced, TextKind::kCopied, TextKind(5)}) {
    SCOPED_TRACE(int(kind));
    plat::clearScreen();
    TextObject t;
    spawnTextCopy(t, kind, 0.0, 0.0, "copied", font_, TextPlacement::kOnScreen);
    // Both strings are present, so the one drawn shows which branch ran. textRef is set after the
    // spawn so that the spawn cannot overwrite it.
    t.textRef = "referenced";
    t.blendMode = plat::kBlendAlpha;
    // The fraction is cut, not rounded: 99.9 is recorded as 99.
    t.blendValue = 99.9;
    drawText(t);
    const auto calls = hl::drawCalls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_STREQ(calls[0].text.data(), kind == TextKind::kReferenced ? "referenced" : "copied");
    EXPECT_EQ(calls[0].blend, plat::kBlendAlpha);
    EXPECT_EQ(calls[0].blendValue, 99);
  }
}

TEST_F(TextObjects, TextsAreDrawnInSlotOrderWhilePausedToo) {
  uiFont = font_;
  // Slot 5 is filled before slot 1, so drawing in spawn order would put "later" first and fail.
  spawnTextRef(objectState().TextPool[5], 0.0, 0.0, "later", font_, TextPlacement::kOnScreen);
  spawnTextRef(objectState().TextPool[1], 0.0, 0.0, "earlier", font_, TextPlacement::kOnScreen);
  spawnTextRef(objectState().TextPool[3], 0.0, 0.0, "hidden", font_, TextPlacement::kOnScreen);
  // active stays 1 here, and visible stays 1 for the freed slot below, so each flag is shown to
  // suppress drawing by itself.
  objectState().TextPool[3].visible = 0;
  spawnTextRef(objectState().TextPool[4], 0.0, 0.0, "freed", font_, TextPlacement::kOnScreen);
  objectState().TextPool[4].active = 0;
  gameState().paused = 1;
  objectState().FadeLevel = 255.0;
  updatePools();
  renderFrame();
  std::vector<std::string> texts;
  for (const hl::DrawCall& c : hl::drawCalls()) {
    // Only string calls are kept, so sprites or shapes in the same frame do not disturb the order
    // check.
    if (c.op == hl::DrawOp::String) texts.push_back(c.text.data());
  }
  ASSERT_GE(texts.size(), 2U);
  EXPECT_EQ(texts[0], "earlier");
  EXPECT_EQ(texts[1], "later");
  for (const std::string& s : texts) {
    EXPECT_NE(s, "hidden");
    EXPECT_NE(s, "freed");
  }
}

}  // namespace
