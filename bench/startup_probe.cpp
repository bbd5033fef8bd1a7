// Starts up exactly as the game does (the tunes go on decoding in the
// background), runs and presents the first frame, then writes one line to
// standard output and ends at once. The start-up benchmark times it from its
// spawn to that line. On standard error: where the time inside the process
// went.
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "app/frame_loop.h"
#include "app/program_state.h"

int main() {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  const Clock::time_point entered = Clock::now();
  resetProgramState();
  if (!startUp()) return 1;
  const Clock::time_point started = Clock::now();
  if (!runFrame()) return 1;
  const Clock::time_point presented = Clock::now();
  std::fputs("presented\n", stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "startUp %.1f ms, first frame %.1f ms\n", ms(entered, started),
               ms(started, presented));
  std::fflush(stderr);
  _exit(0);  // the time to shut down is not part of starting
}
