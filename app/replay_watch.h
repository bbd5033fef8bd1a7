// Watching a replay: the game scene plays the recorded input in place of the
// devices, while the watcher's own buttons fast-forward (3), pause (4) or
// leave (2). The watched play changes neither the ranking nor the replays.
// Program state: the frame loop feeds the play its frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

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
// Once a frame while watching: reads the watcher's buttons and says how many
// frames of the play to run now (0 while held).
int watchFramesNow();
// Before each frame of the play: its recorded input. False when the replay
// is used up.
bool nextWatchedInput(uint8_t& input);
// After each frame of the play: ends the watch when the play is over.
void afterWatchedFrame();
// Back to the ranking (or the end of the program) at once.
void stopWatching();
void resetWatch();
