// The logo scene: the studio mark fades in, then the title.
#include "game/assets.h"
#include "game/effects.h"
#include "objects/object_state.h"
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
      sceneState().requests.sheet = SheetWanted::kLogo;
      sceneState().requests.music = MusicWanted::kRelease;
      setPhase(LogoPhase::kShowLogo);
      break;
    case LogoPhase::kShowLogo:
      if (sceneState().PhaseFrames == kLogoSpawnFrame) {
        sceneState().logoSlot = findFreeEffect();
        if (sceneState().logoSlot < kEffectPoolSize)
          spawnLogoFade(objectState().EffectPool[sceneState().logoSlot]);
      }
      break;
  }
  // The logo removes itself when it has faded in, or at once on button 1.
  const bool logoGone = sceneState().logoSlot >= kEffectPoolSize ||
                        !objectState().EffectPool[sceneState().logoSlot].active;
  if (sceneState().PhaseFrames > kLogoMinFrames && logoGone) setScene(SceneCode::kTitle);
}
