// Rounding of drawing positions, the angle conversion and the circle test
// every catch goes through.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "objects/geometry.h"

namespace {

TEST(Geometry, RoundToIntTakesHalvesAwayFromZero) {
  const struct {
    double v;
    int32_t expected;
  } cases[] = {
      {0.0, 0},
      {2.5, 3},
      {-2.5, -3},
      {2.4999, 2},
      {-2.4999, -2},
      {-0.5, -1},
      {0.5, 1},
      {0.49999, 0},
      {-0.49999, 0},
      {-7.5, -8},
      {1000000.5, 1000001},
      {-1000000.5, -1000001},
      {358.0, 358},
  };
  for (const auto& c : cases) EXPECT_EQ(roundToInt(c.v), c.expected) << c.v;
}

TEST(Geometry, DegreesUseTheGamesOwnTenDigitConstant) {
  // Plays are reproduced to the last bit, so the constant must be exactly
  // this one and not the full-precision pi / 180.
  for (double deg : {0.0, 1.0, 90.0, 180.0, -45.0, 359.0}) {
    EXPECT_EQ(degToRad(deg), deg * 0.01745329252) << deg;
  }
  EXPECT_NE(degToRad(180.0), std::numbers::pi);
  EXPECT_NEAR(degToRad(180.0), std::numbers::pi, 1e-9);
}

TEST(Geometry, DistanceIsEuclidean) {
  EXPECT_EQ(distance(0.0, 0.0, 3.0, 4.0), 5.0);
  EXPECT_EQ(distance(3.0, 4.0, 0.0, 0.0), 5.0);
  EXPECT_EQ(distance(-1.0, -1.0, -4.0, 3.0), 5.0);
  EXPECT_EQ(distance(7.0, 7.0, 7.0, 7.0), 0.0);
}

TEST(Geometry, CirclesTouchWhenTheirDistanceIsAtMostTheRadiiSum) {
  const struct {
    const char* name;
    double x1, y1, r1, x2, y2, r2;
    bool touch;
  } cases[] = {
      {"exactly the sum apart along x", 0, 0, 16, 26, 0, 10, true},
      {"exactly the sum apart along y", 5, 5, 16, 5, -21, 10, true},
      {"0.001 further along x", 0, 0, 16, 26.001, 0, 10, false},
      {"0.001 further along y", 0, 0, 16, 0, -26.001, 10, false},
      {"overlapping", 100, 100, 16, 110, 95, 10, true},
      {"same centre", 3, 3, 1, 3, 3, 1, true},
      {"both radii zero, same point", 3, 3, 0, 3, 3, 0, true},
      {"3-4-5 exactly touching", 0, 0, 2, 3, 4, 3, true},
      // Within reach on both axes, beyond it on the diagonal: the axis
      // tests alone would say yes.
      {"diagonal, inside the box only", 0, 0, 1, 1.5, 1.5, 1, false},
      {"far apart", 0, 0, 16, 300, 300, 10, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(circlesTouch(c.x1, c.y1, c.r1, c.x2, c.y2, c.r2), c.touch) << c.name;
    EXPECT_EQ(circlesTouch(c.x2, c.y2, c.r2, c.x1, c.y1, c.r1), c.touch) << c.name << ", swapped";
  }
}

}  // namespace
