// Starts up exactly as the game does, decodes both tunes as well, runs and
// presents the first frame, then writes one line to standard output and
// ends at once. The start-up benchmark times it from its spawn to that line.
// On standard error: where the time inside the process went.
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "app/frame_loop.h"
#include "app/program_state.h"
#include "game/assets.h"
#include "platform/platform.h"

int main() {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  const Clock::time_point entered = Clock::now();
  resetProgramState();
  if (!startUp()) return 1;
  const Clock::time_point started = Clock::now();
  // The title and play tunes, which the scenes load later on.
  const int opening = plat::loadSound("mirt/opn.mp3", kSoundBuffers);
  const int playing = plat::loadSound("mirt/bgm.mp3", kSoundBuffers);
  const Clock::time_point decoded = Clock::now();
  if (!runFrame() || opening == plat::kInvalidHandle || playing == plat::kInvalidHandle) return 1;
  const Clock::time_point presented = Clock::now();
  std::fputs("presented\n", stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "startUp %.1f ms, tunes %.1f ms, first frame %.1f ms\n",
               ms(entered, started), ms(started, decoded), ms(decoded, presented));
  std::fflush(stderr);
  _exit(0);  // the time to shut down is not part of starting
}
