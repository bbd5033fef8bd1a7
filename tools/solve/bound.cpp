// The launch timetable read from a headless play, and the bound it allows.
#include "tools/solve/bound.h"
#include "objects/object_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "app/play_session.h"
#include "game/player.h"
#include "input/buttons.h"
#include "objects/pools.h"
#include "scenes/play.h"
#include "scenes/scene_state.h"

namespace solve {
namespace {

// Top speeds as the game's arithmetic can reach them, rounded up: 7.5 px
// straight or 7.5 / 1.41421356 on each axis, and 1 + 131072 / 65535 for a bullet.
constexpr double kPlayerTopSpeed = 7.5001;
constexpr double kBulletTopSpeed = 3.0001;
// The launch lines of the edges: top y = 0 and bottom y = 400, left x = -30
// and right x = 390.
constexpr double kTopLine = 0.0, kBottomLine = 400.0, kLeftLine = -30.0, kRightLine = 390.0;
constexpr double kTopToBottom = kBottomLine - kTopLine, kLeftToRight = kRightLine - kLeftLine;

// One axis of the field: the player's range along it and the two edges
// across it, the near one's line below the range and the far one's above.
struct Axis {
  Edge nearEdge, farEdge;
  double nearLine, farLine;
  double low, high;
};
constexpr std::array<Axis, 2> kAxes{{
    {Edge::kTop, Edge::kBottom, kTopLine, kBottomLine, kPlayerMinY, kPlayerMaxY},
    {Edge::kLeft, Edge::kRight, kLeftLine, kRightLine, kPlayerMinX, kPlayerMaxX},
}};

// launched[e][f]: launches from edge e, seen flying, in frames up to f, for
// every frame up to the last catch frame.
using LaunchCounts = std::array<std::vector<int32_t>, kEdges.size()>;

LaunchCounts countLaunches(const Timetable& table) {
  const int32_t last = std::max(table.lastCatchFrame, 0);
  LaunchCounts launched;
  for (auto& counts : launched) counts.assign(size_t(last) + 1, 0);
  for (const Launch& l : table.launches) {
    if (l.seen && l.frame >= 0 && l.frame <= last) ++launched[size_t(l.edge)][size_t(l.frame)];
  }
  for (auto& counts : launched) {
    for (size_t f = 1; f < counts.size(); ++f) counts[f] += counts[f - 1];
  }
  return launched;
}

// The fewest launches of one axis's two edges that come after the player's
// last approach to their edge. A player `distance` from an edge's line in
// catch frame g can still meet the bullets launched from it up to frame
// g - (distance - reach) / bulletTopSpeed (and not after g). For each pair of
// approach frames the near approach is tried at every such last launch frame
// it can serve, as far out as that allows, and the far one as close to its
// edge as the player's speed then lets it be: every route does no better.
int32_t approachLoss(const Timetable& table, const LaunchCounts& launched, const Axis& axis) {
  const int32_t last = table.lastCatchFrame;
  const int32_t first = table.firstCatchFrame;
  if (first <= 0 || last < first) return 0;
  const auto lostAfter = [&](Edge e, int32_t frame) {
    const std::vector<int32_t>& counts = launched[size_t(e)];
    return counts[size_t(last)] - counts[size_t(std::clamp(frame, 0, last))];
  };
  // The last launch frame served from `distance` in frame g; rounded so that
  // it is never below the exact value.
  const auto served = [&](int32_t g, double distance) {
    const double lag = std::max(0.0, (distance - table.catchReach) / table.bulletTopSpeed);
    return int32_t(std::floor(double(g) - lag + 1e-9));
  };
  // Every route serves its latest launch from the near edge in some catch
  // frame, so trying every frame for the near approach covers them all.
  int32_t best = std::numeric_limits<int32_t>::max();
  for (int32_t gNear = first; gNear <= last; ++gNear) {
    for (int32_t until = gNear;; --until) {
      const double zNear = std::min(
          axis.high, axis.nearLine + table.catchReach + table.bulletTopSpeed * (gNear - until));
      if (zNear < axis.low) continue;
      const int32_t nearLost = lostAfter(axis.nearEdge, served(gNear, zNear - axis.nearLine));
      const auto farLost = [&](int32_t gFar) {
        const double zFar =
            std::min(axis.high, zNear + table.playerTopSpeed * std::abs(gNear - gFar));
        return lostAfter(axis.farEdge, served(gFar, axis.farLine - zFar));
      };
      // A later far approach only gets closer, so the last frame serves most
      // after this one. Earlier, s frames before, it can be nearer by
      // playerTopSpeed a frame while it must serve s frames earlier: that
      // gains until the player is within reach of the far line or at the
      // field's end, and loses after, so the best is a frame either side.
      int32_t fewest = farLost(last);
      const double gain = std::min(axis.farLine - table.catchReach, axis.high) - zNear;
      const double sBest = std::max(0.0, gain / table.playerTopSpeed);
      for (const double s : {std::floor(sBest), std::ceil(sBest)}) {
        fewest = std::min(fewest, farLost(gNear - std::min(int32_t(s), gNear - first)));
      }
      best = std::min(best, nearLost + fewest);
      if (zNear >= axis.high) break;
    }
  }
  return best;
}

}  // namespace

// Launch places: top y = 0, bottom y = 400, left x = -30, right x = 390; a
// bullet has moved at most one step (3 px) when it is first seen.
Edge launchEdgeOf(const GameObject& b) {
  if (b.x < -20) return Edge::kLeft;
  if (b.x > 380) return Edge::kRight;
  return b.y < 200 ? Edge::kTop : Edge::kBottom;
}

double distanceFromLaunchLine(Edge edge, double x, double y) {
  switch (edge) {
    case Edge::kTop: return y - kTopLine;
    case Edge::kBottom: return kBottomLine - y;
    case Edge::kLeft: return x - kLeftLine;
    case Edge::kRight: return kRightLine - x;
  }
  return 0;
}

Timetable readTimetable(const sim::InputScript& script) {
  // A play of its own (too large for the stack), stepped by the frame's step.
  const auto play = std::make_unique<Play>();
  PlayScope scope(*play);
  beginPlay(0);
  sim::ScriptCursor cursor(script);
  Timetable t;
  std::array<uint8_t, kBulletPoolSize> wasLive{};
  double largestRadius = 0;
  int32_t frame = 0;
  while (sceneState().SceneId == SceneCode::kGame && frame < 100000) {
    const bool inControl = objectState().PlayerSlot.active && playerStep() == PlayerStep::kControl;
    const int32_t before = sceneState().bulletsLaunched;
    const uint32_t buttons = cursor.next();
    stepPlay(FrameInput{playBitsFor(buttons), buttons});
    ++frame;
    // The catch test runs when the invincible frames, counted down first, are
    // at zero.
    if (inControl && objectState().PlayerSlot.phase.timer == 0) {
      if (t.firstCatchFrame == 0) t.firstCatchFrame = frame;
      t.lastCatchFrame = frame;
      t.catchReach = objectState().PlayerSlot.radius;
    }
    // A new bullet takes a slot that was free before this frame (or the last
    // searched slot of a full pool, which no play comes near).
    const size_t first = t.launches.size();
    int32_t found = 0;
    for (size_t i = 0; i < objectState().BulletPool.size(); ++i) {
      const GameObject& b = objectState().BulletPool[i];
      if (b.active && !wasLive[i] && found < sceneState().bulletsLaunched - before) {
        t.launches.push_back(Launch{frame, launchEdgeOf(b), b.x, b.y, true});
        largestRadius = std::max(largestRadius, b.radius);
        ++found;
      }
      wasLive[i] = b.active;
    }
    for (; found < sceneState().bulletsLaunched - before; ++found) {
      t.launches.push_back(Launch{frame, Edge::kTop, 0, 0, false});
    }
    std::sort(t.launches.begin() + std::ptrdiff_t(first), t.launches.end(),
              [](const Launch& a, const Launch& b) {
                return a.seen != b.seen ? a.seen : uint8_t(a.edge) < uint8_t(b.edge);
              });
  }
  t.catchReach += largestRadius;
  t.playerTopSpeed = kPlayerTopSpeed;
  t.bulletTopSpeed = kBulletTopSpeed;
  return t;
}

Bound computeBound(const Timetable& table) {
  Bound b;
  b.launches = int32_t(table.launches.size());
  int32_t catchable = 0;
  for (const Launch& l : table.launches) catchable += l.frame <= table.lastCatchFrame;
  b.afterTimeUp = b.launches - catchable;
  b.catchFrames = table.lastCatchFrame >= table.firstCatchFrame && table.firstCatchFrame > 0
                      ? table.lastCatchFrame - table.firstCatchFrame + 1
                      : 0;
  b.value = std::min(catchable, b.catchFrames);

  // The end stretch of K frames: launches in it are caught at an age of at
  // most K - 1 frames, by a route at most (K - 1) * playerTopSpeed long.
  for (int32_t k = 1;; ++k) {
    const double reachFromEdge = table.catchReach + (k - 1) * table.bulletTopSpeed;
    const double route = (k - 1) * table.playerTopSpeed;
    const bool splitTopBottom = kTopToBottom - 2 * reachFromEdge > route;
    const bool splitLeftRight = kLeftToRight - 2 * reachFromEdge > route;
    if (!splitTopBottom && !splitLeftRight) break;
    std::array<int32_t, kEdges.size()> late{};
    int32_t early = 0;
    for (const Launch& l : table.launches) {
      if (l.frame > table.lastCatchFrame) continue;
      if (l.seen && l.frame > table.lastCatchFrame - k) {
        late[size_t(l.edge)] += 1;
      } else {
        ++early;
      }
    }
    const int32_t top = late[size_t(Edge::kTop)], bottom = late[size_t(Edge::kBottom)];
    const int32_t left = late[size_t(Edge::kLeft)], right = late[size_t(Edge::kRight)];
    const int32_t vertical = splitTopBottom ? std::max(top, bottom) : top + bottom;
    const int32_t horizontal = splitLeftRight ? std::max(left, right) : left + right;
    const int32_t lateCaught = std::min(k, vertical + horizontal);
    const int32_t value = std::min(b.catchFrames, early + lateCaught);
    if (value < b.value) {
      b.value = value;
      b.endFrames = k;
      b.lostAtEnd = top + bottom + left + right - lateCaught;
    }
  }

  // The last approaches to each edge.
  const LaunchCounts launched = countLaunches(table);
  for (const Axis& axis : kAxes) b.lostByApproach += approachLoss(table, launched, axis);
  b.value = std::min(b.value, std::min(b.catchFrames, catchable - b.lostByApproach));
  return b;
}

}  // namespace solve
