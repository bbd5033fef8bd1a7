// Helpers shared by the SDL platform tests.
#include "tests/sdl/sdl_test_support.h"

#include <SDL.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/support/scratch.h"

namespace sdltest {

namespace {

// One platform for the whole test program, as in the game.
class PlatformEnvironment : public ::testing::Environment {
 public:
  // SDL reads the driver variables as it starts, so they have to be in place before plat::init().
  // A fatal failure in a global environment's SetUp keeps GoogleTest from running the tests at
  // all.
  void SetUp() override {
    // Also when started by hand rather than by ctest.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The last argument 0 keeps a driver already named in the environment, while the 1 on the
    // joystick variable below overwrites whatever was there.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The dummy driver's window never has focus, and SDL drops pad input
    // for programs without focus. (As a variable: SDL_Quit forgets hints.)
    setenv(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1", 1);
    plat::setWindowCaption("ネロカ test");
    ASSERT_TRUE(plat::init());
  }
  void TearDown() override { plat::shutdown(); }
};

// Writes the low byte first, as WAV wants, whatever the host's byte order. Negative samples keep
// their two's complement form: -2 becomes FE FF.
void put16(std::string& out, int value) {
  out += char(value & 255);
  out += char((value >> 8) & 255);
}
// Low half first, then the high half: 44100 (0xAC44) becomes 44 AC 00 00.
void put32(std::string& out, uint32_t value) {
  put16(out, int(value & 0xFFFF));
  put16(out, int(value >> 16));
}

}  // namespace

// The folder is made on the first call and shared by the whole program, so a later file of the
// same name replaces the earlier one.
std::filesystem::path scratchFolder() {
  static const test_support::Scratch folder;  // removed as the program ends
  return folder.path();
}

std::string writePng(const std::string& name, int width, int height,
                     const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> rgba;
  // Reorders each pixel to R, G, B, A bytes: 0x80FF4020 becomes FF 40 20 80. argb must hold width
  // * height pixels, because libpng is given no length for the buffer.
  for (uint32_t p : argb)
    rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
  png_image image{};
  // libpng's simplified API wants the version set and the rest of the struct zeroed.
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  const std::string path = (scratchFolder() / name).string();
  // A row stride of 0 means tightly packed rows. EXPECT rather than ASSERT, which cannot be used
  // in a function that returns a value.
  EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));
  return path;
}

std::string writeWav(const std::string& name, int frequency, int channels,
                     const std::vector<int16_t>& samples) {
  // Counts samples of all channels: 4410 stereo frames are 8820 samples, or 17640 bytes.
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  std::string out = "RIFF";
  // The RIFF size covers everything after this field: 4 bytes of "WAVE", 24 of the format chunk
  // and 8 of the data chunk's header make the 36.
  put32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, channels);
  put32(out, uint32_t(frequency));
  // Bytes per second, then below it bytes per frame: 176400 and 4 for 44100 Hz stereo.
  put32(out, uint32_t(frequency * channels * 2));
  put16(out, channels * 2);
  put16(out, 16);
  out += "data";
  put32(out, dataBytes);
  for (int16_t s : samples) put16(out, s);
  return writeBytes(name, out);
}

std::string writeBytes(const std::string& name, const std::string& bytes) {
  const std::string path = (scratchFolder() / name).string();
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::vector<uint32_t> screen() {
  std::vector<uint32_t> pixels;
  EXPECT_TRUE(plat::sdl::readScreen(pixels));
  return pixels;
}

::testing::AssertionResult near(uint32_t actual, uint32_t expected, int tolerance) {
  // Each channel is compared on its own and the top byte is ignored.
  if (std::abs(red(actual) - red(expected)) <= tolerance &&
      std::abs(green(actual) - green(expected)) <= tolerance &&
      std::abs(blue(actual) - blue(expected)) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  char text[80];
  std::snprintf(text, sizeof text, "colour %06X, expected %06X", actual, expected);
  return ::testing::AssertionFailure() << text;
}

::testing::AssertionResult pixelsAre(const std::vector<uint32_t>& pixels,
                                     const std::vector<Pixel>& expected) {
  std::string wrong;
  for (const Pixel& p : expected) {
    // at() does not check its range, so the table's coordinates must lie on the screen.
    const uint32_t actual = at(pixels, p.x, p.y);
    if (near(actual, p.colour)) continue;
    char text[96];
    std::snprintf(text, sizeof text, "\n  pixel (%d, %d): expected %06X, actual %06X", p.x, p.y,
                  p.colour, actual);
    wrong += text;
  }
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong;
}

// The platform outlives each test, so a clip or blend set by one would otherwise reach the next. A
// fixture that overrides this must call it too.
void PlatformTest::SetUp() {
  plat::setClip(0, 0, plat::kScreenWidth, plat::kScreenHeight);
  plat::setBlend(plat::kBlendNone, 255);
  plat::setFilter(plat::kFilterNearest);
  plat::clearScreen();
}

}  // namespace sdltest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const test_support::PrivateRun run;
  ::testing::AddGlobalTestEnvironment(new sdltest::PlatformEnvironment);
  // Runs the environment's SetUp, the tests and its TearDown, all while `run` is alive. GoogleTest
  // owns and deletes the environment.
  return RUN_ALL_TESTS();
}
