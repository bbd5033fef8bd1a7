// The per-frame sound cue flags and the sounds they start.
#include "game/sound_cues.h"

#include "game/assets.h"
#include "game/play_state.h"
#include "platform/platform.h"

// Sound cues are gathered in the shared GameState, copied out as booleans and played from that
// copy; the copy has to be taken before the flags are cleared, and clearing them afterwards does
// not affect it.
void clearSoundCues() {
  gameState().cueMove = gameState().cueConfirm = gameState().cueStart = gameState().cueHit = 0;
}

SoundCues raisedSoundCues() {
  const GameState& g = gameState();
  return SoundCues{g.cueMove != 0, g.cueConfirm != 0, g.cueStart != 0, g.cueHit != 0};
}

void playSoundCues(const SoundCues& cues) {
  if (cues.move) plat::playSound(moveSound, plat::kPlayOnce);
  if (cues.confirm) plat::playSound(confirmSound, plat::kPlayOnce);
  if (cues.start) plat::playSound(startSound, plat::kPlayOnce);
  if (cues.hit) plat::playSound(hitSound, plat::kPlayOnce);
}
