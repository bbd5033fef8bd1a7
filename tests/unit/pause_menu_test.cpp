// The pause menu of a play, driven from start-up by key presses: it opens
// with the pause on resume, moves with up and down (and W, S), chooses with
// Z, Return, Space or keypad Enter; resume is the pause button's press in
// the play's input (a replay cannot tell it from V), restart begins a new
// play at once exactly as the title's start entry does, and restart and
// back to the title give the play up: no entry, no replay kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/pause_menu.h"
#include "files/options_file.h"
#include "files/replay_file.h"
#include "game/assets.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/ui_texts.h"
#include "input/buttons.h"
#include "platform/headless/headless.h"
#include "scenes/front_scenes.h"
#include "scenes/game_scene.h"
#include "scenes/scene_state.h"
#include "tests/support/key_driven.h"
#include "tools/verify/replay_verify.h"

namespace {

namespace hl = plat::headless;
namespace fs = std::filesystem;

class PauseMenuTest : public test_support::KeyDrivenTest {
 protected:
  // From start-up into the running seconds of a play, started with Return.
  void intoPlay() {
    toTitleMenu();
    tap(plat::kScanReturn);
    ASSERT_EQ(sceneState().SceneId, SceneCode::kGame);
    for (int i = 0; i < kBound && gameState().timeLeft > kPlayFrames - 120; ++i) {
      keys({i % 40 < 20 ? plat::kScanRight : plat::kScanDown});
    }
    ASSERT_LT(gameState().timeLeft, kPlayFrames - 60);
  }

  void pause() {
    tap(plat::kScanV);
    ASSERT_EQ(gameState().paused, 1);
    ASSERT_TRUE(pauseMenuShown());
  }

  // Where the cursor is drawn (its top), or -1.
  int cursorY() {
    for (const hl::DrawCall& c : hl::drawCalls()) {
      if (c.op == hl::DrawOp::Image && c.image == pauseCursorImage) return c.y;
    }
    return -1;
  }

  // The play's replay as recorded so far.
  std::vector<uint8_t> recordingNow() {
    return replay::writeReplay(recordingAsRecord("player1", 0));
  }
};

TEST_F(PauseMenuTest, ThePauseShowsItsMenuOnAPanelInEitherLanguage) {
  intoPlay();
  pause();
  EXPECT_EQ(pauseMenuCursor(), 0);
  for (const char* s : {"きゅうけい", "つづける", "やりなおす", "タイトルへ",
                        "↑↓ えらぶ　Z けってい", "V でつづける"}) {
    EXPECT_TRUE(drawn(s)) << s;
  }
  const int onResume = cursorY();
  ASSERT_GT(onResume, 0) << "the title's cursor is drawn";
  tap(plat::kScanDown);
  EXPECT_EQ(pauseMenuCursor(), 1);
  EXPECT_EQ(cursorY(), onResume + 35);
  tap(plat::kScanS);  // S moves as the down arrow does
  EXPECT_EQ(pauseMenuCursor(), 2);
  tap(plat::kScanDown);
  EXPECT_EQ(pauseMenuCursor(), 2) << "the cursor stops at the last entry";
  tap(plat::kScanW);
  tap(plat::kScanUp);
  tap(plat::kScanUp);
  EXPECT_EQ(pauseMenuCursor(), 0);

  setLanguage(Language::kEnglish);
  idle(1);
  for (const char* s :
       {"PAUSED", "Resume", "Restart", "To the title", "↑↓ choose  Z select", "V to go on"}) {
    EXPECT_TRUE(drawn(s)) << s;
  }
  EXPECT_FALSE(drawn("つづける"));
  EXPECT_EQ(gameState().paused, 1) << "moving the cursor never resumes";
}

// Resume from the menu is the pause button's press: recorded the same, so a
// play resumed with Return, Space or keypad Enter is byte for byte the play
// resumed with V. Z resumes too, and is also the speed button it is.
TEST_F(PauseMenuTest, ResumeIsThePauseButtonsPressInThePlaysInput) {
  struct Case {
    const char* what;
    int key;
    bool sameAsV;
  };
  const Case cases[] = {
      {"V", plat::kScanV, true},         {"Return", plat::kScanReturn, true},
      {"Space", plat::kScanSpace, true}, {"keypad Enter", plat::kScanKeypadEnter, true},
      {"Z", plat::kScanZ, false},
  };
  std::vector<uint8_t> byV;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    intoPlay();
    pause();
    idle(30);
    tap(c.key);
    EXPECT_EQ(gameState().paused, 0);
    EXPECT_FALSE(pauseMenuShown());
    for (int i = 0; i < 300; ++i) keys({i % 50 < 25 ? plat::kScanLeft : plat::kScanUp});
    const std::vector<uint8_t> recorded = recordingNow();
    if (byV.empty()) byV = recorded;
    EXPECT_EQ(recorded == byV, c.sameAsV);
  }
}

