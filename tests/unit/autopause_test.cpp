// A play whose window is left (focus lost, minimised) pauses as the pause
// button would: the press is in the play's input, so the replay re-runs to
// the same score; nothing moves while away, coming back does not resume it,
// only the player's pause press does. Off by option, and never without a
// pause button to resume with.
#include <gtest/gtest.h>

#include <vector>

#include "files/game_config.h"
#include "files/options_file.h"
#include "files/replay_file.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "input/buttons.h"
#include "platform/headless/headless.h"
#include "scenes/scene_state.h"
#include "tests/support/program.h"
#include "tools/sim/input_script.h"
#include "tools/verify/replay_verify.h"

namespace {

using test_support::PlayTest;

constexpr uint8_t kPauseBit = 0x80;  // logical button 4 in the play's input

TEST_F(PlayTest, LeavingTheWindowPausesThePlayAndOnlyThePauseButtonResumesIt) {
  const struct {
    const char* what;
    bool holdingPause;  // the pause button is down (the play running) as the window is left
  } cases[] = {{"buttons up", false}, {"pause held down", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Into the play proper, its seconds running down.
    for (int i = 0; gameState().timeLeft > kPlayFrames - 300 && i < 5000; ++i) {
      step(i % 90 < 45 ? sim::kRight | sim::kButton1 : sim::kDown);
    }
    ASSERT_LE(gameState().timeLeft, kPlayFrames - 300);
    uint32_t holding = 0;
    if (c.holdingPause) {
      step(sim::kButton4);  // paused
      step();
      step(sim::kButton4);  // running again, the button still down
      ASSERT_EQ(gameState().paused, 0);
      holding = sim::kButton4;
    }
    std::vector<uint8_t> inputs;
    plat::headless::setWindowAway(true);
    for (int i = 0; i < 3 && gameState().paused == 0; ++i) {
      step(holding);
      inputs.push_back(playInputBits());
    }
    ASSERT_EQ(gameState().paused, 1);
    // Recorded as a press: up on the frame before (when it was held), down now.
    EXPECT_NE(inputs.back() & kPauseBit, 0);
    if (c.holdingPause) {
      ASSERT_EQ(inputs.size(), 2u);
      EXPECT_EQ(inputs[0] & kPauseBit, 0);
    }
    const int32_t timeAway = gameState().timeLeft, scoreAway = gameState().score;
    for (int i = 0; i < 600; ++i) step(holding);
    plat::headless::setWindowAway(false);
    for (int i = 0; i < 120; ++i) step();
    EXPECT_EQ(gameState().paused, 1) << "coming back resumed the play";
    EXPECT_EQ(gameState().timeLeft, timeAway);
    EXPECT_EQ(gameState().score, scoreAway);

    step(sim::kButton4);
    EXPECT_EQ(gameState().paused, 0);
    step();
    EXPECT_LT(gameState().timeLeft, timeAway);
    runToEnd(sim::kLeft | sim::kButton1);

    const std::vector<uint8_t> file = replay::writeReplay(recordingAsRecord("player1", 0));
    const replay::VerifyReport v = replay::verifyReplay(file);
    EXPECT_EQ(v.verdict, replay::Verdict::kOk) << v.error;
    EXPECT_EQ(v.score, gameState().score);
  }
}

TEST_F(PlayTest, NoPauseWhenItIsTurnedOffOrThereIsNoPauseButton) {
  const struct {
    const char* what;
    bool autopause;
    uint8_t pauseButton;
  } cases[] = {{"autopause=off", false, 4}, {"pause unassigned", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    gameOptions.autopause = c.autopause;
    gameConfig.buttonAssign[3] = c.pauseButton;
    for (int i = 0; gameState().timeLeft > kPlayFrames - 300 && i < 5000; ++i) step(sim::kRight);
    plat::headless::setWindowAway(true);
    const int32_t before = gameState().timeLeft;
    for (int i = 0; i < 60; ++i) step(sim::kRight);
    EXPECT_EQ(gameState().paused, 0);
    EXPECT_LT(gameState().timeLeft, before);
    plat::headless::setWindowAway(false);
    gameOptions.autopause = true;
    gameConfig.buttonAssign[3] = 4;
  }
}

}  // namespace
