// One edge bullet's launch on its own: where each edge puts it, the angles
// and speeds it can take, and the order of its three random draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/waves.h"
#include "objects/geometry.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "tests/support/program.h"

namespace {

// randomReal(m) reaches m * 65536 / 65535 at most (here with a margin for
// the rounding of the sums).
constexpr double kReal = 65536.0 / 65535.0;
constexpr double kRounding = 1e-9;

struct EdgeCase {
  const char* name;
  Edge edge;
  double angleFrom;  // the angles run from here through 180 degrees
  bool alongX;       // the position runs along x (0 ... 360), else along y (0 ... 400)
  double fixed;      // the other coordinate
};

const EdgeCase kEdgeCases[] = {
    {"top", Edge::kTop, 0, true, 0},
    {"bottom", Edge::kBottom, 180, true, 400},
    {"left", Edge::kLeft, 270, false, -30},
    {"right", Edge::kRight, 90, false, 390},
};

struct Range {
  double least = std::numeric_limits<double>::infinity();
  double most = -std::numeric_limits<double>::infinity();
  void add(double v) {
    least = std::min(least, v);
    most = std::max(most, v);
  }
};

using EdgeLaunch = test_support::ProgramTest;

// Many launches from each edge: the bullet starts on the edge's line, its
// angle fills the half turn that points into the field and its speed 1 ... 3,
// each range reached at both ends and never left.
TEST_F(EdgeLaunch, EachEdgeLaunchesFromItsLineIntoTheFieldAtOneToThree) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.name);
    seedRandom(2024);
    Range angle, speed, along;
    for (int i = 0; i < 20000; ++i) {
      const int slot = findFreeBullet();
      launchEdgeBullet(c.edge);
      GameObject& b = objectState().BulletPool[size_t(slot)];
      ASSERT_TRUE(b.active);
      EXPECT_EQ(c.alongX ? b.y : b.x, c.fixed);
      along.add(c.alongX ? b.x : b.y);
      angle.add(b.angle - c.angleFrom);
      speed.add(std::hypot(b.vx, b.vy));
      b.active = 0;
    }
    const double length = c.alongX ? 360 : 400;
    EXPECT_GE(along.least, 0.0);
    EXPECT_LT(along.least, 0.5);
    EXPECT_LE(along.most, length * kReal + kRounding);
    EXPECT_GT(along.most, length - 0.5);
    EXPECT_GE(angle.least, -kRounding);
    EXPECT_LT(angle.least, 0.5);
    EXPECT_LE(angle.most, 180 * kReal + kRounding);
    EXPECT_GT(angle.most, 179.5);
    EXPECT_GE(speed.least, 1.0 - kRounding);
    EXPECT_LT(speed.least, 1.01);
    EXPECT_LE(speed.most, 1 + 2 * kReal + kRounding);
    EXPECT_GT(speed.most, 2.99);
  }
}

// The draws come in a fixed order, angle, speed, position, one output each,
// and the velocity is the speed along the angle.
TEST_F(EdgeLaunch, DrawsTheAngleThenTheSpeedThenThePlace) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.name);
    seedRandom(99);
    const double angle = c.angleFrom + randomReal(180);
    const double speed = 1 + randomReal(2);
    const double along = randomReal(c.alongX ? 360 : 400);
    seedRandom(99);
    const int slot = findFreeBullet();
    launchEdgeBullet(c.edge);
    EXPECT_EQ(randomDrawCount(), 3);
    const GameObject& b = objectState().BulletPool[size_t(slot)];
    EXPECT_EQ(b.angle, angle);
    EXPECT_EQ(c.alongX ? b.x : b.y, along);
    EXPECT_EQ(b.vx, speed * std::cos(degToRad(angle)));
    EXPECT_EQ(b.vy, speed * std::sin(degToRad(angle)));
    objectState().BulletPool[size_t(slot)].active = 0;
  }
}

}  // namespace
