// The renderer: the five draw modes with their coordinates and clips, the
// order of one frame's drawing, and the fade and pause overlays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/screen.h"
#include "game/assets.h"
#include "game/play_state.h"
#include "objects/draw_list.h"
#include "objects/game_object.h"
#include "objects/geometry.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/renderer.h"
#include "objects/text_objects.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scenes/game_scene.h"
#include "scenes/scene_state.h"
#include "unit_fixture.h"

namespace {

namespace hl = plat::headless;

// Clip rectangles are left, top, right and bottom edges. The object clip lies inside the text clip
// on every side, so a text may show in a margin where an object is already cut off.
constexpr hl::ClipRect kObjectClip{141, 81, 498, 398};
constexpr hl::ClipRect kTextClip{140, 40, 500, 440};
constexpr hl::ClipRect kFullClip{0, 0, 640, 480};
constexpr plat::Colour kWhite = plat::makeColour(255, 255, 255);

// Each test starts from the program state that ProgramTest prepares, plus a blank 32 x 32 image, a
// font in uiFont and a full fade level. The base SetUp has to run first, because the image is
// loaded from its temp_ folder.
class Renderer : public unit_support::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    image_ = unit_support::loadBlankSheet(temp_, 32, 32);
    ASSERT_TRUE(hl::imageInfo(image_).valid);
    uiFont = plat::createFont("ＭＳ 明朝", 16, 2);
    // At 255 no fade box is drawn, so a test that wants one has to lower the level itself.
    objectState().FadeLevel = 255.0;
  }

  // An object with every drawing field set to something telling.
  GameObject sample(DrawMode mode) const {
    GameObject o;
    // Both coordinates end in a half, so they show the rounding: halves go away from zero, to 11
    // and -3, where rounding to even would give 10 and -2.
    spawnObject(o, ObjectKind::kStaticImage, 10.5, -2.5, image_, DrawLayer(1));
    o.drawMode = mode;
    o.angle = 90.0;
    o.scale = 1.5;
    o.flipped = 1;
    o.transparent = 0;
    o.rect = {1.5, 2.4, -0.5, 100.5};
    o.blendMode = plat::kBlendAdd;
    // A fraction this close to 128 tells truncation (127) from rounding (128).
    o.blendValue = 127.9;
    return o;
  }

  // Returns copies of the recorded calls of one kind, in drawing order, so a test can check boxes
  // or texts without knowing what else the frame drew.
  std::vector<hl::DrawCall> callsOf(hl::DrawOp op) const {
    std::vector<hl::DrawCall> out;
    for (const hl::DrawCall& c : hl::drawCalls()) {
      if (c.op == op) out.push_back(c);
    }
    return out;
  }

  int image_ = plat::kInvalidHandle;
};

