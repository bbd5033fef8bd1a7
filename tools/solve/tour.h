// The search's look-ahead: when the spirit at top speed can first touch a
// shard, the few it can reach soonest, and a greedy tour through the shards in
// flight that values a lean play beyond the catches it has made.
#pragma once

#include <cstdint>
#include <span>

#include "game/player.h"
#include "game/waves.h"
#include "tools/solve/lean_play.h"

namespace solve {

inline constexpr double kReach = kPlayerRadius + kBulletRadius;
inline constexpr double kTopSpeed = 7.5;  // fast, straight or diagonal

struct Flying {
  double x, y, vx, vy;
};

// Frames until a player at (px, py) moving at top speed can touch the bullet
// (seen `t` frames from now), or a negative number when it never can.
double interceptFrames(double px, double py, const Flying& b, double t);

struct Pick {
  int index;      // into the bullets
  double frames;  // from the tour's time until the catch
};

// Up to picks.size() bullets the player at (px, py) can reach soonest at time
// t, within the horizon, soonest first (the first in slot order among
// equals); returns how many.
int soonest(std::span<const Flying> bullets, double px, double py, double t, double horizon,
            std::span<Pick> picks);

// The tour's value of a play: from the shard reached soonest, or near the
// end the best of the routes from the few reached soonest.
double tourValue(const LeanPlay& p, int32_t framesLeft);

}  // namespace solve
