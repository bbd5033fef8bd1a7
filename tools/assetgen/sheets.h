// The four picture sheets and the drawing pieces they share.
#pragma once
#include <string_view>

#include "tools/assetgen/canvas.h"
#include "tools/assetgen/text_render.h"

namespace assetgen {

Canvas makeScreenFrame();    // skn.png
Canvas makeSpriteSheet();    // dot.png
Canvas makeTitleSheet();     // pec0.png
Canvas makeBackdropSheet();  // pec1.png

namespace palette {
inline const Rgb skyTop = hex(0x0b0f2a), skyDeep = hex(0x03040c);
inline const Rgb violet = hex(0x3a2a6a), teal = hex(0x1d4f6a);
inline const Rgb warmWhite = hex(0xfff6e0), paleGold = hex(0xe8c872), cyan = hex(0x7fe6ff),
                 rose = hex(0xff7fb0);
inline const Rgb lacquer = hex(0x120a18), gold = hex(0xb8944a);
}  // namespace palette

// The player figure, 48 × 48; lean in radians (positive: to the right).
Canvas drawPlayer(float lean);
// The same figure drawn from its shapes on a size x size canvas (the icon).
Canvas drawPlayerScaled(float lean, int size);

// Coverage of a line `width` pixels wide along the zero contour of distance d.
inline float hairline(float d, float width) { return clamp01(width / 2 + 0.5f - std::fabs(d)); }

// Renders text no larger than maxW × maxH (ink), shrinking the size if needed.
TextMask fitText(std::u32string_view text, TextStyle style, int maxW, int maxH, int pad);
// Offset that puts the mask's ink in the middle of a w × h box.
struct Offset {
  int x = 0, y = 0;
};
Offset centreInk(const Mask& m, int w, int h);

// A glowing word for additive display: white-hot strokes, a coloured halo,
// black everywhere else (the banners and the studio mark).
Canvas lightBanner(std::u32string_view text, int w, int h, TextStyle style, Rgb inner, Rgb outer);
// Opaque black sprite cell, the ground of every additive picture.
Canvas blackCell(int w, int h);

}  // namespace assetgen
