// The per-frame sound cue flags and the sounds they start.
#include "game/sound_cues.h"

#include "game/assets.h"
#include "game/play_state.h"
#include "platform/platform.h"

void clearSoundCues() {
  gameState().cueMove = gameState().cueConfirm = gameState().cueStart = gameState().cueHit = 0;
}

void playSoundCues() {
  if (gameState().cueMove) plat::playSound(moveSound, plat::kPlayOnce);
  if (gameState().cueConfirm) plat::playSound(confirmSound, plat::kPlayOnce);
  if (gameState().cueStart) plat::playSound(startSound, plat::kPlayOnce);
  if (gameState().cueHit) plat::playSound(hitSound, plat::kPlayOnce);
}
