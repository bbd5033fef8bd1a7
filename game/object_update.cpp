// The kind dispatch: which update moves which kind of object, and the order
// of the whole frame's update.
#include "game/object_update.h"

#include "game/bullet.h"
#include "game/effects.h"
#include "game/play_state.h"
#include "game/player.h"
#include "objects/pools.h"
#include "objects/text_objects.h"

namespace {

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
  // The game scene clears every object before this frame is drawn.
  if (playOver) return 0;

  updatePool(BulletPool, updateBulletKind, paused != 0);
  updatePool(EffectPool, updateEffectKind, paused != 0);
  if (!paused) updateTexts();
  return 0;
}
