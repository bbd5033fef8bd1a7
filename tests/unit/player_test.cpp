// The player: entry, steering, invincibility, catching and the end of a play.
#include <gtest/gtest.h>

#include "app/frame_loop.h"
#include "app/program_state.h"
#include "files/config_file.h"
#include "game/assets.h"
#include "game/bullet.h"
#include "game/effects.h"
#include "game/play_state.h"
#include "game/player.h"
#include "game/ranking.h"
#include "game/sound_cues.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "platform/headless/headless.h"
#include "scenes/scene_state.h"
#include "tools/sim/sim_runner.h"

namespace {

// Drives the player object with scripted buttons and checks it from its entry to the saved score.
// The fixture builds a game scene in a phase without a script, so what changes comes from the
// player and the bullets a test lays down. The player goes through an entry, then control with an
// invincible start, then the ended step. skipEntry() and skipInvincibility() carry a test to the
// stage it needs, and both count on a player just spawned.
constexpr double kDiag45 = 4.5 / 1.41421356;
// Both diagonals divide by the rounded 1.41421356. The steering test compares exactly, so a more
// precise root here would make it fail.
constexpr double kDiag75 = 7.5 / 1.41421356;

class PlayerTest : public ::testing::Test {
 protected:
  // Scene phase, scene frames and clock are written after setScene(), and the player is spawned
  // last, into the prepared scene. It starts in its entry, so a test that steers has to call
  // skipEntry() first.
  void SetUp() override {
    resetProgramState();
    plat::headless::reset();
    plat::headless::setRecording(false);
    setRankingOnDisk(false);
    setDefaultRanking(rankPlaces());
    rankMagic = kRankMagicValue;
    loadStartUpAssets();
    // The game scene in a phase with no script, so only the objects act.
    setScene(SceneCode::kGame);
    sceneState().ScenePhase = 1000;
    sceneState().SceneFrames = 1;
    gameState().timeLeft = kPlayFrames;
    spawnPlayer();
  }

  // Runs one frame with just these buttons down. A button left out counts as released, which makes
  // the second kButton4 in the pause test a new press.
  void step(uint32_t buttons = 0) {
    sim::holdScriptButtons(buttons);
    runFrameSteps();
  }

  // A failed ASSERT in here leaves only this helper; the test that called it goes on.
  void skipEntry() {
    for (int i = 0; i < 80; ++i) step();
    ASSERT_EQ(playerStep(), PlayerStep::kControl);
  }

  // The 150th step of control already catches bullets, so lay them down after this call: one
  // within reach earlier would be taken in here.
  void skipInvincibility() {
    skipEntry();
    for (int i = 0; i < 150; ++i) step();
  }

