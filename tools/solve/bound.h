// The bound no play can beat: what every play shares (the launch timetable,
// when a catch can happen, the speeds and the catch reach), read from one
// headless play, and the count it allows.
#pragma once

#include <cstdint>
#include <vector>

#include "game/waves.h"
#include "objects/game_object.h"
#include "tools/sim/input_script.h"

namespace solve {

using ::Edge;  // the edges the waves launch from (game/waves.h)

struct Launch {
  int32_t frame = 0;  // counted in unpaused frames of the game scene, from 1
  Edge edge = Edge::kTop;
  double x = 0, y = 0;  // where it was first seen (one step in): differs between plays
  // False for a bullet caught in its launch frame, never seen flying: its
  // edge is then unknown, and the bound counts it as caught.
  bool seen = true;
};

// What no input changes. Where a bullet flies does depend on the input: each
// catch draws the sparkles' offsets from the generator the launches use, so
// only a launch's frame and edge are fixed, not its place, speed or heading.
struct Timetable {
  std::vector<Launch> launches;
  int32_t firstCatchFrame = 0;  // the first frame whose catch test can succeed
  int32_t lastCatchFrame = 0;   // the last one (the time-up frame)
  double catchReach = 0;        // player radius + the largest bullet radius
  double playerTopSpeed = 0;    // pixels a frame, diagonal steps included
  double bulletTopSpeed = 0;    // pixels a frame
};

struct Bound {
  int32_t value = 0;
  int32_t launches = 0;     // every launch of a play
  int32_t afterTimeUp = 0;  // launched after the last catch frame: never caught
  int32_t catchFrames = 0;  // frames a catch can happen in (one catch a frame)
  int32_t endFrames = 0;    // the end stretch that gave the bound; 0: none helped
  int32_t lostAtEnd = 0;    // launches of that stretch no single route can reach
  // Launches after the player's last approach to their edge, for the route
  // that loses fewest of them (below); the bound is at most what that leaves.
  int32_t lostByApproach = 0;
};

// The edge a bullet seen in the frame of its launch came from.
Edge launchEdgeOf(const GameObject& bullet);

// How far a point of the field is from the line an edge launches its bullets
// on: a bullet launched from it has come no further than its speed allows.
double distanceFromLaunchLine(Edge edge, double x, double y);

// Runs one play by the frame's step on a Play of its own (no program state is
// touched), without input unless a script is given. Every play gives the same launch frames and
// edges, catch frames and speeds; the tests check it. The launches of a frame
// are listed by edge.
Timetable readTimetable(const sim::InputScript& script = sim::InputScript{});

// The bound for any play with this timetable. Why it holds:
// - a catch happens only in a catch frame, at most one a frame, so launches
//   after the last catch frame are never caught;
// - a bullet launched K frames or less before the end is caught within K
//   frames of its launch, so while still near its edge: the player is then
//   within catchReach + K * bulletTopSpeed of that edge's line. Over K frames
//   the player travels at most (K - 1) * playerTopSpeed, so when that is
//   shorter than the gap between the strips along two opposite edges, one
//   route takes late bullets from one edge of each opposite pair at most;
// - more generally, a bullet launched from an edge in frame f and caught in
//   frame g >= f has come at most bulletTopSpeed * (g - f) from the edge's
//   line, so the player was then within catchReach of that. The frame of the
//   player's last approach to an edge therefore ends the launches from it
//   that can still be caught, and the player cannot be near two opposite
//   edges at times closer than the distance between them allows. Each pair
//   of opposite edges is worked out on its own axis, exactly, for every pair
//   of approach frames near the end.
Bound computeBound(const Timetable& table);

}  // namespace solve
