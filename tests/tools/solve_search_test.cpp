// neroka-solve's searches, the block beam and the catch-to-catch search: the
// play each returns verifies with the score it claims, and the same options
// give the same play on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "tools/solve/bound.h"
#include "tools/solve/catch_search.h"
#include "tools/solve/search.h"
#include "tools/verify/replay_verify.h"

namespace {

std::vector<uint8_t> recordedBytes(const std::vector<uint8_t>& inputs) {
  sim::InputScript script;
  for (uint8_t in : inputs) {
    if (!script.runs.empty() && script.runs.back().buttons == in) {
      script.runs.back().frames += 1;
    } else {
      script.runs.push_back(sim::ScriptRun{1, in});
    }
  }
  script.totalFrames = int64_t(inputs.size());
  EXPECT_TRUE(sim::runPlay(script, sim::SimOptions{}).finished);
  EXPECT_TRUE(sim::writeRecording("searched.nrp", "きろく"));
  std::FILE* f = std::fopen("searched.nrp", "rb");
  std::vector<uint8_t> bytes(1 << 20);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

solve::SearchResult searchWith(int32_t threads, uint64_t seed) {
  solve::SearchOptions o;
  o.width = 6;
  o.block = 8;
  o.threads = threads;
  o.seed = seed;
  return solve::searchBest(o, [](const solve::SearchProgress&) { return true; });
}

TEST(SolveSearch, ThePlayFoundVerifiesWithItsScore) {
  const solve::SearchResult r = searchWith(2, 7);
  ASSERT_FALSE(r.inputs.empty());
  EXPECT_GT(r.framesSearched, int64_t(r.inputs.size()));
  const replay::VerifyReport v = replay::verifyReplay(recordedBytes(r.inputs));
  EXPECT_EQ(v.verdict, replay::Verdict::kOk) << v.error;
  EXPECT_EQ(v.score, r.score);
  // Better than sitting still (97), and never past the bound.
  EXPECT_GT(r.score, 97);
  EXPECT_LE(r.score, solve::computeBound(solve::readTimetable()).value);
}

TEST(SolveSearch, SameOptionsSamePlayOnAnyNumberOfThreads) {
  // Three threads share a beam of six parents unevenly; five leave one idle
  // share when the beam is small at the start.
  const solve::SearchResult a = searchWith(1, 3), b = searchWith(2, 3), c = searchWith(2, 3);
  const solve::SearchResult d = searchWith(3, 3), e = searchWith(5, 3);
  EXPECT_EQ(a.inputs, b.inputs);
  EXPECT_EQ(b.inputs, c.inputs);
  EXPECT_EQ(a.inputs, d.inputs);
  EXPECT_EQ(a.inputs, e.inputs);
  EXPECT_EQ(a.score, c.score);
  EXPECT_EQ(a.framesSearched, c.framesSearched);
  EXPECT_EQ(a.framesSearched, e.framesSearched);
}

TEST(SolveSearch, EverySeedsPlayVerifiesWithItsScore) {
  // The seed only breaks ties; both plays still verify to what they claim.
  for (uint64_t seed : {5u, 11u}) {
    const solve::SearchResult r = searchWith(2, seed);
    const replay::VerifyReport v = replay::verifyReplay(recordedBytes(r.inputs));
    EXPECT_EQ(v.verdict, replay::Verdict::kOk) << seed;
    EXPECT_EQ(v.score, r.score) << seed;
  }
}

TEST(SolveSearch, AGuidedSearchEndsOnItsGuideOrAboveIt) {
  // The guide: a play a wider beam found. A beam of one alone ends lower;
  // guided, it keeps the guide's path beside its own and ends at the guide's
  // score at least, on a play that verifies.
  for (uint64_t seed : {3u, 9u}) {
    SCOPED_TRACE(seed);
    const solve::SearchResult wide = searchWith(2, seed);
    solve::SearchOptions o;
    o.width = 1;
    o.block = 8;
    o.threads = 2;
    o.seed = seed;
    const solve::SearchResult alone =
        solve::searchBest(o, [](const solve::SearchProgress&) { return true; });
    ASSERT_LT(alone.score, wide.score);
    o.width = 2;
    o.guide = wide.inputs;
    const solve::SearchResult guided =
        solve::searchBest(o, [](const solve::SearchProgress&) { return true; });
    const replay::VerifyReport v = replay::verifyReplay(recordedBytes(guided.inputs));
    EXPECT_EQ(v.verdict, replay::Verdict::kOk) << v.error;
    EXPECT_EQ(v.score, guided.score);
    EXPECT_GE(guided.score, wide.score);
  }
}

TEST(SolveSearch, StoppingEarlyStillGivesAPlayToTheStop) {
  solve::SearchOptions o;
  o.width = 4;
  int blocks = 0;
  const solve::SearchResult r =
      solve::searchBest(o, [&](const solve::SearchProgress&) { return ++blocks < 10; });
  EXPECT_EQ(blocks, 10);
  EXPECT_GT(r.inputs.size(), 0u);
}

solve::SearchResult catchesWith(const solve::CatchStart& start, int32_t threads, uint64_t seed) {
  solve::CatchOptions o;
  o.width = 6;
  o.threads = threads;
  o.seed = seed;
  return solve::searchCatches(start, o, [](const solve::SearchProgress&) { return true; });
}

TEST(SolveCatches, EverySeedsPlayVerifiesWithItsScore) {
  const solve::CatchStart start = solve::catchStart({});
  const int32_t bound = solve::computeBound(solve::readTimetable()).value;
  std::vector<std::vector<uint8_t>> plays;
  for (uint64_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    const solve::SearchResult r = catchesWith(start, 2, seed);
    const replay::VerifyReport v = replay::verifyReplay(recordedBytes(r.inputs));
    EXPECT_EQ(v.verdict, replay::Verdict::kOk) << v.error;
    EXPECT_EQ(v.score, r.score);
    // Six plays kept a frame go far beyond a block beam of six.
    EXPECT_GT(r.score, searchWith(1, seed).score);
    EXPECT_LE(r.score, bound);
    plays.push_back(r.inputs);
  }
  // The seed's noise on the values sends the runs different ways.
  EXPECT_NE(plays[0], plays[1]);
}

TEST(SolveCatches, SameSeedSamePlayOnAnyNumberOfThreads) {
  // From late in a play, where many shards are in flight and a bucket holds
  // plays from many frames before it.
  std::vector<uint8_t> prefix;
  {
    const solve::SearchResult r = searchWith(2, 3);
    prefix.assign(r.inputs.begin(), r.inputs.begin() + 3000);
  }
  const solve::CatchStart start = solve::catchStart(prefix);
  const solve::SearchResult a = catchesWith(start, 1, 4);
  for (int32_t threads : {2, 3, 7}) {
    SCOPED_TRACE(threads);
    const solve::SearchResult b = catchesWith(start, threads, 4);
    EXPECT_EQ(a.inputs, b.inputs);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.framesSearched, b.framesSearched);
  }
  // It starts from the prefix.
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), a.inputs.begin()));
}

