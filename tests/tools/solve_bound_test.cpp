// neroka-solve's bound: what it leaves out on small timetables whose answer is
// known, and that no golden play beats it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "app/play_session.h"
#include "files/replay_file.h"
#include "game/bullet.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/player.h"
#include "objects/object_state.h"
#include "tests/tools/shipped_record.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "tools/solve/bound.h"
#include "tools/solve/catch_search.h"
#include "tools/solve/search.h"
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
      {"one caught as it was launched counts whatever its edge",
       {{999, Edge::kTop}, {1000, Edge::kBottom, 0, 0, false}},
       2},
      {"left and right near the end: one",
       {{990, Edge::kLeft}, {995, Edge::kRight}, {998, Edge::kLeft}},
       2},
      // 320 px between the strips a bullet 40 frames old can be met in; the
      // player needs 43 frames for 324, less 3 px a frame that the bullet comes.
      {"bottom 45 frames before top at the end: time to cross for both",
       {{955, Edge::kBottom}, {1000, Edge::kTop}},
       2},
      {"bottom 40 frames before top at the end: one",
       {{960, Edge::kBottom}, {1000, Edge::kTop}},
       1},
      {"top 40 frames before bottom at the end: one",
       {{960, Edge::kTop}, {1000, Edge::kBottom}},
       1},
      {"right 40 frames before left at the end, across the wider axis: one",
       {{960, Edge::kRight}, {1000, Edge::kLeft}},
       1},
      // Each axis alone has time to cross in 60 frames (320 and 340 px, 7.5 a
      // frame), both at once does not (5.3 a frame on each, diagonally).
      {"bottom and left 60 frames before top and right: not both axes at once",
       {{940, Edge::kBottom}, {940, Edge::kLeft}, {999, Edge::kRight}, {1000, Edge::kTop}},
       3},
      {"bottom and left 70 frames before top and right: time for both axes",
       {{930, Edge::kBottom}, {930, Edge::kLeft}, {999, Edge::kRight}, {1000, Edge::kTop}},
       4},
      {"bottom and right 60 frames before top and right: one axis to cross",
       {{940, Edge::kBottom}, {940, Edge::kRight}, {999, Edge::kRight}, {1000, Edge::kTop}},
       4},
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

// What the bound rests on: a play that moves and catches has the same launch
// frames and edges, catch frames and reach as one without input; only where
// the bullets fly changes, from the first launch after the first catch on.
TEST(SolveBound, EveryPlayHasTheSameTimetable) {
  const Timetable still = solve::readTimetable();
  for (const char* text : {"600*\n300*R1\n400*UL\n2000*D\n", "530*\n4000*LU1\n"}) {
    SCOPED_TRACE(text);
    sim::InputScript script;
    std::string error;
    ASSERT_TRUE(sim::parseInputScript(text, script, error)) << error;
    const Timetable moving = solve::readTimetable(script);
    EXPECT_EQ(moving.firstCatchFrame, still.firstCatchFrame);
    EXPECT_EQ(moving.lastCatchFrame, still.lastCatchFrame);
    EXPECT_EQ(moving.catchReach, still.catchReach);
    ASSERT_EQ(moving.launches.size(), still.launches.size());
    std::map<std::pair<int32_t, Edge>, const solve::Launch*> stillAt;
    for (const solve::Launch& l : still.launches) {
      ASSERT_TRUE(l.seen) << "without input nothing is caught as it is launched";
      stillAt[{l.frame, l.edge}] = &l;
    }
    size_t firstElsewhere = moving.launches.size();
    for (size_t i = 0; i < moving.launches.size(); ++i) {
      const solve::Launch& m = moving.launches[i];
      EXPECT_EQ(m.frame, still.launches[i].frame) << i;
      if (!m.seen) continue;  // caught in its launch frame, where the player stood by its edge
      const auto it = stillAt.find({m.frame, m.edge});
      ASSERT_NE(it, stillAt.end()) << "no launch from that edge at frame " << m.frame;
      const bool same = m.x == it->second->x && m.y == it->second->y;
      if (!same && firstElsewhere == moving.launches.size()) firstElsewhere = i;
    }
    // The first catch cannot come before the first catch frame.
    ASSERT_LT(firstElsewhere, moving.launches.size()) << "every bullet flew the same way";
    EXPECT_GE(moving.launches[firstElsewhere].frame, still.firstCatchFrame);
  }
}

