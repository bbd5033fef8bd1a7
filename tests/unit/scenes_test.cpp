// The scenes around the play, driven from start-up with scripted keys: the
// logo, the title menu, the ranking screen, quitting and the pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/program_state.h"
#include "files/config_file.h"
#include "game/assets.h"
#include "game/effects.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "game/sound_cues.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/renderer.h"
#include "objects/text_objects.h"
#include "platform/headless/headless.h"
#include "scenes/front_scenes.h"
#include "scenes/scene_state.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "unit_fixture.h"

namespace {

namespace hl = plat::headless;

// Settings and ranking come from the test's own folder, where there are
// none: every scene runs on the defaults whatever the player has set.
class SceneTest : public unit_support::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    setRankingOnDisk(false);
    ASSERT_TRUE(startUp());
  }

  // One whole frame of the program; false when the loop ended.
  bool frame(uint32_t buttons = 0) {
    sim::holdScriptButtons(buttons);
    ++frames;
    return runFrame();
  }

  // Frames until the scene is reached (at most limit); returns frames run.
  int until(SceneCode scene, uint32_t buttons = 0, int limit = 2000) {
    int n = 0;
    while (sceneState().SceneId != scene && n < limit) {
      EXPECT_TRUE(frame(buttons));
      ++n;
    }
    return n;
  }

  void toMenu() {
    until(SceneCode::kTitle);
    while (currentPhase<TitlePhase>() != TitlePhase::kMenu) ASSERT_TRUE(frame());
  }

  std::vector<hl::SoundPlay> playsOf(int sound) {
    std::vector<hl::SoundPlay> out;
    for (const hl::SoundPlay& p : hl::soundPlays()) {
      if (p.sound == sound) out.push_back(p);
    }
    return out;
  }

  std::vector<std::string> drawnStrings() {
    std::vector<std::string> out;
    for (const hl::DrawCall& c : hl::drawCalls()) {
      if (c.op == hl::DrawOp::String) out.emplace_back(c.text.data());
    }
    return out;
  }

  const hl::DrawCall* drawnImage(int image) {
    for (const hl::DrawCall& c : hl::drawCalls()) {
      if (c.op != hl::DrawOp::String && c.op != hl::DrawOp::FilledBox && c.image == image)
        return &c;
    }
    return nullptr;
  }

  int frames = 0;
};

TEST_F(SceneTest, LogoFadesInAdditivelyAndGivesWayToTheTitle) {
  int spawnedAt = 0;
  double lastBlend = 0;
  while (sceneState().SceneId == SceneCode::kLogo && frames < 400) {
    ASSERT_TRUE(frame());
    const GameObject& logo = objectState().EffectPool[size_t(sceneState().logoSlot)];
    if (logo.active && logo.kind == ObjectKind::kLogoFade) {
      if (spawnedAt == 0) spawnedAt = frames;
      EXPECT_GE(logo.blendValue, lastBlend);
      lastBlend = logo.blendValue;
      const hl::DrawCall* c = drawnImage(logoImage);
      ASSERT_NE(c, nullptr) << frames;
      EXPECT_EQ(c->op, hl::DrawOp::Rotated);
      EXPECT_EQ(c->x, 320);
      EXPECT_EQ(c->y, 240);
      EXPECT_EQ(c->blend, plat::kBlendAdd);
    }
  }
  // Phase 0 runs on the first two frames; the logo comes on phase 1's tenth.
  EXPECT_EQ(spawnedAt, 12);
  EXPECT_EQ(lastBlend, 255.0);
  // It lives 220 frames, counting the one it was spawned in (12 ... 231);
  // the logo scene's next step sees it gone and hands over to the title.
  EXPECT_EQ(frames, 232);
  EXPECT_EQ(sceneState().SceneId, SceneCode::kTitle);
  EXPECT_TRUE(frame());
  EXPECT_EQ(currentPhase<TitlePhase>(), TitlePhase::kLoad) << "the title's first step ran";
}

TEST_F(SceneTest, ButtonOneHeldFromTheStartSkipsTheLogoAtOnce) {
  const int n = until(SceneCode::kTitle, sim::kButton1);
  // The logo dies the frame it appears; the scene waits out phase 1's
  // twenty frames: it ends on the step that sees 21.
  EXPECT_EQ(n, 2 + 21);
  EXPECT_EQ(sceneState().ScenePhase, 0);
}

