// The palette's shapes: sky, panel, rule, centred text.
#include "app/ui_draw.h"

namespace ui {

// Builds the sky, frames and centred text from the platform's filled boxes and strings. The box
// shapes set the blend they need and leave it set, so all of them, drawPanel() included, end
// opaque; drawCentred() uses whatever blend is current.
void fullClip() { plat::setClip(0, 0, plat::kScreenWidth, plat::kScreenHeight); }

void drawCentred(int centreX, int y, const char* text, plat::Colour colour, int font) {
  plat::drawString(centreX - plat::textWidth(text, font) / 2, y, text, colour, font);
}

void drawGoldRule(int x1, int y1, int x2, int y2) {
  plat::setBlend(plat::kBlendNone, 255);
  plat::drawFilledBox(x1, y1, x2, y1 + 1, kGoldRule);
  plat::drawFilledBox(x1, y2 - 1, x2, y2, kGoldRule);
  plat::drawFilledBox(x1, y1, x1 + 1, y2, kGoldRule);
  plat::drawFilledBox(x2 - 1, y1, x2, y2, kGoldRule);
}

void drawPanel(int x1, int y1, int x2, int y2) {
  plat::setBlend(plat::kBlendAlpha, kPanelOpacity);
  plat::drawFilledBox(x1, y1, x2, y2, kLacquer);
  drawGoldRule(x1, y1, x2, y2);
}

void drawNightSky() {
  plat::setBlend(plat::kBlendNone, 255);
  constexpr int kBands = 16;
  constexpr int top[3] = {0x0b, 0x0f, 0x2a}, bottom[3] = {0x03, 0x04, 0x0c};
  for (int b = 0; b < kBands; ++b) {
    // Dividing by kBands - 1 lets the last band reach the bottom colour exactly: red goes from 11
    // to 11 - 8 * 15 / 15 = 3.
    const auto mix = [&](int c) { return top[c] + (bottom[c] - top[c]) * b / (kBands - 1); };
    // Each band ends where the next begins, so rounding leaves no gap.
    const int y1 = plat::kScreenHeight * b / kBands, y2 = plat::kScreenHeight * (b + 1) / kBands;
    plat::drawFilledBox(0, y1, plat::kScreenWidth, y2, plat::makeColour(mix(0), mix(1), mix(2)));
  }
}

}  // namespace ui