// What the end of the bound rests on, checked in the game itself on every
// frame of a play: a bullet caught g - f frames after its launch is caught
// with the player no further from its edge's launch line than the catch
// reach and g - f steps of the fastest bullet; and every frame's move is in
// the octagon of the eight fast steps (at most the top speed on each axis,
// and |a| + 0.41421356 |b| on the two axes, the most a diagonal allows).
// Returns the catches.
int32_t checkWhatTheBoundRestsOn(const std::vector<uint8_t>& inputs) {
  const Timetable table = solve::readTimetable();
  sim::beginPlay(sim::SimOptions{});
  stopRecording();
  struct Flight {
    int32_t launched = 0;
    Edge edge = Edge::kTop;
  };
  std::array<Flight, kBulletPoolSize> flights{};
  int32_t catches = 0;
  for (int32_t frame = 1; size_t(frame) <= inputs.size() && !playEnded(); ++frame) {
    const std::array<GameObject, kBulletPoolSize> before = objectState().BulletPool;
    const int32_t hits = gameState().hitCount;
    const double wasX = objectState().PlayerSlot.x, wasY = objectState().PlayerSlot.y;
    const bool moving = objectState().PlayerSlot.active && playerStep() == PlayerStep::kControl;
    stepPlay(inputs[size_t(frame - 1)]);
    const GameObject& player = objectState().PlayerSlot;
    if (moving) {
      const double dx = std::fabs(player.x - wasX), dy = std::fabs(player.y - wasY);
      const double top = table.playerTopSpeed;
      EXPECT_LE(std::max(dx, dy), top) << "frame " << frame;
      EXPECT_LE(dx + 0.41421356 * dy, top) << "frame " << frame;
      EXPECT_LE(0.41421356 * dx + dy, top) << "frame " << frame;
    }
    const int32_t caught = gameState().hitCount - hits;
    EXPECT_LE(caught, 1) << "frame " << frame;
    bool found = false;
    for (size_t i = 0; i < before.size(); ++i) {
      const GameObject& was = before[i];
      const GameObject& now = objectState().BulletPool[i];
      if (!was.active && now.active) flights[i] = Flight{frame, solve::launchEdgeOf(now)};
      // In a frame with a catch, the one gone without having flown out.
      if (caught == 1 && was.active && !now.active &&
          !bulletLeftField(was.x + was.vx, was.y + was.vy)) {
        EXPECT_FALSE(found) << "two gone in frame " << frame;
        found = true;
        const Flight& f = flights[i];
        const double distance = solve::distanceFromLaunchLine(f.edge, player.x, player.y);
        const double most = table.catchReach + table.bulletTopSpeed * (frame - f.launched);
        EXPECT_LE(distance, most) << "slot " << i << " caught in frame " << frame;
      }
    }
    if (caught == 1 && !found) {
      // Launched and caught in this frame, where it was launched: its edge is
      // not known, but the player was within reach of one.
      double nearest = 1e9;
      for (const Edge e : kEdges) {
        nearest = std::min(nearest, solve::distanceFromLaunchLine(e, player.x, player.y));
      }
      EXPECT_LE(nearest, table.catchReach) << "frame " << frame;
    }
    catches += caught;
  }
  return catches;
}

TEST(SolveBound, EveryCatchOfTheRecordIsNearItsEdge) {
  const replay::Record rec = shippedRecord();
  const std::vector<uint8_t> inputs = replay::frameInputs(rec);
  ASSERT_FALSE(inputs.empty());
  EXPECT_EQ(checkWhatTheBoundRestsOn(inputs), rec.score);
  EXPECT_GT(rec.score, 600);
}

// And on the plays both searches find, the record's end searched again by
// each (they go where the record did not).
TEST(SolveBound, EveryCatchOfTheSearchesIsNearItsEdge) {
  const std::vector<uint8_t> record = replay::frameInputs(shippedRecord());
  const std::vector<uint8_t> prefix(record.begin(), record.begin() + 3600);
  solve::CatchOptions catches;
  catches.width = 40;
  catches.threads = 2;
  const solve::SearchResult byCatches = solve::searchCatches(
      solve::catchStart(prefix), catches, [](const solve::SearchProgress&) { return true; });
  solve::SearchOptions blocks;
  blocks.width = 40;
  blocks.threads = 2;
  blocks.prefix = prefix;
  const solve::SearchResult byBlocks =
      solve::searchBest(blocks, [](const solve::SearchProgress&) { return true; });
  for (const solve::SearchResult* r : {&byCatches, &byBlocks}) {
    EXPECT_EQ(checkWhatTheBoundRestsOn(r->inputs), r->score);
    EXPECT_GT(r->score, 600);
  }
}

// The route the bound prints adds up: each edge loses the launches from it
// after the last it serves, no launch after its last approach is served, and
// routing the axes together loses no fewer than weighing them apart.
TEST(SolveBound, TheRouteAddsUp) {
  const Timetable table = solve::readTimetable();
  const solve::Bound b = solve::computeBound(table);
  int32_t lost = 0, catchable = 0;
  for (const Edge e : kEdges) {
    const size_t i = size_t(e);
    int32_t after = 0;
    for (const Launch& l : table.launches) {
      if (l.seen && l.edge == e && l.frame > b.route.servedUntil[i] &&
          l.frame <= table.lastCatchFrame) {
        ++after;
      }
    }
    EXPECT_EQ(b.route.lostFrom[i], after) << int(e);
    EXPECT_LE(b.route.servedUntil[i], b.route.lastNear[i]) << int(e);
    EXPECT_LE(b.route.lastNear[i], table.lastCatchFrame) << int(e);
    lost += b.route.lostFrom[i];
  }
  for (const Launch& l : table.launches) catchable += l.frame <= table.lastCatchFrame;
  EXPECT_EQ(b.route.lost, lost);
  EXPECT_GE(b.route.lost, b.lostByApproach);
  EXPECT_LE(b.value, catchable - b.route.lost);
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
  const replay::VerifyReport r = replay::verifyReplay(shippedRecordBytes());
  EXPECT_EQ(r.verdict, replay::Verdict::kOk);
  EXPECT_LE(r.score, b.value);
}

}  // namespace
