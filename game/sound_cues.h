// Sound effects are requested through per-frame flags, never played directly:
// however many objects raise a cue in a frame, its sound starts once.
#pragma once

#include <cstdint>

extern uint8_t cueMove;     // menu cursor moved
extern uint8_t cueConfirm;  // ranking or quit chosen
extern uint8_t cueStart;    // a new game started
extern uint8_t cueHit;      // the player caught a bullet

int clearSoundCues();
int playSoundCues();
