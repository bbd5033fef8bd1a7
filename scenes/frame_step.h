// A frame's rules as one function of the play and the frame's input: the one
// way into them for every runner (the frame loop, the watcher, the session,
// the ghost, the verifier, the simulator, the solver). The step writes the
// play and nothing else; what the program must do about the frame (sounds,
// sheets and tunes, the ranking's entry, the replay, a replay to watch, the
// board) comes back as its events.
#pragma once

#include <cstdint>

#include "game/sound_cues.h"
#include "input/buttons.h"
#include "scenes/play.h"
#include "scenes/scene_state.h"

struct FrameEvents {
  SoundCues cues;
  SceneRequests asks;     // sheets, tunes, a replay to watch, the board
  bool playOver = false;  // the play ended this frame: `score` is its entry
  int32_t score = 0;
  // The recording ended this frame (the play left the game scene): the
  // program keeps its replay.
  bool playRecorded = false;
  bool quit = false;  // the title's quit entry was chosen
};

// One frame: the input counted, the scene, the objects, the end of a play,
// the recording, the fade kept in range. Draws nothing.
FrameEvents stepFrame(Play& play, const FrameInput& input);
