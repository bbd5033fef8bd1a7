// A stand-in for the game with a picture whose edges are easy to find: a
// blue field with coloured corner squares and a white frame. The window test
// resizes it and toggles full screen to see the picture stay whole and in
// shape. With --full-screen it starts in full screen. Escape ends it with
// exit code 0. It also shows a 2 x 1 red | blue
// image stretched 32 times, smoothly above and sharply below, for the
// window test to see the filters on a real renderer.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/sdl/sdl_testing.h"

namespace {

// The red | blue pair, made with the platform alone: drawn, saved as a
// screenshot, loaded back and cut out.
int makeRedBluePair() {
  plat::clearScreen();
  plat::drawFilledBox(0, 0, 1, 3, 0xFF0000);
  plat::drawFilledBox(1, 0, 2, 3, 0x0000FF);
  const std::string path = "/tmp/neroka_window_probe_" + std::to_string(getpid()) + ".png";
  plat::sdl::saveScreenshotPng(path.c_str());
  const int shot = plat::loadImage(path.c_str());
  std::remove(path.c_str());
  return plat::deriveImage(0, 1, 2, 1, shot);
}

}  // namespace

int main(int argc, char** argv) {
  plat::setWindowCaption("ネロカ window probe");
  plat::DisplaySettings settings;
  settings.windowed = !(argc > 1 && std::string(argv[1]) == "--full-screen");
  plat::setDisplaySettings(settings);
  if (!plat::init()) return 2;
  std::printf("renderer %s\n", plat::sdl::rendererName());
  std::fflush(stdout);
  const int font = plat::createFont("ＭＳ 明朝", 16, 3);
  const int pair = makeRedBluePair();
  std::array<uint8_t, 256> keys{};
  int32_t next = plat::timeMs();
  while (plat::processMessages()) {
    plat::readKeys(keys);
    if (keys[plat::kScanEscape]) break;
    plat::clearScreen();
    plat::drawFilledBox(0, 0, 640, 480, 0xFFFFFF);
    plat::drawFilledBox(2, 2, 638, 478, 0x203080);
    plat::drawFilledBox(0, 0, 32, 32, 0xFF0000);
    plat::drawFilledBox(608, 0, 640, 32, 0x00FF00);
    plat::drawFilledBox(0, 448, 32, 480, 0x0000FF);
    plat::drawFilledBox(608, 448, 640, 480, 0xFFFF00);
    plat::setFilter(plat::kFilterBilinear);
    plat::drawStretched(200, 200, 264, 216, pair, true);
    plat::setFilter(plat::kFilterNearest);
    plat::drawStretched(200, 230, 264, 246, pair, true);
    plat::drawString(550, 460, "FPS = 60.00", plat::makeColour(160, 160, 160), font);
    plat::present();
    next += 16;
    if (!plat::waitMs(next - plat::timeMs())) break;
  }
  plat::shutdown();
  return 0;
}
