// The background strips sliding down the playfield, and the banners.
#include "game/assets.h"
#include "game/effects.h"
#include "game/object_kinds.h"
#include "objects/pools.h"
#include "objects/renderer.h"

namespace {

constexpr int kBannerLifeFrames = 270;
// Growth and fading both wait for this step frame, so a banner stays unchanged until frame 80 of
// its 270.
constexpr int kBannerFadeFrom = 80;
constexpr double kBannerFade = 1.5;
constexpr double kBannerFloor = 10.0;

}  // namespace

void spawnBackgroundStrip(GameObject& obj, double speed, int32_t image) {
  spawnKind(obj, ObjectKind::kBackgroundStrip, 0, 0, image);
  // The strip starts one full playfield height up, its lower edge on the top border, and slides in
  // from there.
  obj.rect = {0.0, -double(kPlayfieldHeight), double(kPlayfieldWidth), 0.0};
  obj.speed = speed;
}

void updateBackgroundStrip(GameObject& obj) {
  const double y1 = obj.rect[1] + obj.speed;
  const double y2 = obj.rect[3] + obj.speed;
  obj.rect = {0.0, y1, double(kPlayfieldWidth), y2};
  // Tests the upper edge, so the strip has left the playfield entirely before its slot is given
  // up.
  if (y1 > kPlayfieldHeight) killObject(obj);
}

void spawnBanner(GameObject& obj, int32_t type) {
  const int32_t image = type == kBannerStart ? startBannerImage : timeUpBannerImage;
  spawnKind(obj, ObjectKind::kBanner, 180, 200, image);
  obj.subtype = type;
}

void updateBanner(GameObject& obj) {
  const double growth = obj.subtype == kBannerStart ? 0.01 : 0.015;
  if (obj.phase.stepFrames >= kBannerFadeFrom) {
    obj.scale += growth;
    obj.blendValue -= kBannerFade;
    // The floor stops the fade at 10 while the scale keeps growing until the banner is killed.
    if (obj.blendValue < kBannerFloor) obj.blendValue = kBannerFloor;
  }
  if (advanceStepAfter(obj.phase, kBannerLifeFrames)) killObject(obj);
}
