// Pictures and sounds that claim far more than any of the game's: refused as
// missing before their memory is asked for; files that are not regular files
// (a FIFO) are missing too, and never block the load.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/sdl/sdl_test_support.h"

namespace sdltest {
namespace {

using DecodeLimits = PlatformTest;

// A PNG whose header claims width x height, followed by a few bytes of
// nothing: the bomb is in the header alone.
std::string pngClaiming(const std::string& name, uint32_t width, uint32_t height) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  const auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 255);
  };
  be32(13);
  out += "IHDR";
  be32(width);
  be32(height);
  out += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  be32(0);                                        // a CRC libpng may or may not check
  out += std::string(40, '\0');
  return writeBytes(name, out);
}

TEST_F(DecodeLimits, PicturesLargerThan2048AreMissing) {
  const struct {
    const char* name;
    std::string path;
    bool loads;
  } cases[] = {
      {"30000 x 30000 claimed", pngClaiming("bomb.png", 30000, 30000), false},
      {"2049 wide", writePng("wide.png", 2049, 1, std::vector<uint32_t>(2049, 0xFF102030)), false},
      {"2049 tall", writePng("tall.png", 1, 2049, std::vector<uint32_t>(2049, 0xFF102030)), false},
      {"2048 wide", writePng("edge.png", 2048, 1, std::vector<uint32_t>(2048, 0xFF102030)), true},
      {"small", writePng("small.png", 4, 4, std::vector<uint32_t>(16, 0xFF102030)), true},
  };
  for (const auto& c : cases) {
    const int image = plat::loadImage(c.path.c_str());
    EXPECT_EQ(image != plat::kInvalidHandle, c.loads) << c.name;
    plat::deleteImage(image);
  }
}

TEST_F(DecodeLimits, SoundsLongerThanTenMinutesAreMissing) {
  const struct {
    const char* name;
    std::string path;
    bool loads;
  } cases[] = {
      // 2000 samples at 1 Hz: half an hour once resampled to 44100 Hz.
      {"1 Hz", writeWav("slow.wav", 1, 1, std::vector<int16_t>(2000, 100)), false},
      {"8 Hz for 601 s", writeWav("long.wav", 8, 1, std::vector<int16_t>(8 * 601, 100)), false},
      {"8 Hz for a minute", writeWav("short.wav", 8, 1, std::vector<int16_t>(8 * 60, 100)), true},
      {"a plain second", writeWav("plain.wav", 44100, 2, std::vector<int16_t>(88200, 100)), true},
      {"junk", writeBytes("junk.wav", std::string(4000, '\xff')), false},
  };
  for (const auto& c : cases) {
    const int sound = plat::loadSound(c.path.c_str(), 1);
    EXPECT_EQ(sound != plat::kInvalidHandle, c.loads) << c.name;
    plat::deleteSound(sound);
  }
}

TEST_F(DecodeLimits, AFifoIsMissingAndDoesNotBlock) {
  const std::string fifo = (scratchFolder() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ::alarm(120);  // a load that blocks ends the test run instead of hanging it
  EXPECT_EQ(plat::loadImage(fifo.c_str()), plat::kInvalidHandle);
  EXPECT_EQ(plat::loadSound(fifo.c_str(), 1), plat::kInvalidHandle);
  ::alarm(0);
}

}  // namespace
}  // namespace sdltest
