// A stand-in for the game with a picture whose edges are easy to find: a
// blue field with coloured corner squares and a white frame. The window test
// resizes it and toggles full screen to see the picture stay whole and in
// shape. Escape ends it with exit code 0.
#include <array>
#include <cstdio>

#include "platform/platform.h"
#include "platform/sdl/sdl_testing.h"

int main() {
  plat::setWindowCaption("ネロカ window probe");
  plat::setDisplaySettings(plat::DisplaySettings{});
  if (!plat::init()) return 2;
  std::printf("renderer %s\n", plat::sdl::rendererName());
  std::fflush(stdout);
  const int font = plat::createFont("ＭＳ 明朝", 16, 3);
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
    plat::drawString(550, 460, "FPS = 60.00", plat::makeColour(160, 160, 160), font);
    plat::present();
    next += 16;
    if (!plat::waitMs(next - plat::timeMs())) break;
  }
  plat::shutdown();
  return 0;
}
