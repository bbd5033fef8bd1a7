// Japanese text in the system Mincho face (IPAMincho, found through
// fontconfig), rendered by FreeType into coverage masks.
#pragma once
#include <string_view>

#include "tools/assetgen/canvas.h"

namespace assetgen {

struct TextStyle {
  float size = 24;     // pixels per em
  float tracking = 0;  // extra pixels after each character
  float embolden = 0;  // stroke thickening in pixels (Mincho is thin at small sizes)
  float stretchX = 1;  // horizontal scale of the outlines
};

struct TextMask {
  Mask mask;
  int originX = 0;    // pen start inside the mask
  int baseline = 0;   // baseline row inside the mask
  float advance = 0;  // pen travel in pixels
};

// `pad` transparent pixels are left on every side, room for glows.
TextMask renderText(std::u32string_view text, const TextStyle& style, int pad = 0);

// True when the Mincho face was found and really draws kanji (明).
bool minchoAvailable();

}  // namespace assetgen
