// The order of the whole frame's object update; each kind's update comes
// from its rules.
#include "game/object_update.h"

#include "game/object_kinds.h"
#include "game/play_state.h"
#include "game/player.h"
#include "objects/pools.h"
#include "objects/text_objects.h"

namespace {

void updateByKind(GameObject& obj) {
  if (auto update = kindRules(obj.kind).update) update(obj);
}

}  // namespace

int updatePools() {
  if (PlayerSlot.active && !paused) updatePlayer();
  fileIfShown(PlayerSlot);
  // The game scene clears every object before this frame is drawn.
  if (playOver) return 0;

  updatePool(BulletPool, updateByKind, paused != 0);
  updatePool(EffectPool, updateByKind, paused != 0);
  if (!paused) updateTexts();
  return 0;
}