// A key already down as the pause began is no choice in the menu.
TEST_F(PauseMenuTest, AKeyHeldAsThePauseBeganChoosesNothing) {
  intoPlay();
  keys({plat::kScanV, plat::kScanReturn});
  ASSERT_EQ(gameState().paused, 1);
  for (int i = 0; i < 30; ++i) keys({plat::kScanReturn});
  EXPECT_EQ(gameState().paused, 1);
  keys({});
  tap(plat::kScanReturn);
  EXPECT_EQ(gameState().paused, 0);
}

struct Abandon {
  const char* what;
  int downs;  // presses of the down arrow from resume
};

// Restart and back to the title give the play up: its ranking entry, its
// replay (last.nrp and the ranking's) are never made.
TEST_F(PauseMenuTest, RestartAndBackToTheTitleLeaveNoEntryAndNoReplay) {
  for (const Abandon& a : {Abandon{"restart", 1}, Abandon{"to the title", 2}}) {
    SCOPED_TRACE(a.what);
    SetUp();
    const fs::path score = sysdata() / "score.hsd";
    const std::vector<uint8_t> ranking = bytesOf(score);
    ASSERT_FALSE(ranking.empty()) << "start-up writes the default ranking";
    intoPlay();
    for (int i = 0; i < 200; ++i) keys({i % 30 < 15 ? plat::kScanRight : plat::kScanUp});
    pause();
    for (int i = 0; i < a.downs; ++i) tap(plat::kScanDown);
    hl::clearSoundPlays();
    tap(plat::kScanSpace);
    EXPECT_EQ(gameState().paused, 0);
    EXPECT_FALSE(pauseMenuShown());
    for (int i = 0; i < 120; ++i) keys({});
    EXPECT_EQ(bytesOf(score), ranking);
    EXPECT_FALSE(fs::exists(sysdata() / "replays" / "last.nrp"));
    const auto played = hl::soundPlays();
    const int cue = a.downs == 1 ? startSound : confirmSound;
    EXPECT_TRUE(std::any_of(played.begin(), played.end(),
                            [&](const hl::SoundPlay& p) { return p.sound == cue; }));
    if (a.downs == 1) {
      EXPECT_EQ(sceneState().SceneId, SceneCode::kGame) << "a new play";
      EXPECT_EQ(gameState().score, 0);
      EXPECT_EQ(gameState().timeLeft, kPlayFrames) << "still in its fade-in";
    } else {
      EXPECT_EQ(sceneState().SceneId, SceneCode::kTitle);
    }
  }
}

