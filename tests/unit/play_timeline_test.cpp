// The play's timeline as a whole: phases, waves, strips, fade, music, and
// the time running out.
#include <gtest/gtest.h>

#include <map>

#include "game/assets.h"
#include "game/effects.h"
#include "game/play_state.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/renderer.h"
#include "scenes/game_scene.h"
#include "scenes/scene_state.h"
#include "tests/support/program.h"

namespace {

using test_support::PlayTest;

// Steps a real play frame by frame and compares it with exact step counts. Each test begins with a
// play from the fixture, moves time on with step() and reads the shared scene, game and object
// state between steps. The first test runs until the scene leaves kGame and books each step and
// its launches under the phase it started in. The others follow the opening, where the frame of an
// event is what counts, so an extra step() before a check shifts the numbers after it.
TEST_F(PlayTest, PhasesLastAndLaunchAsScheduledUntilTheTimeRunsOut) {
  std::map<PlayPhase, int> steps, launches;
  int phase14StepWhenTimeRanOut = 0;
  int launchedWhenTimeRanOut = 0;
  while (sceneState().SceneId == SceneCode::kGame) {
    // Read before step(), which may move on to the next phase: the step that changes the phase
    // still counts for the one it began in.
    const PlayPhase phase = currentPhase<PlayPhase>();
    const int before = sceneState().bulletsLaunched;
    const bool timeWasLeft = gameState().timeLeft > 0;
    step();
    steps[phase] += 1;
    launches[phase] += sceneState().bulletsLaunched - before;
    // Picks the step on which the clock crosses zero. Later steps begin with no time left, so they
    // leave both values alone.
    if (timeWasLeft && gameState().timeLeft <= 0) {
      phase14StepWhenTimeRanOut = steps[PlayPhase::kWave5];
      launchedWhenTimeRanOut = sceneState().bulletsLaunched;
    }
  }
  EXPECT_EQ(steps[PlayPhase::kEnter], 1);
  EXPECT_EQ(steps[PlayPhase::kSetUp], 1);
  EXPECT_EQ(steps[PlayPhase::kFadeIn], 501);
  const struct {
    PlayPhase phase;
    int steps, launched;
  } waves[] = {
      {PlayPhase::kWave1, 901, 90},
      {PlayPhase::kWave2, 901, 120},
      {PlayPhase::kWave3, 901, 180},
      {PlayPhase::kWave4, 601, 160},
  };
  for (const auto& w : waves) {
    EXPECT_EQ(steps[w.phase], w.steps) << "phase " << int(w.phase);
    EXPECT_EQ(launches[w.phase], w.launched) << "phase " << int(w.phase);
  }
  // The clock stands at 3599 when the waves begin, and 901 + 901 + 901 + 601 + 295 = 3599, so it
  // runs out on step 295 of the fifth wave.
  EXPECT_EQ(phase14StepWhenTimeRanOut, 295);
  EXPECT_EQ(launchedWhenTimeRanOut, 747);
  EXPECT_EQ(launchedWhenTimeRanOut - 90 - 120 - 180 - 160, 197);
  // The closing sequence: 401 more steps of the player, then the title.
  EXPECT_EQ(sceneState().SceneId, SceneCode::kTitle);
  EXPECT_FALSE(objectState().PlayerSlot.active);
}

// A strip spawned this frame has already moved once, in this frame's update.
int newStrips(int32_t image, double speed) {
  int n = 0;
  for (const GameObject& e : objectState().EffectPool) {
    // The match is exact: a strip set at -400 and moved once stands at -400 + 1.65. One frame
    // later it no longer matches, so a strip is not counted twice.
    n += e.active && e.kind == ObjectKind::kBackgroundStrip && e.image == image &&
         e.rect[1] == -400.0 + speed;
  }
  return n;
}

TEST_F(PlayTest, BackgroundStripsFollowTheSceneFrames) {
  std::vector<int> spawnsA, spawnsB;
  for (int frame = 1; frame <= 500; ++frame) {
    step();
    if (newStrips(slowStripImage, 1.65) > 0) spawnsA.push_back(frame);
    if (newStrips(fastStripImage, 3.47) > 0) spawnsB.push_back(frame);
  }
  // Both kinds start together on the third step, when the fade-in phase begins.
  EXPECT_EQ(spawnsA, (std::vector<int>{3, 245, 487}));
  // The gaps follow from the speeds: 115 steps at 3.47 cover 399.05, and 242 steps at 1.65 cover
  // 399.3, so the next strip comes just before the last has moved 400.
  EXPECT_EQ(spawnsB, (std::vector<int>{3, 118, 233, 348, 463}));
  for (const GameObject& e : objectState().EffectPool) {
    if (!e.active || e.kind != ObjectKind::kBackgroundStrip) continue;
    if (e.image == fastStripImage) {
      EXPECT_EQ(e.layer, DrawLayer::kBackOverlay);
      EXPECT_EQ(e.blendMode, plat::kBlendAdd);
      EXPECT_EQ(e.blendValue, 96.0);
    } else {
      EXPECT_EQ(e.layer, DrawLayer::kBack);
      EXPECT_EQ(e.blendMode, plat::kBlendNone);
    }
  }
}

TEST_F(PlayTest, FadeInMusicAndPlayerFollowTheSetUpPhase) {
  step();  // phase 0
  EXPECT_EQ(objectState().nowLoadingVisible, 1);
  step();  // phase 1: loads the game sheet and music
  EXPECT_EQ(objectState().FadeLevel, 0.0);
  EXPECT_TRUE(plat::headless::soundValid(bgmSound));
  EXPECT_EQ(plat::headless::soundLoopPositionMs(bgmSound), 14500);
  EXPECT_TRUE(plat::headless::imageInfo(startBannerImage).valid);
  // Forgets the sounds played so far, so that the list can be empty at frame 259 and hold just the
  // music at 260.
  plat::headless::clearSoundPlays();

  // Frames of the fade-in phase, as the script counts them.
  for (int frame = 1; frame <= 501; ++frame) {
    step();
    if (frame <= 220) {
      ASSERT_EQ(objectState().FadeLevel, 0.0) << frame;
    }
    if (frame == 200) {
      EXPECT_EQ(objectState().nowLoadingVisible, 1);
    }
    if (frame == 201) {
      EXPECT_EQ(objectState().nowLoadingVisible, 0);
    }
    if (frame == 399) {
      // Frame 399 is the 179th after 220, at 1.4 each: 250.6. One more addition would give only
      // 252, so the 255 expected from frame 400 is a jump to the full value.
      EXPECT_NEAR(objectState().FadeLevel, 179 * 1.4, 1e-9);
    }
    if (frame >= 400) {
      ASSERT_EQ(objectState().FadeLevel, 255.0) << frame;
    }
    if (frame == 259) {
      EXPECT_TRUE(plat::headless::soundPlays().empty());
    }
    if (frame == 260) {
      ASSERT_EQ(plat::headless::soundPlays().size(), 1u);
      EXPECT_EQ(plat::headless::soundPlays()[0].sound, bgmSound);
      EXPECT_EQ(plat::headless::soundPlays()[0].mode, plat::kPlayLoop);
    }
    if (frame == 299) {
      EXPECT_FALSE(objectState().PlayerSlot.active);
    }
    if (frame == 300) {
      EXPECT_TRUE(objectState().PlayerSlot.active);
      int halos = 0, banners = 0;
      for (const GameObject& e : objectState().EffectPool) {
        halos += e.active && e.kind == ObjectKind::kPlayerHalo;
        banners += e.active && e.kind == ObjectKind::kBanner && e.image == startBannerImage;
      }
      EXPECT_EQ(halos, 2);
      EXPECT_EQ(banners, 1);
    }
    // The script puts the clock back every step; the player, who runs after
    // it, takes at most one frame off.
    ASSERT_GE(gameState().timeLeft, 3599) << "the clock must not run before the waves";
  }
  EXPECT_EQ(currentPhase<PlayPhase>(), PlayPhase::kWave1);
  for (int i = 0; i < 10; ++i) step();
  EXPECT_EQ(gameState().timeLeft, 3589);
}

}  // namespace
