// The name prompt, driven from start-up by key presses: the first play of a
// run that enters the ranking while the player has no name of their own
// asks for one as its result shows, the play waiting meanwhile; the name
// typed (the input method's text) goes into options.txt as neroka-settings
// --name writes it, and the play's entry and replay carry it. Asked once a
// run, never with a name set, and only where the game runs for a player.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/name_prompt.h"
#include "files/options_file.h"
#include "files/player_name.h"
#include "files/replay_file.h"
#include "game/play_state.h"
#include "game/player.h"
#include "game/ranking.h"
#include "platform/headless/headless.h"
#include "tests/support/key_driven.h"
#include "tools/verify/replay_verify.h"

namespace {

namespace hl = plat::headless;

class NamePromptTest : public test_support::KeyDrivenTest {
 protected:
  void SetUp() override {
    KeyDrivenTest::SetUp();
    name_prompt::enable(true);  // as runProgram does
  }
  // A play from the title's menu, moving about, until its time is up and
  // the result shows, or the prompt holds it.
  void playToTheResult() {
    toTitleMenu();
    tap(plat::kScanReturn);
    ASSERT_EQ(sceneState().SceneId, SceneCode::kGame);
    for (int i = 0; i < kBound && !timeUpBannerShown() && !name_prompt::isOpen(); ++i) {
      keys({i % 80 < 40 ? plat::kScanRight : plat::kScanLeft});
    }
    keys({});  // the result shown: the next frame asks, before its step
  }
  void playToTheEnd() {
    for (int i = 0; i < kBound && sceneState().SceneId == SceneCode::kGame; ++i) keys({});
    ASSERT_EQ(sceneState().SceneId, SceneCode::kTitle);
  }
  std::string keptReplaysName() {
    replay::Record r;
    std::string why;
    const std::vector<uint8_t> file = bytesOf(sysdata() / "replays" / "last.nrp");
    return replay::readReplay(file, r, why) ? r.name : "unreadable: " + why;
  }
};

TEST_F(NamePromptTest, TheFirstRankedPlayAsksAndItsEntryAndReplayCarryTheName) {
  playToTheResult();
  ASSERT_TRUE(name_prompt::isOpen());
  ASSERT_GT(placeForScore(gameState().score), 0);
  EXPECT_TRUE(drawn("ランキングにのる なまえをいれてください"));
  EXPECT_TRUE(hl::textInputOn());
  // The play waits: its time and frames stand while the name is typed.
  const int32_t frames = sceneState().SceneFrames, time = gameState().timeLeft;
  hl::typeText("ミナ");
  idle(300);
  EXPECT_EQ(sceneState().SceneFrames, frames);
  EXPECT_EQ(gameState().timeLeft, time);
  EXPECT_TRUE(drawn("ミナ"));
  // The input method is told where the field is: the typed name is drawn in it.
  const hl::ClipRect field = hl::textInputField();
  bool inField = false;
  for (const hl::DrawCall& c : hl::drawCalls()) {
    if (c.op != hl::DrawOp::String || std::strcmp(c.text.data(), "ミナ") != 0) continue;
    inField = c.x >= field.x1 && c.x < field.x2 && c.y >= field.y1 && c.y < field.y2;
  }
  EXPECT_TRUE(inField) << "field " << field.x1 << "," << field.y1 << " to " << field.x2 << ","
                       << field.y2;
  tap(plat::kScanReturn);
  EXPECT_FALSE(name_prompt::isOpen());
  EXPECT_FALSE(hl::textInputOn());
  EXPECT_STREQ(playerName(), "ミナ");
  EXPECT_EQ(textOf(sysdata() / "options.txt"), "name=ミナ\n");

  const int32_t score = gameState().score;
  playToTheEnd();
  const int place = [&] {
    for (int i = 0; i < kRankPlaces; ++i) {
      if (std::strcmp(rankEntries[size_t(i)].name.data(), "ミナ") == 0) return i + 1;
    }
    return 0;
  }();
  EXPECT_GT(place, 0) << "the entry is the new name's";
  EXPECT_EQ(keptReplaysName(), "ミナ");
  const replay::VerifyReport v = replay::verifyReplay(bytesOf(sysdata() / "replays" / "last.nrp"));
  EXPECT_EQ(v.verdict, replay::Verdict::kOk) << v.error;
  EXPECT_EQ(v.score, score);
}

TEST_F(NamePromptTest, ReturnOnNothingKeepsPlayer1AndItAsksOnceARun) {
  playToTheResult();
  ASSERT_TRUE(name_prompt::isOpen());
  tap(plat::kScanReturn);
  EXPECT_FALSE(name_prompt::isOpen());
  EXPECT_STREQ(playerName(), "player1");
  EXPECT_FALSE(std::filesystem::exists(sysdata() / "options.txt"));
  playToTheEnd();
  EXPECT_EQ(keptReplaysName(), "player1");
  playToTheResult();
  EXPECT_TRUE(timeUpBannerShown());
  EXPECT_FALSE(name_prompt::isOpen()) << "asked once a run";
}

TEST_F(NamePromptTest, NeverWithANameOrWhereNoPlayerIsAsked) {
  const struct {
    const char* what;
    bool named;
    bool enabled;
  } cases[] = {{"a name of the player's own", true, true},
               {"the simulator's run from start-up", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    name_prompt::enable(c.enabled);
    if (c.named) {
      setPlayerName("ami");
      gameOptions.named = true;
    }
    playToTheResult();
    EXPECT_TRUE(timeUpBannerShown());
    EXPECT_FALSE(name_prompt::isOpen());
    playToTheEnd();
  }
}

}  // namespace
