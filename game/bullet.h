// Enemy bullets: shards of light flying straight until they leave the field
// or the player catches them.
#pragma once

#include <cstdint>

#include "objects/game_object.h"
#include "objects/renderer.h"

inline constexpr double kBulletRemoveMargin = 50.0;

// Only a picture that shows a heading is turned to the direction of flight.
bool isHeadingImage(int32_t image);
void spawnBullet(GameObject& obj, double x, double y, double speed, double angle, int32_t image,
                 double radius);
void updateBullet(GameObject& obj);
// A bullet this far outside the field is gone.
inline bool bulletLeftField(double x, double y) {
  return x < -kBulletRemoveMargin || x > kPlayfieldWidth + kBulletRemoveMargin ||
         y < -kBulletRemoveMargin || y > kPlayfieldHeight + kBulletRemoveMargin;
}
