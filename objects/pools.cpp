// The object pools: spawn, kill, free-slot searches, step counters and the pool loop.
#include "objects/pools.h"

#include <algorithm>
#include <functional>

#include "objects/object_state.h"
#include "objects/text_objects.h"

namespace {

// Raises the mark of the pool `obj` is a slot of (none for the player).
void raiseTop(const GameObject& obj) {
  ObjectState& s = objectState();
  const auto within = [&obj](std::span<const GameObject> pool, int32_t& top) {
    const GameObject* first = pool.data();
    if (std::less<>{}(&obj, first) || !std::less<>{}(&obj, first + pool.size())) return false;
    top = std::max(top, int32_t(&obj - first) + 1);
    return true;
  };
  if (!within(s.BulletPool, s.bulletTop)) within(s.EffectPool, s.effectTop);
}

}  // namespace

// Only these fields are reset: the rest (velocity, rect, radius, phase
// integers) keep what the slot's last occupant left, so every kind's spawn
// sets those it reads.
void spawnObject(GameObject& obj, ObjectKind kind, double x, double y, int32_t image,
                 DrawLayer layer) {
  obj.active = 1;
  obj.kind = kind;
  obj.subtype = 0;
  obj.x = x;
  obj.y = y;
  obj.visible = 1;
  obj.drawMode = DrawMode::kRotatedPlayfield;
  obj.image = image;
  obj.layer = layer;
  obj.blendMode = plat::kBlendNone;
  obj.blendValue = 255.0;
  obj.scale = 1.0;
  obj.angle = 0.0;
  obj.flipped = 0;
  obj.transparent = 1;
  obj.phase.step = 0;
  obj.phase.stepFrames = 0;
  obj.phase.previous = 0;
  obj.collidable = 0;
  obj.hitShape = HitShape::kNone;
  raiseTop(obj);
}

void killObject(GameObject& obj) {
  obj.active = 0;
  obj.x = 100.0;
  obj.y = 100.0;
  obj.visible = 0;
}

void clearAllObjects() {
  objectState().PlayerSlot.active = 0;
  for (GameObject& b : objectState().BulletPool) b.active = 0;
  for (GameObject& e : objectState().EffectPool) e.active = 0;
  for (TextObject& t : objectState().TextPool) t.active = 0;
  objectState().bulletTop = objectState().effectTop = 0;
}

int findFreeBullet() {
  for (int i = 0; i < kBulletSearchLimit; ++i) {
    if (!objectState().BulletPool[i].active) return i;
  }
  return kBulletSearchLimit;
}

int findFreeEffect() {
  for (int i = 0; i < kEffectPoolSize; ++i) {
    if (!objectState().EffectPool[i].active) return i;
  }
  return kEffectPoolSize;
}

GameObject* freeEffectSlot() {
  const int slot = findFreeEffect();
  return slot < kEffectPoolSize ? &objectState().EffectPool[slot] : nullptr;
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

void updatePool(std::span<GameObject> pool, int32_t& top, void (*update)(GameObject&)) {
  // The mark is read again on every round: an update may spawn into a higher
  // slot of the same pool, which is then updated in this same pass.
  for (int32_t i = 0; i < top; ++i) {
    GameObject& obj = pool[size_t(i)];
    if (obj.active) update(obj);
  }
  while (top > 0 && !pool[size_t(top - 1)].active) --top;
}
