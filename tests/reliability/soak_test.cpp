// Many whole plays in a row through the title, with seeded random steering
// and pauses: nothing goes wrong along the way (the sanitizer build checks
// every access and leak), and after each play the ranking on disk is exactly
// the top ten of the default entries and every score entered so far.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <span>

#include "game/ranking.h"
#include "tests/reliability/play_script.h"
#include "tests/reliability/ranking_file.h"
#include "tests/support/headless_boot.h"
#include "tests/support/scratch.h"
#include "tools/sim/sim_runner.h"

namespace reliability {

using namespace test_support;
namespace {

constexpr int kPlays = 40;
constexpr uint32_t kSeed = 4242;

Ranking inMemory() {
  Ranking r;
  for (size_t i = 0; i < r.size(); ++i) {
    r[i] = Entry{rankEntries[i].name.data(), rankEntries[i].score, rankEntries[i].stage};
  }
  return r;
}

TEST(Soak, PlaysInARowKeepEveryScoreInTheRanking) {
  const Scratch scratch;
  const std::filesystem::path file = scratch.path() / "score.hsd";
  const sim::InputScript script = parsedScript(playScript(kSeed, kPlays));

  Ranking expected = defaultRanking();
  int checked = 0, enteredCount = 0;
  const BootOutcome run =
      bootHeadless(script, scratch.path().string(), [&](int play, int32_t score) {
        const Ranking before = expected;
        expected = entered(expected, score);
        enteredCount += expected != before;
        std::string why;
        const auto onDisk = readRanking(file, why);
        ASSERT_TRUE(onDisk.has_value()) << "after play " << play << ": " << why;
        EXPECT_EQ(*onDisk, expected)
            << "after play " << play << " scoring " << score << "\n  disk: " << describe(*onDisk)
            << "\n  want: " << describe(expected);
        EXPECT_EQ(inMemory(), expected) << "after play " << play;
        ++checked;
      });

  ASSERT_TRUE(run.ranThrough);
  EXPECT_EQ(run.plays, kPlays);
  EXPECT_EQ(checked, kPlays);
  EXPECT_EQ(run.scene, 1) << "back at the title";
  EXPECT_GT(run.pausedFrames, 0) << "the pauses must have happened";
  // Plays that differ in input differ in score: the steering reached the game.
  const auto scores = std::span(run.scores).first(size_t(std::min(kPlays, int(run.scores.size()))));
  EXPECT_GT(std::set<int32_t>(scores.begin(), scores.end()).size(), size_t(kPlays / 4));

  // The headless runner's boot mode, fed the same script, ends the same way.
  const Scratch again;
  sim::SimOptions options;
  const std::string folder = again.path().string();
  options.sysdata = folder.c_str();
  options.bootFrames = script.totalFrames;
  const sim::SimResult viaRunner = sim::runBoot(script, options);
  std::array<int32_t, 10> expectedScores{};
  std::transform(expected.begin(), expected.end(), expectedScores.begin(),
                 [](const Entry& e) { return e.score; });
  EXPECT_EQ(viaRunner.ranking, expectedScores);
  EXPECT_EQ(viaRunner.frames, script.totalFrames);
  std::string why;
  EXPECT_EQ(readRanking(again.path() / "score.hsd", why), expected) << why;

  std::printf("[ figures  ] %d plays soaked, %lld frames, %lld of them paused, %d scores entered\n",
              run.plays, static_cast<long long>(script.totalFrames),
              static_cast<long long>(run.pausedFrames), enteredCount);
}

}  // namespace
}  // namespace reliability
