// The logo scene: the studio mark fades in, then the title.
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
  switch (currentPhase<LogoPhase>()) {
    case LogoPhase::kCutLogo:
      cutLogoImage();
      releaseMusic();
      setPhase(LogoPhase::kShowLogo);
      break;
    case LogoPhase::kShowLogo:
      if (PhaseFrames == kLogoSpawnFrame) {
        logoSlot = findFreeEffect();
        if (logoSlot < kEffectPoolSize) spawnLogoFade(EffectPool[logoSlot]);
      }
      break;
  }
  // The logo removes itself when it has faded in, or at once on button 1.
  const bool logoGone = logoSlot >= kEffectPoolSize || !EffectPool[logoSlot].active;
  if (PhaseFrames > kLogoMinFrames && logoGone) setScene(SceneCode::kTitle);
}
