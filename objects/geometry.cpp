// Rounding, angles and the circle test.
#include "objects/geometry.h"

#include <cmath>

int32_t roundToInt(double v) { return v >= 0.0 ? int32_t(v + 0.5) : int32_t(v - 0.5); }

double distance(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

bool circlesTouch(double x1, double y1, double r1, double x2, double y2, double r2) {
  const double reach = r1 + r2;
  // The axis tests only spare the square root for far-apart pairs.
  if (std::fabs(x2 - x1) > reach) return false;
  if (std::fabs(y2 - y1) > reach) return false;
  return distance(x1, y1, x2, y2) <= reach;
}
