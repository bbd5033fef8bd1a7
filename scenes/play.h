// The play as one value: everything a play's outcome depends on (objects and
// the random generator, input counters, counters and recording, scene and
// phase) in one plain record with no pointers into itself, so copying a Play
// is a snapshot and `= Play{}` a reset. The program's own state (window,
// assets, files, settings, the board) stays outside.
//
// Game code works on the thread's active play; usePlay switches it. Each
// thread starts on the program's play, so a thread that runs a play of its
// own calls usePlay first.
#pragma once

#include "game/play_state.h"
#include "input/buttons.h"
#include "objects/object_state.h"
#include "scenes/scene_state.h"

struct Play {
  ObjectState objects;
  InputState input;
  GameState game;
  SceneState scene;
};

// The play the program runs on its main thread (and every thread until it
// calls usePlay).
Play& programPlay();
// From now on this thread's game code works on `play`.
void usePlay(Play& play);
Play& activePlay();
// Puts `play` back to a fresh play (`= Play()`, built in place: a Play is
// too large for a temporary on a thread's stack).
void resetPlay(Play& play);

// Makes `play` the active one for a scope and puts the previous one back.
class PlayScope {
 public:
  explicit PlayScope(Play& play) : previous_(activePlay()) { usePlay(play); }
  ~PlayScope() { usePlay(previous_); }
  PlayScope(const PlayScope&) = delete;
  PlayScope& operator=(const PlayScope&) = delete;

 private:
  Play& previous_;
};
