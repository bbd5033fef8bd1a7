// Sound effects are requested through per-frame flags, never played directly:
// however many objects raise a cue in a frame, its sound starts once.
#pragma once

#include <cstdint>

// The flags (cueMove, cueConfirm, cueStart, cueHit) live in the play's
// GameState (game/play_state.h).

void clearSoundCues();
void playSoundCues();
