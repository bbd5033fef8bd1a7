// The enemy bullets' launch and flight.
#include "game/bullet.h"

#include "game/assets.h"
#include "game/object_kinds.h"
#include "objects/geometry.h"
#include "objects/pools.h"
#include "objects/renderer.h"
#include "objects/trig.h"

bool isHeadingImage(int32_t image) { return image == bulletImage; }

void spawnBullet(GameObject& obj, double x, double y, double speed, double angle, int32_t image,
                 double radius) {
  spawnKind(obj, ObjectKind::kBullet, x, y, image);
  obj.scale = 1.0;
  obj.blendValue = 224.0;
  if (isHeadingImage(image)) obj.angle = angle;
  obj.collidable = 1;
  obj.hitShape = HitShape::kCircle;
  obj.radius = radius;
  // Sine and cosine once, at launch: the velocity never changes. The game's
  // own, so the heading is the same on every machine.
  const SinCos heading = headingSinCos(degToRad(angle));
  obj.vx = speed * heading.cos;
  obj.vy = speed * heading.sin;
}

void updateBullet(GameObject& obj) {
  obj.x += obj.vx;
  obj.y += obj.vy;
  if (bulletLeftField(obj.x, obj.y)) {
    obj.active = 0;  // just freed: position and visibility stay as they were
  }
}
