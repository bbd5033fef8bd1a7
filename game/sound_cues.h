// Sound effects are requested through per-frame flags, never played directly:
// however many objects raise a cue in a frame, its sound starts once.
#pragma once

#include <cstdint>

// The flags (cueMove, cueConfirm, cueStart, cueHit) live in the play's
// GameState (game/play_state.h).

// The cues a frame raised, as its events carry them.
struct SoundCues {
  bool move = false;     // menu cursor moved
  bool confirm = false;  // ranking or quit chosen, a replay watched
  bool start = false;    // a new game started
  bool hit = false;      // the player caught a bullet
};

void clearSoundCues();
SoundCues raisedSoundCues();
// Starts the sound of each cue, in this order.
void playSoundCues(const SoundCues& cues);
