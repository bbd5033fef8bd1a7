// The order of the whole frame's object update; each kind's update comes
// from its rules.
#include "game/object_update.h"

#include "game/object_kinds.h"
#include "game/play_state.h"
#include "game/player.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/text_objects.h"

namespace {

void updateByKind(GameObject& obj) {
  if (auto update = kindRules(obj.kind).update) update(obj);
}

}  // namespace

void updatePools() {
  if (gameState().paused) return;
  ObjectState& s = objectState();
  if (s.PlayerSlot.active) updatePlayer();
  // The game scene clears every object before this frame is drawn.
  if (gameState().playOver) return;

  updatePool(s.BulletPool, s.bulletTop, updateByKind);
  updatePool(s.EffectPool, s.effectTop, updateByKind);
  updateTexts();
}
