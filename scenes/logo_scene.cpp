#include "game/assets.h"
#include "game/effects.h"
#include "objects/pools.h"
#include "scenes/front_scenes.h"
#include "scenes/scene_state.h"

namespace {
constexpr int kLogoSpawnFrame = 10;
constexpr int kLogoMinFrames = 20;
}  // namespace

void logoSceneStep() {
  switch (ScenePhase) {
    case 0:
      cutLogoImage();
      releaseMusic();
      setPhase(1);
      break;
    case 1:
      if (PhaseFrames == kLogoSpawnFrame) {
        logoSlot = findFreeEffect();
        if (logoSlot < kEffectPoolSize) spawnLogoFade(EffectPool[logoSlot]);
      }
      break;
    default: break;
  }
  // The logo removes itself when it has faded in, or at once on button 1.
  const bool logoGone = logoSlot >= kEffectPoolSize || !EffectPool[logoSlot].active;
  if (PhaseFrames > kLogoMinFrames && logoGone) setScene(kSceneTitle);
}
