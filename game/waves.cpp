// Launching a bullet from one of the field's four edges.
#include "game/waves.h"

#include "game/assets.h"
#include "game/bullet.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/random.h"

// Draws an angle, a speed and a position for the given edge, then spawns the bullet. There are two
// switches because the speed is drawn between them; merging them would reorder the draws.
void launchEdgeBullet(Edge edge) {
  double x = 0.0, y = 0.0, angle = 0.0;
  switch (edge) {
    case Edge::kTop: angle = randomReal(180); break;
    case Edge::kBottom: angle = 180 + randomReal(180); break;
    case Edge::kLeft: angle = 270 + randomReal(180); break;
    case Edge::kRight: angle = 90 + randomReal(180); break;
  }
  const double speed = 1 + randomReal(2);
  switch (edge) {
    case Edge::kTop: x = randomReal(360), y = 0; break;
    case Edge::kBottom: x = randomReal(360), y = 400; break;
    // Side bullets start 30 outside the 0 to 360 span, three times their radius.
    case Edge::kLeft: x = -30, y = randomReal(400); break;
    case Edge::kRight: x = 390, y = randomReal(400); break;
  }
  spawnBullet(objectState().BulletPool[size_t(findFreeBullet())], x, y, speed, angle, bulletImage,
              kBulletRadius);
}
