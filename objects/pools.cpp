#include "objects/pools.h"

#include "game/bullet.h"
#include "game/effects.h"
#include "game/player.h"
#include "objects/draw_list.h"
#include "objects/text_objects.h"
#include "scenes/scene_state.h"

GameObject PlayerSlot;
std::array<GameObject, kBulletPoolSize> BulletPool;
std::array<GameObject, kEffectPoolSize> EffectPool;

// Only these fields are reset: the rest (velocity, rect, radius, spare
// integers) keep what the slot's last occupant left, so every kind's spawn
// sets those it reads.
void spawnObject(GameObject& obj, int32_t kind, double x, double y, int32_t image, int32_t layer) {
  obj.active = 1;
  obj.kind = kind;
  obj.subtype = 0;
  obj.x = x;
  obj.y = y;
  obj.visible = 1;
  obj.drawMode = kDrawRotatedPlayfield;
  obj.image = image;
  obj.layer = layer;
  obj.blendMode = 0;
  obj.blendValue = 255.0;
  obj.scale = 1.0;
  obj.angle = 0.0;
  obj.flipped = 0;
  obj.transparent = 1;
  obj.phase.step = 0;
  obj.phase.stepFrames = 0;
  obj.phase.spare0 = 0;
  obj.collidable = 0;
  obj.hitShape = 0;
}

void killObject(GameObject& obj) {
  obj.active = 0;
  obj.x = 100.0;
  obj.y = 100.0;
  obj.visible = 0;
}

void clearAllObjects() {
  PlayerSlot.active = 0;
  for (GameObject& b : BulletPool) b.active = 0;
  for (GameObject& e : EffectPool) e.active = 0;
  for (TextObject& t : TextPool) t.active = 0;
}

int findFreeBullet() {
  for (int i = 0; i < kBulletSearchLimit; ++i) {
    if (!BulletPool[i].active) return i;
  }
  return kBulletSearchLimit;
}

int findFreeEffect() {
  for (int i = 0; i < kEffectPoolSize; ++i) {
    if (!EffectPool[i].active) return i;
  }
  return kEffectPoolSize;
}

GameObject* freeEffectSlot() {
  const int slot = findFreeEffect();
  return slot < kEffectPoolSize ? &EffectPool[slot] : nullptr;
}

bool advanceStepAfter(PhaseCounter& p, int32_t n) {
  p.stepFrames += 1;
  if (p.stepFrames >= n) {
    p.step += 1;
    p.stepFrames = 0;
    return true;
  }
  return false;
}

bool advanceStepIf(PhaseCounter& p, int32_t cond) {
  p.stepFrames += 1;
  if (cond != 0) {
    p.step += 1;
    p.stepFrames = 0;
    return true;
  }
  return false;
}

namespace {

void fileIfShown(GameObject& obj) {
  if (obj.active && obj.visible) fileForDrawing(obj);
}

void updateBulletKind(GameObject& obj) {
  switch (obj.kind) {
    case kKindBullet: updateBullet201(obj); break;
    default: break;  // a kind with no update here stays put but is drawn
  }
}

void updateEffectKind(GameObject& obj) {
  switch (obj.kind) {
    case kKindLogoFade: updateLogoFade(obj); break;
    case kKindMenuCursor: updateMenuCursor(obj); break;
    case kKindHudDigit: updateHudDigit(obj); break;
    case kKindPlayerHalo: updatePlayerHalo(obj); break;
    case kKindSparkle: updateSparkle(obj); break;
    case kKindBackgroundStrip: updateBackgroundStrip(obj); break;
    case kKindBanner: updateBanner(obj); break;
    default: break;  // still pictures (kinds 1 and 3002) have no update
  }
}

}  // namespace

int updatePools() {
  if (PlayerSlot.active && !paused) updatePlayer();
  fileIfShown(PlayerSlot);

  // Index loops, not range-for: an update may spawn into a higher slot of
  // the same pool, which is then updated in this same pass.
  for (int i = 0; i < kBulletPoolSize; ++i) {
    GameObject& obj = BulletPool[i];
    if (!obj.active) continue;
    if (!paused) updateBulletKind(obj);
    fileIfShown(obj);
  }
  for (int i = 0; i < kEffectPoolSize; ++i) {
    GameObject& obj = EffectPool[i];
    if (!obj.active) continue;
    if (!paused) updateEffectKind(obj);
    fileIfShown(obj);
  }
  if (!paused) updateTexts();
  return 0;
}
