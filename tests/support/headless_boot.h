// The whole program on the headless platform, from start-up through the
// title into plays, frame by frame as the headless runner's boot mode runs
// it, with a look at the ranking after every play.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/sim/input_script.h"

namespace test_support {

struct BootOutcome {
  bool ranThrough = false;           // every frame ran; nothing ended the program
  int plays = 0;                     // plays that went back to the title
  std::array<int32_t, 64> scores{};  // of the first plays
  int64_t pausedFrames = 0;
  int32_t scene = -1;                 // at the end
  std::array<int32_t, 10> ranking{};  // in memory at the end
};

// sysdata: folder of the settings and ranking files. afterPlay runs as each
// play has come back to the title, with the play's number (1, 2, ...) and score.
BootOutcome bootHeadless(const sim::InputScript& script, const std::string& sysdata,
                         const std::function<void(int play, int32_t score)>& afterPlay = {});

// Runs fn in a child process (its own globals, working folder and, when
// asked and run by root, an unprivileged user so that file modes bind) and
// hands back what it returned. ok is false when the child did not end well.
struct ChildOutcome {
  bool ok = false;
  BootOutcome outcome;
};
ChildOutcome inChild(const std::function<BootOutcome()>& fn, bool unprivileged = false);

sim::InputScript parsedScript(const std::string& text);

}  // namespace test_support
