// The art direction's palette and the few shapes every screen beyond the
// design's pictures is drawn with: the night sky, the lacquer panel with its
// gold rule, centred text.
#pragma once

#include "platform/platform.h"

namespace ui {

inline constexpr plat::Colour kWhite = plat::makeColour(255, 255, 255);
inline constexpr plat::Colour kWarmWhite = plat::makeColour(0xff, 0xf6, 0xe0);
inline constexpr plat::Colour kPaleGold = plat::makeColour(0xe8, 0xc8, 0x72);
inline constexpr plat::Colour kRose = plat::makeColour(0xff, 0x7f, 0xb0);
inline constexpr plat::Colour kGoldRule = plat::makeColour(0xb8, 0x94, 0x4a);
inline constexpr plat::Colour kDimDate = plat::makeColour(0x8a, 0x86, 0xa0);
inline constexpr plat::Colour kLacquer = plat::makeColour(0x12, 0x0a, 0x18);
inline constexpr plat::Colour kViolet = plat::makeColour(0x3a, 0x2a, 0x6a);
inline constexpr int kPanelOpacity = 204;  // about 80 %

void fullClip();
void drawCentred(int centreX, int y, const char* text, plat::Colour colour, int font);
// A thin gold rule around the rectangle (right and bottom exclusive).
void drawGoldRule(int x1, int y1, int x2, int y2);
// Dark lacquer at about 80 % with a thin gold rule around it.
void drawPanel(int x1, int y1, int x2, int y2);
// The whole picture: indigo to near-black from top to bottom.
void drawNightSky();

}  // namespace ui