TEST_F(SceneTest, TitleLoadsPlaysItsMusicOnceAndShowsTheMenu) {
  until(SceneCode::kTitle);
  hl::clearSoundPlays();
  std::vector<int> phases;
  while (currentPhase<TitlePhase>() != TitlePhase::kMenu) {
    // A press of button 1 while the menu is being set up does nothing.
    ASSERT_TRUE(frame(frames % 2 ? uint32_t(sim::kButton1) : 0U));
    if (phases.empty() || phases.back() != sceneState().ScenePhase)
      phases.push_back(sceneState().ScenePhase);
    if (sceneState().ScenePhase < 8) {
      EXPECT_EQ(objectState().nowLoadingVisible, 1);
      EXPECT_EQ(drawnStrings().back(), "NowLoading");
    }
  }
  EXPECT_EQ(phases, (std::vector<int>{4, 6, 8, 10}));
  EXPECT_EQ(sceneState().SceneId, SceneCode::kTitle);
  EXPECT_EQ(objectState().nowLoadingVisible, 0);
  const auto music = playsOf(bgmSound);
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0].mode, plat::kPlayOnce);
  EXPECT_FALSE(hl::imageInfo(logoImage).valid) << "the logo went with the old sheet";

  ASSERT_TRUE(frame());
  const struct {
    int image, x, y;
  } pictures[] = {
      {titleImage, 100, 50},          {menuEntryImages[0], 215, 200},
      {menuEntryImages[1], 215, 235}, {menuEntryImages[2], 215, 270},
      {footerImage, 93, 420},         {menuCursorImage, 155, 200},
  };
  for (const auto& p : pictures) {
    const hl::DrawCall* c = drawnImage(p.image);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->op, hl::DrawOp::Image);
    EXPECT_EQ(c->x, p.x);
    EXPECT_EQ(c->y, p.y);
  }
  EXPECT_EQ(hl::imageInfo(menuEntryImages[2]).top, 128);
  // The frame-rate line is there in every scene.
  EXPECT_EQ(drawnStrings().front().rfind("FPS = ", 0), 0u);
}

TEST_F(SceneTest, CursorMovesOnPressesOnlyWithASoundPerChange) {
  toMenu();
  const GameObject& cursor = objectState().EffectPool[size_t(sceneState().cursorSlot)];
  const struct {
    uint32_t buttons;
    int selection;
    bool sound;
  } steps[] = {
      {sim::kUp, 1, false},  // against the top: nothing
      {0, 1, false},          {sim::kDown, 2, true},
      {sim::kDown, 2, false},  // held: no repeat
      {0, 2, false},          {sim::kDown, 3, true},
      {0, 3, false},          {sim::kDown, 3, false},             // against the bottom
      {0, 3, false},          {sim::kUp | sim::kDown, 3, false},  // up then down: back where it was
      {0, 3, false},          {sim::kUp, 2, true},
  };
  for (const auto& s : steps) {
    hl::clearSoundPlays();
    ASSERT_TRUE(frame(s.buttons));
    EXPECT_EQ(menuSelection(cursor), s.selection);
    EXPECT_EQ(playsOf(moveSound).size(), s.sound ? 1u : 0u);
    EXPECT_EQ(cursor.y, s.selection == 1 ? 200 : s.selection == 2 ? 235 : 270);
  }
}

TEST_F(SceneTest, UpAndDownTogetherOnTheFirstEntryMovesToTheSecond) {
  toMenu();
  ASSERT_TRUE(frame(sim::kUp | sim::kDown));
  EXPECT_EQ(menuSelection(objectState().EffectPool[size_t(sceneState().cursorSlot)]), 2);
}

TEST_F(SceneTest, StartEntryPreparesAPlay) {
  toMenu();
  gameState().hitCount = 5;
  gameState().score = 5;
  hl::clearSoundPlays();
  ASSERT_TRUE(frame(sim::kButton1 | sim::kDown));  // the move comes too late for this press
  EXPECT_EQ(sceneState().SceneId, SceneCode::kGame);
  EXPECT_EQ(sceneState().ScenePhase, 0);
  EXPECT_EQ(sceneState().SceneFrames, 1);
  EXPECT_EQ(sceneState().PhaseFrames, 1);
  EXPECT_EQ(gameState().hitCount, 0);
  EXPECT_EQ(gameState().score, 0);
  EXPECT_EQ(gameState().timeLeft, 3600);
  for (const GameObject& e : objectState().EffectPool) EXPECT_FALSE(e.active);
  EXPECT_EQ(playsOf(startSound).size(), 1u);
  EXPECT_TRUE(hl::soundPlaying(bgmSound)) << "the title music plays on into the game's set-up";
}