// The play a restart begins is a play as the title's start entry begins
// one: frame by frame the same state under the same input, and its replay,
// kept when it ends, verifies to its score.
TEST_F(PauseMenuTest, RestartBeginsANewPlayAtOnceAsTheTitlesStartEntryDoes) {
  const auto input = [](int i) {
    return i % 97 < 40 ? plat::kScanRight : i % 97 < 70 ? plat::kScanUp : plat::kScanLeft;
  };
  // The reference: a play started from the title, its state after each frame.
  intoPlay();
  pause();
  tap(plat::kScanDown);
  tap(plat::kScanDown);
  tap(plat::kScanReturn);  // to the title
  toTitleMenu();
  keys({plat::kScanReturn});  // the start entry
  ASSERT_EQ(sceneState().SceneId, SceneCode::kGame);
  std::vector<uint64_t> fromTitle;
  for (int i = 0; i < 900; ++i) {
    keys({input(i)});
    fromTitle.push_back(playStateDigest() ^ uint64_t(sceneState().SceneFrames) << 40);
  }

  SetUp();
  intoPlay();
  pause();
  tap(plat::kScanDown);
  keys({plat::kScanReturn});  // restart, the key held as the title's was
  ASSERT_EQ(sceneState().SceneId, SceneCode::kGame);
  EXPECT_EQ(sceneState().SceneFrames, 1) << "the next frame is the new play's first";
  std::vector<uint64_t> restarted;
  for (int i = 0; i < 900; ++i) {
    keys({input(i)});
    restarted.push_back(playStateDigest() ^ uint64_t(sceneState().SceneFrames) << 40);
  }
  // From the play's set-up on (its second frame seeds the generator), the
  // same; before it only the count of draws since start-up may differ, and
  // the restarted play's is the re-run's.
  ASSERT_EQ(restarted.size(), fromTitle.size());
  EXPECT_TRUE(std::equal(restarted.begin() + 1, restarted.end(), fromTitle.begin() + 1));

  for (int i = 0; i < kBound && sceneState().SceneId == SceneCode::kGame; ++i) keys({input(i)});
  const int32_t scored = gameState().score;
  const std::vector<uint8_t> kept = bytesOf(sysdata() / "replays" / "last.nrp");
  ASSERT_FALSE(kept.empty()) << "the restarted play ended and kept its replay";
  const replay::VerifyReport v = replay::verifyReplay(kept);
  EXPECT_EQ(v.verdict, replay::Verdict::kOk) << v.error;
  EXPECT_EQ(v.score, scored);
}

// A play that follows another in the same run (from the title, or by a
// restart) re-runs to its score: it starts from a fresh player slot, as its
// re-run does, not from where the last play's spirit was left.
TEST_F(PauseMenuTest, APlayAfterAnotherInTheSameRunVerifies) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "restarted" : "from the title");
    SetUp();
    intoPlay();
    for (int i = 0; i < kBound && sceneState().SceneId == SceneCode::kGame; ++i) {
      keys({plat::kScanRight});
    }
    const replay::VerifyReport first =
        replay::verifyReplay(bytesOf(sysdata() / "replays" / "last.nrp"));
    ASSERT_EQ(first.verdict, replay::Verdict::kOk) << first.error;
    if (restart) {
      intoPlay();
      pause();
      tap(plat::kScanDown);
      tap(plat::kScanReturn);
    } else {
      toTitleMenu();
      keys({plat::kScanReturn});
    }
    ASSERT_EQ(sceneState().SceneId, SceneCode::kGame);
    for (int i = 0; i < kBound && sceneState().SceneId == SceneCode::kGame; ++i) {
      keys({i % 50 < 20 ? plat::kScanRight : plat::kScanUp});
    }
    const replay::VerifyReport second =
        replay::verifyReplay(bytesOf(sysdata() / "replays" / "last.nrp"));
    EXPECT_EQ(second.verdict, replay::Verdict::kOk) << second.desyncSecond;
    EXPECT_EQ(second.score, gameState().score);
  }
}

// Watched replays have no menu: the watcher's keys cannot change a play.
TEST_F(PauseMenuTest, NoMenuWithoutAPausedPlayOfThePlayersOwn) {
  idle(5);
  EXPECT_FALSE(pauseMenuShown());
  EXPECT_EQ(stepPauseMenu(FrameInput{0, kBitButton1}), PauseChoice::kNone);
  intoPlay();
  EXPECT_FALSE(pauseMenuShown()) << "not before the pause";
  tap(plat::kScanReturn);
  EXPECT_EQ(gameState().paused, 0) << "Return is no pause and no menu choice in a play";
}

}  // namespace
