// Drawing pieces the sheets share: fitted text, centred ink, glowing words and
// black cells.
#include "tools/assetgen/sheets.h"

namespace assetgen {

TextMask fitText(std::u32string_view text, TextStyle style, int maxW, int maxH, int pad) {
  TextMask t = renderText(text, style, pad);
  // Repeats because ink does not shrink exactly with size: embolden stays fixed. Ink 200 wide
  // against maxW 100 gives k = 0.5, so size is multiplied by 0.495, the extra 1% favouring a fit.
  for (int i = 0; i < 4; ++i) {
    const Mask::Box b = t.mask.ink();
    // The floor of 1 keeps an ink box of zero width or height from dividing by zero.
    const float k = std::min(float(maxW) / float(std::max(1, b.x1 - b.x0)),
                             float(maxH) / float(std::max(1, b.y1 - b.y0)));
    if (k >= 1) break;
    style.size *= k * 0.99f;
    style.tracking *= k;
    t = renderText(text, style, pad);
  }
  return t;
}

Offset centreInk(const Mask& m, int w, int h) {
  const Mask::Box b = m.ink();
  // Subtracting x0 turns an ink position into a mask position: ink 10..50 in w = 100 gives 30 - 10
  // = 20.
  return {int(std::lround(float(w - (b.x1 - b.x0)) / 2.0f)) - b.x0,
          int(std::lround(float(h - (b.y1 - b.y0)) / 2.0f)) - b.y0};
}

Canvas blackCell(int w, int h) {
  Canvas c(w, h);
  c.fill({0, 0, 0, 1});
  return c;
}

Canvas lightBanner(std::u32string_view text, int w, int h, TextStyle style, Rgb inner, Rgb outer) {
  Canvas c = blackCell(w, h);
  const int pad = 12;
  const TextMask t = fitText(text, style, w - 10, h - 8, pad);
  const Offset o = centreInk(t.mask, w, h);
  const Mask nearGlow = gaussianBlur(t.mask, 1.3f);
  const Mask farGlow = gaussianBlur(t.mask, 3.5f);
  c.addMask(farGlow, o.x, o.y, outer * 1.6f);
  c.addMask(nearGlow, o.x, o.y, inner * 1.1f);
  c.addMask(t.mask, o.x, o.y, palette::warmWhite * 1.3f);
  // Runs after all three layers, whose weights can sum past 1.
  c.toneMapLight();
  c.fadeEdges(3.0f);
  return c;
}

}  // namespace assetgen
