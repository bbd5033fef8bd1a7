// Rounding, angles and the circle test every hit goes through.
#pragma once

#include <cstdint>

// Nearest integer, halves away from zero.
int32_t roundToInt(double v);
// Degrees to radians with a ten-digit constant, not M_PI / 180: plays must
// come out the same to the last bit, so this exact constant is the one.
inline constexpr double kDegToRad = 0.01745329252;
inline double degToRad(double degrees) { return degrees * kDegToRad; }

double distance(double x1, double y1, double x2, double y2);
// True when the circles overlap or just touch.
bool circlesTouch(double x1, double y1, double r1, double x2, double y2, double r2);
