// The halos that turn around the player and the sparkles of a catch.
#include <cmath>

#include <cstddef>

#include "game/assets.h"
#include "game/effects.h"
#include "game/object_kinds.h"
#include "input/buttons.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/random.h"

namespace {

// Drives two effects tied to the player. A halo follows the player slot on each update, copying
// its place and visibility, turns one way or the other by its subtype, and brightens while a
// button is held. A catch throws a burst of sparkles into free effect slots; each waits out its
// delay unseen, plays its images while drifting up, then kills itself.
constexpr double kHaloTurn1 = 0.7;
constexpr double kHaloTurn2 = -0.5;
constexpr double kHaloRaise = 9.0;  // the halo rings the head, above the centre
constexpr double kHaloDim = 32.0, kHaloBright = 64.0, kHaloFadeStep = 3.0;

constexpr int kSparklesPerBurst = 4;
constexpr double kSparkleSpread = 32.0;
constexpr int kSparkleFrameEvery = 5;  // frames 1 ... 8 at 5, 10, ... 40
constexpr int kSparkleLastFrameAt = 50;
constexpr int kSparkleLifeFrames = 60;

// A sparkle waits this many frames before it shows.
int32_t& sparkleDelay(GameObject& o) { return o.phase.timer; }

}  // namespace

void spawnPlayerHalo(GameObject& obj, int32_t type) {
  spawnKind(obj, ObjectKind::kPlayerHalo, objectState().PlayerSlot.x, objectState().PlayerSlot.y,
            haloImage);
  obj.blendValue = kHaloDim;
  obj.angle = 0.0;
  obj.scale = 1.3;
  obj.subtype = type;
}

void updatePlayerHalo(GameObject& obj) {
  if (obj.subtype == kHaloClockwise) {
    obj.angle = std::fmod(obj.angle + kHaloTurn1, 360.0);
  } else if (obj.subtype == kHaloCounter) {
    // fmod keeps the sign of its first argument, so 360 is added before it: from 0 the angle goes
    // to 359.5, not -0.5.
    obj.angle = std::fmod(obj.angle + kHaloTurn2 + 360.0, 360.0);
  }
  obj.x = objectState().PlayerSlot.x;
  obj.y = objectState().PlayerSlot.y - kHaloRaise;
  // The blend moves by 3 a frame between 32 and 64, so a full fade takes 11 frames either way, the
  // last one cut short by the limit.
  if (inputState().pressLogical[1] > 0) {
    obj.blendValue += kHaloFadeStep;
    if (obj.blendValue > kHaloBright) obj.blendValue = kHaloBright;
  } else {
    obj.blendValue -= kHaloFadeStep;
    if (obj.blendValue < kHaloDim) obj.blendValue = kHaloDim;
  }
  obj.visible = objectState().PlayerSlot.visible;
}

void spawnSparkleBurst(double x, double y) {
  for (int i = 0; i < kSparklesPerBurst; ++i) {
    // The order of the two draws is part of the play: b first, then a.
    const double b = randomReal(kSparkleSpread);
    const double a = randomReal(kSparkleSpread);
    // Both draws come before the slot is sought, so a full pool still uses them up and the random
    // sequence does not depend on free slots.
    GameObject* slot = freeEffectSlot();
    if (slot == nullptr) continue;
    // Delays run 0, 2, 4, 6 and scales 2.0, 1.7, 1.4, 1.1, so the later a sparkle shows, the
    // smaller it is.
    spawnSparkle(*slot, x + a - 16, y + b - 16, 2 * i, 2.0 - 0.3 * i);
  }
}

void spawnSparkle(GameObject& obj, double x, double y, int32_t delay, double scale) {
  spawnKind(obj, ObjectKind::kSparkle, x, y, sparkleImages[0]);
  obj.vy = -0.2;
  obj.blendValue = 160;
  obj.scale = scale;
  sparkleDelay(obj) = delay;
  obj.visible = 0;
}

void updateSparkle(GameObject& obj) {
  obj.y += obj.vy;
  switch (obj.phase.step) {
    case 0:
      if (advanceStepAfter(obj.phase, sparkleDelay(obj))) {
        obj.visible = 1;
        obj.image = sparkleImages[0];
      }
      break;
    case 1: {
      const int32_t f = obj.phase.stepFrames;
      // For example, stepFrames 10 shows image 2; image 8 comes at 40 and holds until 50.
      if (f > 0 && f <= 8 * kSparkleFrameEvery && f % kSparkleFrameEvery == 0) {
        obj.image = sparkleImages[std::size_t(f / kSparkleFrameEvery)];
      } else if (f == kSparkleLastFrameAt) {
        obj.image = sparkleImages[9];
      } else if (f == kSparkleLifeFrames) {
        killObject(obj);
      }
      advanceStepIf(obj.phase, 0);
      break;
    }
    default: break;
  }
}
