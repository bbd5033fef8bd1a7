// The per-frame sound cue flags and the sounds they start.
#include "game/sound_cues.h"

#include "game/assets.h"
#include "platform/platform.h"

uint8_t cueMove, cueConfirm, cueStart, cueHit;

int clearSoundCues() {
  cueMove = cueConfirm = cueStart = cueHit = 0;
  return 0;
}

int playSoundCues() {
  if (cueMove) plat::playSound(moveSound, plat::kPlayOnce);
  if (cueConfirm) plat::playSound(confirmSound, plat::kPlayOnce);
  if (cueStart) plat::playSound(startSound, plat::kPlayOnce);
  if (cueHit) plat::playSound(hitSound, plat::kPlayOnce);
  return 0;
}
