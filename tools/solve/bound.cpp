// The launch timetable read from a headless play, and the bound it allows.
#include "tools/solve/bound.h"
#include "objects/object_state.h"

#include <algorithm>
#include <array>

#include "app/frame_loop.h"
#include "game/player.h"
#include "objects/pools.h"
#include "platform/platform.h"
#include "scenes/game_scene.h"
#include "scenes/scene_state.h"
#include "tools/sim/sim_runner.h"

namespace solve {
namespace {

// Top speeds as the game's arithmetic can reach them, rounded up: 7.5 px
// straight or 7.5 / 1.41421356 on each axis, and 1 + 131072 / 65535 for a bullet.
constexpr double kPlayerTopSpeed = 7.5001;
constexpr double kBulletTopSpeed = 3.0001;
// The strips along opposite edges: top y = 0 and bottom y = 400, left
// x = -30 and right x = 390.
constexpr double kTopToBottom = 400.0, kLeftToRight = 420.0;

}  // namespace

// Launch places: top y = 0, bottom y = 400, left x = -30, right x = 390; a
// bullet has moved at most one step (3 px) when it is first seen.
Edge launchEdgeOf(const GameObject& b) {
  if (b.x < -20) return Edge::kLeft;
  if (b.x > 380) return Edge::kRight;
  return b.y < 200 ? Edge::kTop : Edge::kBottom;
}

Timetable readTimetable(const sim::InputScript& script) {
  sim::SimOptions options;
  sim::beginPlay(options);
  sim::ScriptCursor cursor(script);
  Timetable t;
  std::array<uint8_t, kBulletPoolSize> wasLive{};
  double largestRadius = 0;
  int32_t frame = 0;
  while (sceneState().SceneId == SceneCode::kGame && frame < 100000) {
    const bool inControl = objectState().PlayerSlot.active && playerStep() == PlayerStep::kControl;
    const int32_t before = sceneState().bulletsLaunched;
    sim::holdScriptButtons(cursor.next());
    runFrameSteps();
    plat::present();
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
  return b;
}

}  // namespace solve
