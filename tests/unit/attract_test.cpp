// The idle title's demo, driven through the whole program by frames: it
// starts after twenty seconds without a key, plays the best replay kept with
// the ranking, leaves on any key or at its end, and saves nothing; off with
// attract=off; without a kept replay the record shipped with the game plays.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/replay_watch.h"
#include "game/assets.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "scenes/front_scenes.h"
#include "scenes/scene_state.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "unit_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kIdleFrames = 20 * 60;

std::map<std::string, std::vector<uint8_t>> snapshot(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> all;
  if (!fs::exists(folder)) return all;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) all[e.path().string()] = unit_support::readBytes(e.path());
  }
  return all;
}

class AttractTest : public unit_support::ProgramTest {
 protected:
  // Plays kept with the ranking as the game keeps them; returns the best score.
  int32_t keepPlays(const std::vector<const char*>& scripts) {
    int32_t best = -1;
    for (const char* text : scripts) {
      sim::InputScript script;
      std::string error;
      EXPECT_TRUE(sim::parseInputScript(text, script, error)) << error;
      sim::SimOptions options;
      options.sysdata = sysdata().c_str();
      const sim::SimResult r = sim::runPlay(script, options);
      EXPECT_TRUE(r.finished);
      best = std::max(best, r.score);
    }
    return best;
  }
  // Boots the program and waits for the title's menu; what is on disk then
  // is what every test expects to find at its end.
  void bootToMenu() {
    ProgramTest::SetUp();
    ASSERT_TRUE(startUp());
    waitForMenu();
    before_ = snapshot(sysdata());
  }
  void waitForMenu() {
    int n = 0;
    while (!(sceneState().SceneId == SceneCode::kTitle &&
             sceneState().ScenePhase == int32_t(TitlePhase::kMenu)) &&
           n < 5000) {
      ASSERT_TRUE(frame());
      ++n;
    }
    ASSERT_EQ(sceneState().ScenePhase, int32_t(TitlePhase::kMenu));
  }
  // Idle frames on the title until the demo starts, at most limit.
  int idleUntilDemo(int limit) {
    int n = 0;
    while (!watch.on && n < limit) {
      EXPECT_TRUE(frame());
      ++n;
    }
    return n;
  }
  void TearDown() override {
    EXPECT_EQ(snapshot(sysdata()), before_) << "the demo changed the ranking or its replays";
    ProgramTest::TearDown();
  }
  std::map<std::string, std::vector<uint8_t>> before_;
};

TEST_F(AttractTest, StartsAfterTwentyIdleSecondsAndAnyKeyLeavesAtOnce) {
  keepPlays({"700*\n400*R1\n900*UL\n", "500*\n600*L2\n600*U1\n"});
  bootToMenu();
  // A key before the twenty seconds are up starts the wait again.
  for (int i = 0; i < kIdleFrames - 100; ++i) ASSERT_TRUE(frame());
  ASSERT_TRUE(frame(sim::kRight));
  EXPECT_EQ(idleUntilDemo(3 * kIdleFrames), kIdleFrames);
  ASSERT_TRUE(watch.on);
  EXPECT_TRUE(watch.demo);
  EXPECT_EQ(sceneState().SceneId, SceneCode::kGame);
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(frame());
  ASSERT_TRUE(watch.on) << "no input from the watcher: the demo goes on";
  EXPECT_EQ(watch.played, 600u);
  // Any key, not only the replay's back button; none of them starts a play.
  for (const uint32_t key : {sim::kLeft, sim::kButton1, sim::kButton4}) {
    SCOPED_TRACE(key);
    if (!watch.on) {
      waitForMenu();
      ASSERT_EQ(idleUntilDemo(3 * kIdleFrames), kIdleFrames);
    }
    ASSERT_TRUE(frame(key));
    EXPECT_FALSE(watch.on);
    ASSERT_TRUE(frame(key));
    EXPECT_EQ(sceneState().SceneId, SceneCode::kTitle);
    waitForMenu();
    EXPECT_FALSE(watch.on);
  }
}

TEST_F(AttractTest, ShowsTheBestKeptReplayToItsEndAndReturnsToTheTitle) {
  const int32_t best = keepPlays({"700*\n400*R1\n900*UL\n", "300*\n2000*DR\n", "500*\n600*L2\n"});
  bootToMenu();
  ASSERT_EQ(idleUntilDemo(3 * kIdleFrames), kIdleFrames);
  int n = 0;
  while (watch.on && n < 20000) {
    ASSERT_TRUE(frame());
    ++n;
  }
  EXPECT_TRUE(watch.ended);
  EXPECT_EQ(watch.score, best);
  ASSERT_TRUE(frame());
  EXPECT_EQ(sceneState().SceneId, SceneCode::kTitle);
  // And again after another idle wait, from the menu.
  waitForMenu();
  EXPECT_EQ(idleUntilDemo(3 * kIdleFrames), kIdleFrames);
  EXPECT_TRUE(watch.demo);
}

TEST_F(AttractTest, WithoutAKeptReplayTheShippedRecordPlays) {
  bootToMenu();
  ASSERT_EQ(idleUntilDemo(3 * kIdleFrames), kIdleFrames);
  EXPECT_STREQ(watch.name.data(), "きろく");
  const uint32_t frames = watch.frames;
  int n = 0;
  while (watch.on && n < 20000) {
    ASSERT_TRUE(frame());
    ++n;
  }
  EXPECT_TRUE(watch.ended);
  EXPECT_EQ(watch.played, frames);
  EXPECT_GT(watch.score, 500);
}

TEST_F(AttractTest, NoDemoWhenOffOrWithoutAnyReplay) {
  for (const bool off : {true, false}) {
    SCOPED_TRACE(off ? "attract=off" : "no replay and no record");
    fs::remove_all(sysdata());
    if (off) {
      keepPlays({"700*\n400*R1\n900*UL\n"});
      const std::string line = "attract=off\n";
      unit_support::writeBytes(sysdata() / "options.txt", {line.begin(), line.end()});
    }
    bootToMenu();
    if (!off) setDataFolder("no-such-folder");
    EXPECT_EQ(idleUntilDemo(3 * kIdleFrames), 3 * kIdleFrames);
    setDataFolder("mirt");
    EXPECT_FALSE(watch.on);
    EXPECT_EQ(sceneState().SceneId, SceneCode::kTitle);
    EXPECT_EQ(snapshot(sysdata()), before_);
  }
}

}  // namespace
