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
  if (objectState().PlayerSlot.active && !gameState().paused) updatePlayer();
  fileIfShown(objectState().PlayerSlot);
  // The game scene clears every object before this frame is drawn.
  if (gameState().playOver) return;

  updatePool(objectState().BulletPool, updateByKind, gameState().paused != 0);
  updatePool(objectState().EffectPool, updateByKind, gameState().paused != 0);
  if (!gameState().paused) updateTexts();
}