TEST_F(SceneTest, RankingShowsTheEntriesAndReturnsToTheTitle) {
  rankEntries[2].stage = kClearedStage;
  rankEntries[9].score = 1234567;
  std::snprintf(rankEntries[9].name.data(), rankEntries[9].name.size(), "%s", "ネロカの達人");
  rankEntries[4].name[0] = '\0';  // a place nobody has taken shows no name
  toMenu();
  ASSERT_TRUE(frame(sim::kDown));
  hl::clearSoundPlays();
  ASSERT_TRUE(frame(sim::kButton1));
  EXPECT_EQ(sceneState().SceneId, SceneCode::kRanking);
  EXPECT_EQ(playsOf(confirmSound).size(), 1u);
  ASSERT_TRUE(frame());
  EXPECT_FALSE(hl::soundPlaying(bgmSound));

  std::vector<std::string> lines;
  std::map<int, std::string> names;  // by line
  for (const hl::DrawCall& c : hl::drawCalls()) {
    if (c.op == hl::DrawOp::String && c.x == 150) {
      lines.emplace_back(c.text.data());
      EXPECT_EQ(c.clip, (hl::ClipRect{0, 0, 640, 480})) << "screen texts lift the clip";
    }
    if (c.op == hl::DrawOp::String && c.x == 384) {
      names[c.y] = c.text.data();
      EXPECT_EQ(c.colour, plat::makeColour(255, 240, 214)) << "names are warm white";
    }
  }
  // Each score's name on its own line, beside it.
  EXPECT_EQ(names.size(), 9u);
  EXPECT_EQ(names[100], rankEntries[0].name.data());
  EXPECT_EQ(names[280], "ネロカの達人");
  EXPECT_EQ(names.count(180), 0u);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "これまでの成績です。");
  EXPECT_EQ(lines[1], " 1位      10点");
  EXPECT_EQ(lines[3], " 3位       8点 クリア");
  EXPECT_EQ(lines[10], "10位 1234567点");
  EXPECT_EQ(lines[11], "ボタン(2)で戻ります");

  for (int i = 0; i < 5; ++i) ASSERT_TRUE(frame(sim::kButton1));  // not the way back
  EXPECT_EQ(sceneState().SceneId, SceneCode::kRanking);
  ASSERT_TRUE(frame(sim::kButton2));
  EXPECT_EQ(sceneState().SceneId, SceneCode::kTitle);
  hl::clearSoundPlays();
  while (currentPhase<TitlePhase>() != TitlePhase::kMenu) ASSERT_TRUE(frame());
  EXPECT_EQ(playsOf(bgmSound).size(), 1u) << "the title music starts again";
  int texts = 0;
  for (const TextObject& t : objectState().TextPool) texts += t.active;
  EXPECT_EQ(texts, 0);
}

TEST_F(SceneTest, QuitEntryChimesAndEndsTheLoopOnTheNextFrame) {
  toMenu();
  ASSERT_TRUE(frame(sim::kDown));
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame(sim::kDown));
  hl::clearSoundPlays();
  ASSERT_TRUE(frame(sim::kButton1));  // the quit frame itself completes
  EXPECT_EQ(sceneState().quitRequested, 1);
  EXPECT_EQ(playsOf(confirmSound).size(), 1u);
  EXPECT_FALSE(hl::soundValid(bgmSound));
  const int32_t before = plat::timeMs();
  EXPECT_FALSE(frame());
  shutDown();
  EXPECT_EQ(plat::timeMs() - before, 1000) << "the chime gets its second";
}

// The pause button on each scene, pressed once there: it pauses the play
// and nothing else, and a scene it does not pause goes on.
TEST_F(SceneTest, PauseButtonPausesThePlayAndNoOtherScene) {
  const struct {
    SceneCode scene;
    std::function<void()> reach;
    bool pauses;
  } cases[] = {
      {SceneCode::kLogo, [] {}, false},
      {SceneCode::kTitle, [this] { toMenu(); }, false},
      {SceneCode::kRanking,
       [this] {
         toMenu();
         ASSERT_TRUE(frame(sim::kDown));
         ASSERT_TRUE(frame());
         ASSERT_TRUE(frame(sim::kButton1));
         until(SceneCode::kRanking);
         while (currentPhase<RankingPhase>() != RankingPhase::kWaitForButton) ASSERT_TRUE(frame());
       },
       false},
      {SceneCode::kGame,
       [this] {
         toMenu();
         ASSERT_TRUE(frame(sim::kButton1));
         ASSERT_TRUE(frame());
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.scene));
    TearDown();
    SetUp();
    c.reach();
    ASSERT_EQ(sceneState().SceneId, c.scene);
    ASSERT_EQ(gameState().paused, 0);
    const int32_t sceneFrames = sceneState().SceneFrames;
    ASSERT_TRUE(frame(sim::kButton4));
    EXPECT_EQ(gameState().paused, c.pauses ? 1 : 0);
    if (!c.pauses && sceneState().SceneId == c.scene) {
      EXPECT_EQ(sceneState().SceneFrames, sceneFrames + 1) << "the scene stood still";
    }
  }
}

TEST_F(SceneTest, PauseButtonWorksOnlyInTheGame) {
  toMenu();
  ASSERT_TRUE(frame(sim::kButton4));
  EXPECT_EQ(gameState().paused, 0);
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame(sim::kButton1));
  ASSERT_TRUE(frame(sim::kButton4));
  EXPECT_EQ(gameState().paused, 1);
  const int32_t sceneFrames = sceneState().SceneFrames;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(frame(sim::kButton4));  // held: no toggle
  EXPECT_EQ(gameState().paused, 1);
  EXPECT_EQ(sceneState().SceneFrames, sceneFrames);
  const auto strings = drawnStrings();
  EXPECT_NE(std::find(strings.begin(), strings.end(), "きゅうけい"), strings.end());
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame(sim::kButton4));
  EXPECT_EQ(gameState().paused, 0);
  EXPECT_EQ(sceneState().SceneFrames, sceneFrames + 1);
}

}  // namespace
