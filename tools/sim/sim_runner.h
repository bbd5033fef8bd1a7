// Runs the game's own code on the headless platform as fast as it can:
// one play from the title's start entry, or the whole program from start-up.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/sim/input_script.h"

namespace sim {

struct SimOptions {
  // Folder of the settings and ranking files; nullptr: default settings, the
  // default ranking, and no file touched.
  const char* sysdata = nullptr;
  // One CSV row per frame when set.
  std::FILE* trace = nullptr;
  // Boot mode: frames to run at most.
  int64_t bootFrames = 0;
  // The wall clock the run's saved plays are dated by; negative: the machine's.
  int64_t utc = -1;
};

struct SimResult {
  bool finished = false;  // play mode: the play reached its save
  bool paused = false;    // at the end
  int64_t frames = 0;
  int32_t score = 0;
  int32_t hitCount = 0;
  int32_t launched = 0;
  std::array<int32_t, 10> ranking{};
  int32_t scene = 0;
};

// A play stuck in the pause after its script ends is given up after this
// many frames past the script.
inline constexpr int64_t kPlayGraceFrames = 100000;

// Sets everything up as the title's start entry leaves it; the next
// runFrameSteps() is the game scene's first step.
void beginPlay(const SimOptions& options);
// Holds script buttons (kUp ... kButton4) on the headless keyboard.
void holdScriptButtons(uint32_t buttons);

SimResult runPlay(const InputScript& script, const SimOptions& options);
SimResult runBoot(const InputScript& script, const SimOptions& options);

// Writes the replay of the play just run (runPlay), dated 1970-01-01 so that
// one script always gives the same bytes.
bool writeRecording(const std::string& path, const std::string& name);
// neroka-sim --verify: verifies each file on a pool of `threads` threads
// (0: one a core) and prints its verdict as one JSON line, in the order
// given, each as soon as it and those before it are done. Returns the exit
// code: 0 all ok, 1 some mismatch or desync, 2 some unreadable (the reason on
// stderr, after the file's name).
int verifyFiles(const std::vector<std::string>& paths, int threads = 0);

// The result as one JSON object; boot mode adds the scene.
void printResult(std::FILE* out, const SimResult& result, bool withScene);

}  // namespace sim
