// neroka-solve's bound: what it leaves out on small timetables whose answer is
// known, and that no golden play beats it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/solve/bound.h"
#include "tools/verify/replay_verify.h"

namespace {

using solve::Edge;
using solve::Launch;
using solve::Timetable;

Timetable smallTable(std::vector<Launch> launches) {
  Timetable t;
  t.launches = std::move(launches);
  t.firstCatchFrame = 100;
  t.lastCatchFrame = 1000;
  t.catchReach = 40;
  t.playerTopSpeed = 7.5001;
  t.bulletTopSpeed = 3.0001;
  return t;
}

struct BoundCase {
  const char* what;
  std::vector<Launch> launches;
  int32_t bound;
};

TEST(SolveBound, SmallTimetables) {
  const BoundCase cases[] = {
      {"nothing launched", {}, 0},
      {"early launches all count", {{10, Edge::kTop}, {500, Edge::kBottom}, {900, Edge::kLeft}}, 3},
      {"launched after the time-up: never caught", {{10, Edge::kTop}, {1001, Edge::kTop}}, 1},
      {"the last frame's four edges: one corner's two",
       {{1000, Edge::kTop}, {1000, Edge::kBottom}, {1000, Edge::kLeft}, {1000, Edge::kRight}},
       1},  // and one a frame: the last frame has room for one catch
      {"the last two frames from opposite edges: one of them",
       {{999, Edge::kTop}, {1000, Edge::kBottom}},
       1},
      {"the last frames from a corner's two edges: both",
       {{999, Edge::kTop}, {1000, Edge::kLeft}},
       2},
      {"opposite edges far enough apart in time: both",
       {{900, Edge::kTop}, {1000, Edge::kBottom}},
       2},
      {"left and right near the end: one",
       {{990, Edge::kLeft}, {995, Edge::kRight}, {998, Edge::kLeft}},
       2},
  };
  for (const BoundCase& c : cases) {
    EXPECT_EQ(solve::computeBound(smallTable(c.launches)).value, c.bound) << c.what;
  }
}

TEST(SolveBound, OneCatchAFrame) {
  Timetable t = smallTable({});
  for (int i = 0; i < 50; ++i) t.launches.push_back({500, Edge::kTop});
  t.firstCatchFrame = 981;  // twenty catch frames
  EXPECT_EQ(solve::computeBound(t).value, 20);
}

// The real game's timetable: every golden play scores under the bound, which
// is well under the launch count because the waves go on after the time-up.
TEST(SolveBound, NoGoldenPlayBeatsIt) {
  const Timetable table = solve::readTimetable();
  const solve::Bound b = solve::computeBound(table);
  EXPECT_EQ(b.launches, 1014);
  EXPECT_GT(b.afterTimeUp, 0);
  EXPECT_LT(b.value, b.launches - b.afterTimeUp);
  EXPECT_GT(table.firstCatchFrame, 0);
  EXPECT_EQ(table.catchReach, 40.0);

  std::ifstream list(std::string(NEROKA_GOLDEN_DIR) + "/expected.list");
  ASSERT_TRUE(list) << "no golden list";
  std::string line;
  int plays = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string file, verdict;
    int32_t score = 0;
    in >> file >> verdict >> score;
    EXPECT_LE(score, b.value) << file;
    ++plays;
  }
  EXPECT_GE(plays, 5);

  // And the record shipped with the game.
  std::ifstream record(NEROKA_RECORD_FILE, std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(record), {});
  const replay::VerifyReport r = replay::verifyReplay(bytes);
  EXPECT_EQ(r.verdict, replay::Verdict::kOk);
  EXPECT_LE(r.score, b.value);
}

}  // namespace
