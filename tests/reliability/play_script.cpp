// Seeded random input scripts that play through whole games.
#include "tests/reliability/play_script.h"

#include <random>
#include <sstream>

namespace reliability {
namespace {

constexpr int kStartFrames = 200;     // the logo and the title's loading take about 70
constexpr int kSteeredFrames = 3000;  // a play takes about 4600 unpaused frames

std::string randomButtons(std::mt19937& random) {
  static const char* const kSteer[] = {"", "U", "UR", "R", "DR", "D", "DL", "L", "UL"};
  std::string b = kSteer[random() % 9];
  if (random() % 3 == 0) b += '1';
  if (random() % 4 == 0) b += '2';
  return b;
}

}  // namespace

std::string playScript(uint32_t seed, int plays, std::vector<int64_t>* idleStarts) {
  std::mt19937 random(seed);
  std::ostringstream s;
  int64_t frames = 0;
  for (int play = 0; play < plays; ++play) {
    s << "# play " << play + 1 << "\n";
    for (int i = 0; i < kStartFrames / 2; ++i) s << "1\n\n";
    frames += kStartFrames;
    int unpaused = 0;
    while (unpaused < kSteeredFrames) {
      if (random() % 12 == 0) {
        // Pause, hold anything for a while (only the pause button counts), and
        // resume; a frame without the button before each press makes it fresh.
        const int held = 1 + int(random() % 150);
        s << "1*\nP\n" << held << "*" << randomButtons(random) << "\n1*\nP\n";
        unpaused += 2;
        frames += held + 4;
      } else {
        const int run = 1 + int(random() % 60);
        s << run << "*" << randomButtons(random) << "\n";
        unpaused += run;
        frames += run;
      }
    }
    if (idleStarts != nullptr) idleStarts->push_back(frames);
    s << kIdleFramesAfterPlay << "*\n";
    frames += kIdleFramesAfterPlay;
  }
  return s.str();
}

}  // namespace reliability
