// Watching a replay, all in one place: starting what a scene or the command
// line asks for, each frame of it (the game scene plays the recorded input in
// place of the devices, while the watcher's own buttons fast-forward (3),
// pause (4) or leave (2)), its marks on the picture, and the way back. The
// watched play changes neither the ranking nor the replays. The frame loop
// calls runWatchedFrame() instead of its own steps while watch.on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "scenes/frame_step.h"

struct WatchState {
  bool on = false;
  bool fast = false;       // four frames of the play a frame
  bool held = false;       // paused by the watcher
  bool quitAfter = false;  // neroka --replay: the program ends with the replay
  bool demo = false;       // the idle title's demo: any key leaves it, back to the title
  bool ended = false;      // the replay reached its end (not left early)
  int32_t score = 0;       // the watched play's score when it ended
  std::array<char, 68> name{};
  uint32_t frames = 0;  // of the replay
  uint32_t played = 0;  // frames fed so far
  int32_t run = 0;      // the run being fed, and the frames used of it
  uint32_t usedInRun = 0;
  uint32_t lastButtons = 0;  // the watcher's raw buttons on the last frame
};

extern WatchState watch;

inline constexpr int kFastForwardFrames = 4;

// Loads a replay file and starts it in the game scene. False, with nothing
// changed, when the file cannot be read or was made by other rules.
bool startWatching(const char* path, bool quitAfter);
// Why the last replay was refused, as written on standard error.
const char* lastWatchRefusal();
// The same for a replay already in memory: its bytes are put into
// watchFileBuffer() and startWatchingLoaded() names where they came from.
std::span<uint8_t> watchFileBuffer();
bool startWatchingLoaded(size_t size, const char* from);
// The idle title's demo: the best replay kept with the ranking (else the
// record shipped with the game), played until it ends or any key is pressed,
// then back to the title. False, quietly, when there is none or it cannot be
// watched.
bool startDemo();
// What a frame of the player's play asked to watch (the demo, a kept replay,
// the board's), started after its step; a replay that starts adds the
// confirm cue.
void watchWhatFrameAsks(FrameEvents& events);
// The middle of a frame while watching, in place of the frame loop's own:
// no, one or four frames of the play, then one picture and its sounds.
// Escape's state goes to *escapeDown, as the frame loop reads it.
void runWatchedFrame(uint8_t* escapeDown);
// The watcher's marks over the picture: replay or demo, whose play, the
// fast-forward sign, the demo's "press any key".
void drawWatchMarks();
// Back to the ranking (or the end of the program) at once.
void stopWatching();
void resetWatch();
