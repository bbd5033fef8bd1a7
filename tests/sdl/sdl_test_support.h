// Shared helpers of the SDL platform tests: a running platform on SDL's
// dummy drivers, small PNG and WAV files written on the spot, and pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_testing.h"

namespace sdltest {

// A folder of its own for the files one test writes; removed afterwards.
std::filesystem::path scratchFolder();

// Writes an RGBA PNG (pixels as 0xAARRGGBB, row after row).
std::string writePng(const std::string& name, int width, int height,
                     const std::vector<uint32_t>& argb);
// Writes a 16-bit PCM WAV.
std::string writeWav(const std::string& name, int frequency, int channels,
                     const std::vector<int16_t>& samples);
std::string writeBytes(const std::string& name, const std::string& bytes);

// The picture as drawn so far.
std::vector<uint32_t> screen();
inline uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) {
  return pixels[size_t(y) * plat::kScreenWidth + size_t(x)];
}
inline int red(uint32_t p) { return int(p >> 16) & 255; }
inline int green(uint32_t p) { return int(p >> 8) & 255; }
inline int blue(uint32_t p) { return int(p) & 255; }
// Colours equal within rounding of SDL's blenders.
::testing::AssertionResult near(uint32_t actual, uint32_t expected, int tolerance = 2);

// A pixel of the picture and the colour it should have.
struct Pixel {
  int x, y;
  uint32_t colour;
};
// Every pixel of the table near its colour in `pixels` (as screen() gives
// them); a failure lists each pixel that is not, with the colour expected
// and the colour found.
::testing::AssertionResult pixelsAre(const std::vector<uint32_t>& pixels,
                                     const std::vector<Pixel>& expected);

// Each test starts on a black picture with no clip, no blending, nearest filter.
class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace sdltest
