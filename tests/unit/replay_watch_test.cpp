// Watching replays from the ranking screen, driven through the whole program
// with scripted keys: a cursor over the places, a chosen replay played to its
// end (at normal speed and fast), held, left early; the ranking and its
// replays untouched by any of it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/program_state.h"
#include "app/replay_watch.h"
#include "files/config_file.h"
#include "files/replay_file.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "game/sound_cues.h"
#include "platform/headless/headless.h"
#include "scenes/scene_state.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "unit_fixture.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::vector<uint8_t>> snapshot(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> all;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) all[e.path().string()] = unit_support::readBytes(e.path());
  }
  return all;
}

class WatchTest : public unit_support::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Three plays of different scores, kept with the ranking as the game keeps them.
    const char* scripts[] = {"700*\n400*R1\n900*UL\n", "300*\n1*P\n1*\n1*P\n2000*DR\n",
                             "500*\n600*L2\n600*U1\n"};
    for (const char* text : scripts) {
      sim::InputScript script;
      std::string error;
      ASSERT_TRUE(sim::parseInputScript(text, script, error));
      sim::SimOptions options;
      options.sysdata = sysdata().c_str();
      ASSERT_TRUE(sim::runPlay(script, options).finished);
    }
    before_ = snapshot(sysdata());
    ProgramTest::SetUp();
    ASSERT_TRUE(startUp());
    openRanking();
  }
  void TearDown() override {
    EXPECT_EQ(snapshot(sysdata()), before_) << "watching changed the ranking or its replays";
    ProgramTest::TearDown();
  }
  // The first place that has (or has not) a replay.
  int placeWith(bool replay) {
    for (int i = 0; i < kRankPlaces; ++i) {
      if ((rankReplays[size_t(i)][0] != '\0') == replay) return i;
    }
    return -1;
  }
  void choose(int place) {
    press(sim::kDown);  // brings out the cursor on the first place
    for (int i = 0; i < place; ++i) press(sim::kDown);
    ASSERT_EQ(sceneState().rankingCursorPlace, place);
    press(sim::kButton1);
  }
  // Frames until the watch ends, at most limit.
  int watchToTheEnd(int limit = 20000) {
    int n = 0;
    while (watch.on && n < limit) {
      EXPECT_TRUE(frame());
      ++n;
    }
    return n;
  }
  std::map<std::string, std::vector<uint8_t>> before_;
};

TEST_F(WatchTest, AChosenReplayPlaysToItsEndWithTheEntrysScoreAtBothSpeeds) {
  int ranked = 0;
  for (int i = 0; i < kRankPlaces; ++i) ranked += rankReplays[size_t(i)][0] != '\0';
  ASSERT_EQ(ranked, 3);
  int normalFrames = 0;
  for (const bool fast : {false, true}) {
    for (int place = 0; place < kRankPlaces; ++place) {
      if (rankReplays[size_t(place)][0] == '\0') continue;
      SCOPED_TRACE("place " + std::to_string(place) + (fast ? " fast" : ""));
      choose(place);
      ASSERT_TRUE(watch.on);
      EXPECT_EQ(sceneState().SceneId, SceneCode::kGame);
      EXPECT_STREQ(watch.name.data(), "player1");
      if (fast) press(sim::kButton3);
      EXPECT_EQ(watch.fast, fast);
      const int frames = watchToTheEnd();
      EXPECT_FALSE(watch.on);
      EXPECT_TRUE(watch.ended);
      EXPECT_EQ(watch.played, watch.frames);
      EXPECT_EQ(watch.score, rankEntries[size_t(place)].score);
      if (place == placeWith(true)) {
        if (!fast) normalFrames = frames;
        if (fast) {
          EXPECT_LT(frames, normalFrames / 3);  // four frames a frame
        }
      }
      // Back on the ranking with the cursor where it was.
      ASSERT_TRUE(frame());
      EXPECT_EQ(sceneState().SceneId, SceneCode::kRanking);
      EXPECT_EQ(sceneState().rankingCursorPlace, place);
      press(sim::kButton2);  // to the title, and back for the next place
      EXPECT_EQ(sceneState().SceneId, SceneCode::kTitle);
      openRanking();
    }
  }
}

TEST_F(WatchTest, HoldStopsThePlayAndButtonTwoLeavesAtOnce) {
  choose(placeWith(true));
  ASSERT_TRUE(watch.on);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(frame());
  press(sim::kButton4);
  const uint32_t played = watch.played;
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(frame());
  EXPECT_EQ(watch.played, played);
  press(sim::kButton4);
  ASSERT_TRUE(frame());
  EXPECT_GT(watch.played, played);
  ASSERT_TRUE(frame(sim::kButton2));
  EXPECT_FALSE(watch.on);
  EXPECT_FALSE(watch.ended);
  ASSERT_TRUE(frame());
  EXPECT_EQ(sceneState().SceneId, SceneCode::kRanking);
}

TEST_F(WatchTest, APlaceWithoutAReplayDoesNothing) {
  const int place = placeWith(false);
  ASSERT_GE(place, 0);
  choose(place);
  EXPECT_FALSE(watch.on);
  EXPECT_EQ(sceneState().SceneId, SceneCode::kRanking);
}

// A replay the reader takes but the game cannot hold (40,004 input runs,
// 46 KiB) is refused by the watcher as by the board, by the same limit.
TEST_F(WatchTest, AReplayWithMoreRunsThanTheGameHoldsIsRefused) {
  const struct {
    uint32_t runs;
    bool watched;
  } cases[] = {{40004, false}, {replay::kMaxRuns + 1, false}, {replay::kMaxRuns, true}};
  for (const auto& c : cases) {
    replay::Record r;
    r.rulesVersion = kRulesVersion;
    r.name = "many";
    r.frames = c.runs;
    for (uint32_t i = 0; i < c.runs; ++i) r.runs.push_back({uint8_t(i % 2 != 0 ? 2 : 8), 1});
    r.digests.assign(r.frames / replay::kDigestEvery, 0);
    const std::vector<uint8_t> file = replay::writeReplay(r);
    replay::Record read;
    std::string error;
    ASSERT_TRUE(replay::readReplay(file, read, error)) << error;
    EXPECT_EQ(replay::watchable(read, &error), c.watched) << c.runs;
    std::copy(file.begin(), file.end(), watchFileBuffer().begin());
    EXPECT_EQ(startWatchingLoaded(file.size(), "a test replay"), c.watched) << c.runs;
    EXPECT_EQ(watch.on, c.watched) << c.runs;
    stopWatching();
  }
}

TEST_F(WatchTest, UntouchedTheRankingScreenHasNoCursor) {
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(frame());
  EXPECT_EQ(sceneState().rankingCursorPlace, -1);
  press(sim::kButton1);
  EXPECT_FALSE(watch.on);
  press(sim::kButton2);
  EXPECT_EQ(sceneState().SceneId, SceneCode::kTitle);
}

}  // namespace