TEST(SolveCatches, AGuidedSearchEndsOnItsGuideOrAboveIt) {
  // The guide: a wider run's play from frame 3,000 of a block beam's. A run
  // of width 1 alone ends lower; guided, it keeps the guide's catches beside
  // its own and ends at the guide's score at least, on a play that verifies.
  std::vector<uint8_t> prefix;
  {
    const solve::SearchResult r = searchWith(2, 3);
    prefix.assign(r.inputs.begin(), r.inputs.begin() + 3000);
  }
  const solve::CatchStart start = solve::catchStart(prefix);
  const solve::SearchResult wide = catchesWith(start, 2, 5);
  solve::CatchOptions o;
  o.width = 1;
  o.threads = 2;
  o.seed = 5;
  const auto all = [](const solve::SearchProgress&) { return true; };
  const solve::SearchResult alone = solve::searchCatches(start, o, all);
  ASSERT_LT(alone.score, wide.score);
  o.guide.assign(wide.inputs.begin() + std::ptrdiff_t(start.inputs.size()), wide.inputs.end());
  const solve::SearchResult guided = solve::searchCatches(start, o, all);
  const replay::VerifyReport v = replay::verifyReplay(recordedBytes(guided.inputs));
  EXPECT_EQ(v.verdict, replay::Verdict::kOk) << v.error;
  EXPECT_EQ(v.score, guided.score);
  EXPECT_GE(guided.score, wide.score);
}

TEST(SolveCatches, StoppingEarlyStillGivesAPlayToTheStop) {
  const solve::CatchStart start = solve::catchStart({});
  solve::CatchOptions o;
  o.width = 4;
  int buckets = 0;
  const solve::SearchResult r =
      solve::searchCatches(start, o, [&](const solve::SearchProgress&) { return ++buckets < 40; });
  EXPECT_EQ(buckets, 40);
  const replay::VerifyReport v = replay::verifyReplay(recordedBytes(r.inputs));
  EXPECT_EQ(v.verdict, replay::Verdict::kOk) << v.error;
  EXPECT_EQ(v.score, r.score);
}

}  // namespace