// Draws the sample in each mode, then a playfield object, and compares the recorded calls. The
// second object shows whether a screen mode, which draws with the full clip, puts the field's clip
// back. Mode numbers outside the five must draw nothing and still leave the clip right.
TEST_F(Renderer, EachDrawModePlacesAndClipsTheObject) {
  struct Case {
    DrawMode mode;
    bool drawn;
    hl::DrawOp op;
    int x, y, x2, y2;
    hl::ClipRect clip;
  };
  // The position (10.5, -2.5) rounds to (11, -3); the playfield modes add
  // the field's origin (140, 40). The stretched rectangle rounds each
  // corner: (2, 2) - (-1, 101).
  const Case cases[] = {
      {DrawMode::kRotatedPlayfield, true, hl::DrawOp::Rotated, 151, 37, 151, 37, kObjectClip},
      {DrawMode::kAtPlayfield, true, hl::DrawOp::Image, 151, 37, 151, 37, kObjectClip},
      {DrawMode::kStretchedPlayfield, true, hl::DrawOp::Stretched, 142, 42, 139, 141, kObjectClip},
      {DrawMode::kRotatedScreen, true, hl::DrawOp::Rotated, 11, -3, 11, -3, kFullClip},
      {DrawMode::kAtScreen, true, hl::DrawOp::Image, 11, -3, 11, -3, kFullClip},
      {DrawMode(5), false, {}, 0, 0, 0, 0, {}},
      {DrawMode(-1), false, {}, 0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    // The call counts below need a record that holds this case alone.
    plat::clearScreen();
    setObjectClip();
    drawObject(sample(c.mode));
    // A plain playfield object after it must be clipped to the field again.
    GameObject after = sample(DrawMode::kAtPlayfield);
    after.image = image_;
    drawObject(after);

    const auto calls = hl::drawCalls();
    // The follow-up object is drawn in every case, so it is the last call, and the only one when
    // the mode draws nothing.
    ASSERT_EQ(calls.size(), c.drawn ? 2U : 1U);
    EXPECT_EQ(calls.back().clip, kObjectClip);
    if (!c.drawn) continue;
    const hl::DrawCall& d = calls[0];
    EXPECT_EQ(d.op, c.op);
    EXPECT_EQ(d.x, c.x);
    EXPECT_EQ(d.y, c.y);
    EXPECT_EQ(d.x2, c.x2);
    EXPECT_EQ(d.y2, c.y2);
    EXPECT_EQ(d.clip, c.clip);
    EXPECT_EQ(d.image, image_);
    EXPECT_FALSE(d.transparent) << "the object's own flag is passed";
    EXPECT_EQ(d.blend, plat::kBlendAdd);
    EXPECT_EQ(d.blendValue, 127) << "the blend value is truncated";
    if (c.op == hl::DrawOp::Rotated) {
      EXPECT_EQ(d.scale, 1.5);
      // The comparison is exact, so the expected angle must use the same short degree-to-radian
      // factor as the renderer; a longer value of pi / 180 would differ in the last digits.
      EXPECT_EQ(d.angle, 90.0 * 0.01745329252);
      EXPECT_TRUE(d.flipped);
    }
  }
}

// Sets up one object, one text, a partial fade and the loading label, so that each layer leaves a
// call whose index gives its place in the order. The clip and filter are checked on every call,
// since each layer has to set its own and must not inherit the one before.
TEST_F(Renderer, AFrameDrawsObjectsThenTextsThenOverlayThenLabels) {
  // A live effect of the play: the picture is drawn from the play.
  GameObject& o = objectState().EffectPool[0];
  o = sample(DrawMode::kAtPlayfield);
  o.blendMode = plat::kBlendNone;
  objectState().effectTop = 1;
  TextObject& t = objectState().TextPool[0];
  spawnTextRef(t, 20.0, 30.0, "これまでの成績です。", uiFont, TextPlacement::kInPlayfield);
  objectState().FadeLevel = 100.7;
  objectState().nowLoadingVisible = 1;
  measuredFps = 59.5;

  renderFrame();

  const auto calls = hl::drawCalls();
  ASSERT_EQ(calls.size(), 5U);
  EXPECT_EQ(calls[0].op, hl::DrawOp::Image);
  EXPECT_EQ(calls[0].filter, plat::kFilterBilinear);
  EXPECT_EQ(calls[0].clip, kObjectClip);

  EXPECT_EQ(calls[1].op, hl::DrawOp::String);
  EXPECT_STREQ(calls[1].text.data(), "これまでの成績です。");
  EXPECT_EQ(calls[1].clip, kTextClip);
  EXPECT_EQ(calls[1].filter, plat::kFilterBilinear);

  // 255 - 100.7 = 154.3, truncated.
  EXPECT_EQ(calls[2].op, hl::DrawOp::FilledBox);
  EXPECT_EQ(calls[2].blend, plat::kBlendAlpha);
  EXPECT_EQ(calls[2].blendValue, 154);
  // A box is recorded by its two corners, so a ClipRect serves to compare all four numbers at
  // once.
  EXPECT_EQ((hl::ClipRect{calls[2].x, calls[2].y, calls[2].x2, calls[2].y2}), kFullClip);
  EXPECT_EQ(calls[2].colour, plat::makeColour(1, 1, 1));
  EXPECT_EQ(calls[2].filter, plat::kFilterNearest);
  EXPECT_EQ(calls[2].clip, kFullClip);

  // The labels go on top, unblended, unclipped, unsmoothed; that is also
  // how the frame leaves the drawing state behind.
  for (size_t i : {3U, 4U}) {
    EXPECT_EQ(calls[i].op, hl::DrawOp::String);
    EXPECT_EQ(calls[i].blend, plat::kBlendNone);
    EXPECT_EQ(calls[i].blendValue, 255);
    EXPECT_EQ(calls[i].clip, kFullClip);
    EXPECT_EQ(calls[i].filter, plat::kFilterNearest);
    // For a string call the image field holds the font's handle.
    EXPECT_EQ(calls[i].image, uiFont);
  }
  EXPECT_STREQ(calls[3].text.data(), "FPS = 59.50");
  EXPECT_EQ(calls[3].x, 550);
  EXPECT_EQ(calls[3].y, 460);
  EXPECT_EQ(calls[3].colour, plat::makeColour(160, 160, 160));
  EXPECT_STREQ(calls[4].text.data(), "NowLoading");
  EXPECT_EQ(calls[4].x, 10);
  EXPECT_EQ(calls[4].y, 460);
  EXPECT_EQ(calls[4].colour, kWhite);
  // Only the opacity handed to the box is truncated; the level itself keeps its fraction.
  EXPECT_EQ(objectState().FadeLevel, 100.7);
}

// Runs each fade level through drawing and then through settleFadeLevel, because the two treat
// out-of-range levels separately: drawing limits only what it shows, and settling changes the
// stored level.
TEST_F(Renderer, FadeAndPauseOverlays) {
  struct Case {
    bool paused;
    double fade;
    int boxOpacity;  // -1: no box
    double fadeAfter;
  };
  // The opacity is 255 minus the level, truncated and kept within 0 to 255. Level 254.5 leaves
  // 0.5, which becomes 0, so there is no box and settling lifts the level to 255; level 254.0
  // leaves 1, the faintest box. Level 127.5 leaves 127.5 and gives 127, not 128.
  const Case cases[] = {
      {false, 255.0, -1, 255.0},
      {false, 254.5, -1, 255.0},
      {false, 300.0, -1, 255.0},
      {false, 254.0, 1, 254.0},
      {false, 0.0, 255, 0.0},
      {false, -10.0, 255, 0.0},
      {false, 127.5, 127, 127.5},
      // Paused: the pause box instead of any fade box, and the level is
      // only brought up from below zero.
      {true, 100.0, 224, 100.0},
      {true, 300.0, 224, 300.0},
      {true, -5.0, 224, 0.0},
      {true, 255.0, 224, 255.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.paused ? "paused, " : "") << "fade " << c.fade);
    gameState().paused = c.paused;
    objectState().FadeLevel = c.fade;
    renderFrame();
    const auto boxes = callsOf(hl::DrawOp::FilledBox);
    if (c.boxOpacity < 0) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1U);
      EXPECT_EQ(boxes[0].blend, plat::kBlendAlpha);
      EXPECT_EQ(boxes[0].blendValue, c.boxOpacity);
    }
    // This check has to come before settleFadeLevel, which may change the level.
    EXPECT_EQ(objectState().FadeLevel, c.fade) << "drawing never writes the play";
    settleFadeLevel();  // the frame's logic keeps the level in range instead
    EXPECT_EQ(objectState().FadeLevel, c.fadeAfter);

    bool pauseLabel = false;
    // The frame rate is a string call too, so the pause label is looked for by its text.
    for (const hl::DrawCall& s : callsOf(hl::DrawOp::String)) {
      if (std::string(s.text.data()) != "きゅうけい") continue;
      pauseLabel = true;
      EXPECT_EQ(s.x, 280);
      EXPECT_EQ(s.y, 200);
      EXPECT_EQ(s.colour, kWhite);
      EXPECT_EQ(s.blendValue, 224) << "drawn under the box's blend";
    }
    EXPECT_EQ(pauseLabel, c.paused);
  }
}

// The whole list of strings is compared, so an extra label or a changed order fails as well as a
// missing one. The rate of 1875 shows that large values are printed in full, still with two
// decimals.
TEST_F(Renderer, LoadingLabelOnlyWhileAskedForAndTheRateAlways) {
  for (uint8_t loading : {0, 1}) {
    objectState().nowLoadingVisible = loading;
    measuredFps = 1875.0;
    renderFrame();
    std::vector<std::string> texts;
    for (const hl::DrawCall& s : callsOf(hl::DrawOp::String)) texts.push_back(s.text.data());
    std::vector<std::string> expected{"FPS = 1875.00"};
    if (loading) expected.push_back("NowLoading");
    EXPECT_EQ(texts, expected);
  }
}

}  // namespace
