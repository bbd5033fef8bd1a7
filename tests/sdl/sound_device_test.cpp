// The whole way from a sound file to the audio device: SDL's "disk" driver
// writes what the device would play into a file, which we read back.
#include <SDL.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "tests/sdl/sdl_test_support.h"

namespace sdltest {
namespace {

constexpr int kFrames = 4410;  // 100 ms at the mixer's rate
constexpr int kLoopMs = 50;    // frame 2205
constexpr int kLoopFrame = 2205;

// Restarts the platform with its audio going into a file, and back.
class DiskAudio {
 public:
  explicit DiskAudio(const std::string& path) {
    plat::shutdown();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // ms a buffer: much faster than real time
    started = plat::init();
  }
  ~DiskAudio() {
    plat::shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    plat::init();
  }
  bool started;
};

std::vector<int16_t> readSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

using SoundDeviceTest = PlatformTest;

TEST_F(SoundDeviceTest, LoopingPlayReachesTheDeviceWithoutAGap) {
  // Frame i: left i + 1, right -(i + 1); nothing else makes these numbers.
  std::vector<int16_t> ramp;
  for (int i = 0; i < kFrames; ++i) ramp.insert(ramp.end(), {int16_t(i + 1), int16_t(-i - 1)});
  const std::string wav = writeWav("ramp.wav", plat::sdl::soundFrequency(), 2, ramp);
  const std::string output = (scratchFolder() / "device.raw").string();
  // The ramp, then several loops. The device plays silence until the sound
  // starts and may write one more buffer of it as it closes: only the frames
  // waited for, counted from the first sound, are checked.
  const size_t wantedFrames = 40000;
  std::vector<int16_t> played;
  size_t first = 0;
  {
    DiskAudio disk(output);
    ASSERT_TRUE(disk.started);
    const int sound = plat::loadSound(wav.c_str(), 3);
    ASSERT_NE(sound, plat::kInvalidHandle);
    plat::setLoopPositionMs(sound, kLoopMs);
    plat::playSound(sound, plat::kPlayLoop);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    uintmax_t seen = 0;
    for (;;) {
      std::error_code missing;
      const uintmax_t size = std::filesystem::file_size(output, missing);
      if (!missing && size != seen) {
        seen = size;
        played = readSamples(output);
        first = 0;
        while (first < played.size() && played[first] == 0) ++first;
        if (played.size() >= first + wantedFrames * 2) break;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), end)
          << "the device wrote " << seen << " bytes and no more";
      SDL_Delay(1);
    }
  }
  ASSERT_EQ(first % 2, 0u);
  for (size_t n = 0; n < wantedFrames; ++n) {
    const size_t frame = n < kFrames ? n : kLoopFrame + (n - kFrames) % (kFrames - kLoopFrame);
    ASSERT_EQ(played[first + 2 * n], int(frame) + 1) << "frame " << n << " of the play";
    ASSERT_EQ(played[first + 2 * n + 1], -int(frame) - 1) << "frame " << n << " of the play";
  }
}

}  // namespace
}  // namespace sdltest