  // Writes straight into the slot the test names, without a search for a free one, and replaces
  // whatever is there. That lets a test fix the order in which bullets are met. The last argument,
  // 10, is the radius that adds to the player's 30.
  GameObject& restingBullet(int slot, double x, double y) {
    GameObject& b = objectState().BulletPool[size_t(slot)];
    spawnBullet(b, x, y, 0.0, 0.0, bulletImage, 10.0);
    return b;
  }
};

TEST_F(PlayerTest, EntryShrinksAndBlinksWithoutControl) {
  EXPECT_EQ(objectState().PlayerSlot.scale, 3.0);
  for (int frame = 1; frame <= 80; ++frame) {
    // Read before the step, since the blink goes by the count the frame starts with: in each run
    // of five, counts 0 to 2 hide the figure, 3 and 4 show it.
    const int counted = objectState().PlayerSlot.phase.stepFrames;
    step(sim::kUp | sim::kRight);
    ASSERT_EQ(objectState().PlayerSlot.visible, counted % 5 > 2) << frame;
    ASSERT_EQ(objectState().PlayerSlot.x, 180.0);
    ASSERT_EQ(objectState().PlayerSlot.y, 280.0);
    // 72 subtractions of 0.025 land a hair above 1.2; the next one clamps.
    if (frame == 72) {
      EXPECT_NEAR(objectState().PlayerSlot.scale, 1.2, 1e-12);
    }
    if (frame >= 73) {
      ASSERT_EQ(objectState().PlayerSlot.scale, 1.2) << frame;
    }
  }
  EXPECT_EQ(playerStep(), PlayerStep::kControl);
  EXPECT_EQ(objectState().PlayerSlot.phase.stepFrames, 0);
}

TEST_F(PlayerTest, DirectionsTakeTheFirstMatchingRule) {
  const struct {
    uint32_t buttons;
    double dx, dy;
  } cases[] = {
      {sim::kUp, 0, -4.5},
      {sim::kRight, 4.5, 0},
      {sim::kDown, 0, 4.5},
      {sim::kLeft, -4.5, 0},
      {sim::kUp | sim::kRight, kDiag45, -kDiag45},
      {sim::kRight | sim::kDown, kDiag45, kDiag45},
      {sim::kDown | sim::kLeft, -kDiag45, kDiag45},
      {sim::kLeft | sim::kUp, -kDiag45, -kDiag45},
      {sim::kUp | sim::kDown, 0, -4.5},                                       // up wins
      {sim::kRight | sim::kLeft, 4.5, 0},                                     // right wins
      {sim::kUp | sim::kRight | sim::kDown | sim::kLeft, kDiag45, -kDiag45},  // up-right
      {sim::kButton1, 0, 0},  // speed alone moves nothing
      {sim::kButton1 | sim::kLeft, -7.5, 0},
      {sim::kButton1 | sim::kDown | sim::kLeft, -kDiag75, kDiag75},
      {0, 0, 0},
  };
  skipEntry();
  for (const auto& c : cases) {
    objectState().PlayerSlot.x = 180.0;
    objectState().PlayerSlot.y = 200.0;
    step(c.buttons);
    EXPECT_EQ(objectState().PlayerSlot.x, 180.0 + c.dx) << "buttons " << c.buttons;
    EXPECT_EQ(objectState().PlayerSlot.y, 200.0 + c.dy) << "buttons " << c.buttons;
  }
}

TEST_F(PlayerTest, StaysInsideTheClampRectangle) {
  skipEntry();
  const struct {
    uint32_t buttons;
    double x, y;
  } corners[] = {
      {sim::kUp | sim::kRight, 352, 38},
      {sim::kDown | sim::kLeft, 8, 362},
      {sim::kLeft | sim::kUp, 8, 38},
      {sim::kRight | sim::kDown, 352, 362},
  };
  for (const auto& c : corners) {
    // At speed 7.5 a diagonal step moves about 5.3 on each axis, so 120 steps cover some 636, more
    // than the 344 by 324 of the rectangle. Each corner is reached from the one before.
    for (int i = 0; i < 120; ++i) {
      step(c.buttons | sim::kButton1);
      ASSERT_GE(objectState().PlayerSlot.x, 8.0);
      ASSERT_LE(objectState().PlayerSlot.x, 352.0);
      ASSERT_GE(objectState().PlayerSlot.y, 38.0);
      ASSERT_LE(objectState().PlayerSlot.y, 362.0);
    }
    EXPECT_EQ(objectState().PlayerSlot.x, c.x);
    EXPECT_EQ(objectState().PlayerSlot.y, c.y);
  }
}

TEST_F(PlayerTest, BanksIntoTurnsAndStraightensUp) {
  skipEntry();
  // Coming out of the entry the figure leans for twelve frames, then stands.
  for (int frame = 1; frame <= 14; ++frame) {
    step();
    EXPECT_EQ(objectState().PlayerSlot.image, frame >= 13 ? playerUprightImage : playerBankingImage)
        << frame;
  }
  step(sim::kLeft);
  EXPECT_EQ(objectState().PlayerSlot.image, playerBankingImage);
  step(sim::kRight | sim::kLeft);  // right wins
  EXPECT_EQ(objectState().PlayerSlot.image, playerUprightImage);
}

TEST_F(PlayerTest, BulletsPassOverDuringEntryAndInvincibility) {
  // Lies on the spot where the player enters and then stands still, so the two overlap on every
  // frame until the catch.
  restingBullet(0, 180, 280);
  skipEntry();
  for (int frame = 1; frame < 150; ++frame) {
    step();
    ASSERT_TRUE(objectState().BulletPool[0].active) << "caught on invincible frame " << frame;
  }
  EXPECT_EQ(gameState().hitCount, 0);
  step();  // the 150th frame of control
  EXPECT_FALSE(objectState().BulletPool[0].active);
  EXPECT_EQ(gameState().hitCount, 1);
}

TEST_F(PlayerTest, TakesOneTouchingBulletPerFrameInSlotOrder) {
  skipInvincibility();
  const double x = objectState().PlayerSlot.x, y = objectState().PlayerSlot.y;
  // Slot 7 is filled before slot 3 and its bullet is nearer, 39 against 40, yet 3 must go first:
  // only the slot number decides.
  restingBullet(7, x + 39, y);      // touching: 30 + 10 reaches 40
  restingBullet(3, x, y + 40);      // touching exactly at the reach
  restingBullet(5, x + 40.001, y);  // just out of reach
  const int sparklesBefore = [] {
    int n = 0;
    for (const GameObject& e : objectState().EffectPool)
      n += e.active && e.kind == ObjectKind::kSparkle;
    return n;
  }();
  step();
  EXPECT_FALSE(objectState().BulletPool[3].active);
  EXPECT_TRUE(objectState().BulletPool[7].active);
  EXPECT_EQ(gameState().hitCount, 1);
  EXPECT_EQ(gameState().cueHit, 1);
  int sparkles = 0;
  for (const GameObject& e : objectState().EffectPool)
    sparkles += e.active && e.kind == ObjectKind::kSparkle;
  EXPECT_EQ(sparkles - sparklesBefore, 4);

  step();
  EXPECT_FALSE(objectState().BulletPool[7].active);
  EXPECT_EQ(gameState().hitCount, 2);
  step();
  EXPECT_TRUE(objectState().BulletPool[5].active);
  EXPECT_EQ(gameState().hitCount, 2);
  EXPECT_EQ(gameState().cueHit, 0);
}

TEST_F(PlayerTest, CatchOnTheLastFrameCountsThenTheEndSequenceSaves) {
  skipInvincibility();
  // One step now both uses up the last frame and meets the bullet, and the catch must still count.
  gameState().timeLeft = 1;
  restingBullet(0, objectState().PlayerSlot.x, objectState().PlayerSlot.y);
  step();
  EXPECT_EQ(gameState().timeLeft, 0);
  EXPECT_EQ(gameState().hitCount, 1);
  EXPECT_EQ(gameState().score, 1) << "the score is counted at the catch";
  EXPECT_EQ(playerStep(), PlayerStep::kEnded);
  EXPECT_EQ(objectState().PlayerSlot.phase.stepFrames, 0);  // a catch frame is not counted

  gameState().hitCount = gameState().score = 12;  // well inside the default ranking
  int bannerFrame = 0;
  int frames = 1;
  while (sceneState().SceneId == SceneCode::kGame && frames < 1000) {
    step();
    ++frames;
    ASSERT_TRUE(sceneState().SceneId != SceneCode::kGame || objectState().PlayerSlot.visible == 0);
    for (const GameObject& e : objectState().EffectPool) {
      if (bannerFrame == 0 && e.active && e.kind == ObjectKind::kBanner &&
          e.image == timeUpBannerImage) {
        bannerFrame = frames;
      }
    }
  }
  // Frame 1 was the catch; the ended step counts from 0: banner at 100,
  // the save once the count passes 400.
  EXPECT_EQ(bannerFrame, 102);
  // The ended step's count is 0 going into frame 2, so it is 100 at frame 102 and 401, the first
  // past 400, at frame 403.
  EXPECT_EQ(frames, 403);
  EXPECT_EQ(sceneState().SceneId, SceneCode::kTitle);
  EXPECT_FALSE(objectState().PlayerSlot.active);
  EXPECT_EQ(rankEntries[0].score, 12);
  EXPECT_EQ(rankEntries[0].stage, 1);
  EXPECT_STREQ(rankEntries[0].name.data(), "player1");
  EXPECT_EQ(rankEntries[9].score, 2);  // the old tenth fell out
}

TEST_F(PlayerTest, PauseFreezesThePlayerAndTheClock) {
  skipEntry();
  step(sim::kUp);
  // A copy, not a reference, or the checks below would compare the player with itself.
  const GameObject before = objectState().PlayerSlot;
  const int32_t timeBefore = gameState().timeLeft;
  step(sim::kButton4 | sim::kUp);  // pause pressed
  ASSERT_EQ(gameState().paused, 1);
  for (int i = 0; i < 30; ++i) step(sim::kUp);
  EXPECT_EQ(objectState().PlayerSlot.y, before.y);
  EXPECT_EQ(objectState().PlayerSlot.phase.stepFrames, before.phase.stepFrames);
  EXPECT_EQ(objectState().PlayerSlot.phase.timer, before.phase.timer);
  EXPECT_EQ(gameState().timeLeft, timeBefore);
  step(sim::kButton4 | sim::kUp);  // resume: this frame runs
  EXPECT_EQ(gameState().paused, 0);
  // The resuming frame is a full one: one move up and one frame off the clock, with nothing made
  // up for the pause.
  EXPECT_EQ(objectState().PlayerSlot.y, before.y - 4.5);
  EXPECT_EQ(gameState().timeLeft, timeBefore - 1);
}

}  // namespace
