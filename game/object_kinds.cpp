// The one list of object kinds with their rules: a new kind that is missing
// here fails the build (-Wswitch).
#include "game/object_kinds.h"

#include "game/bullet.h"
#include "game/effects.h"
#include "objects/pools.h"

// Maps an object's kind to a fixed row of rules and gives a new object the drawing part of them.
// spawnKind() copies layer, draw mode and blend into the object once, at spawn, while
// updatePools() looks the update up again each frame by the object's kind. A spawn may therefore
// change how its object is drawn, but not how it moves, without leaving its kind. Nothing here
// keeps state.
KindRules kindRules(ObjectKind kind) {
  using L = DrawLayer;
  using M = DrawMode;
  constexpr plat::BlendMode kNone = plat::kBlendNone, kAdd = plat::kBlendAdd;
  switch (kind) {
    case ObjectKind::kPlayer: return {"player", nullptr, L::kPlayer, M::kRotatedPlayfield, kNone};
    case ObjectKind::kStaticImage: return {"static image", nullptr, L::kFront, M::kAtScreen, kNone};
    case ObjectKind::kBullet:
      return {"bullet", updateBullet, L::kBullets, M::kRotatedPlayfield, kAdd};
    case ObjectKind::kPlayerHalo:
      return {"player halo", updatePlayerHalo, L::kFront, M::kRotatedPlayfield, kAdd};
    case ObjectKind::kSparkle:
      return {"sparkle", updateSparkle, L::kFront, M::kRotatedPlayfield, kAdd};
    case ObjectKind::kBackgroundStrip:
      return {"background strip", updateBackgroundStrip, L::kBack, M::kStretchedPlayfield, kNone};
    case ObjectKind::kBanner:
      return {"banner", updateBanner, L::kFront, M::kRotatedPlayfield, kAdd};
    case ObjectKind::kLogoFade: return {"logo", updateLogoFade, L::kBack, M::kRotatedScreen, kAdd};
    case ObjectKind::kScreenPicture:
      return {"screen picture", nullptr, L::kFront, M::kAtScreen, kNone};
    case ObjectKind::kMenuCursor:
      return {"menu cursor", updateMenuCursor, L::kBack, M::kAtScreen, kNone};
    case ObjectKind::kHudDigit:
      return {"HUD digit", updateHudDigit, L::kFront, M::kRotatedScreen, kNone};
  }
  // A code no kind has: drawn where it lies, never moved.
  return {"unknown", nullptr, L::kFront, M::kRotatedPlayfield, kNone};
}

// Sets the defaults, so a spawn that wants something else must assign it after this call, as
// spawnStaticImage() does with the layer; assigned before, it would be overwritten.
void spawnKind(GameObject& obj, ObjectKind kind, double x, double y, int32_t image) {
  const KindRules rules = kindRules(kind);
  spawnObject(obj, kind, x, y, image, rules.layer);
  obj.drawMode = rules.drawMode;
  obj.blendMode = rules.blend;
}
