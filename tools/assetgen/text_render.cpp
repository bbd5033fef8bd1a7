// Japanese text rendered through FreeType in the system Mincho face.
#include "tools/assetgen/text_render.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace assetgen {
namespace {

// Asks fontconfig for a pattern and keeps the answer only if it draws 明:
// some names are answered with a Gothic or Latin face.
std::string findFace(const char* pattern, int* index) {
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!pat) return {};
  // Fontconfig expects both substitutions before FcFontMatch, which returns the nearest font even
  // when nothing fits the pattern.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  std::string path;
  if (match) {
    FcChar8* file = nullptr;
    FcCharSet* chars = nullptr;
    FcChar8* family = nullptr;
    const bool hasKanji = FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch &&
                          FcCharSetHasChar(chars, 0x660E);
    const bool isMincho =
        FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        std::string(reinterpret_cast<char*>(family)).find("Mincho") != std::string::npos;
    if (hasKanji && isMincho && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      // The string belongs to match, so it is copied before match is destroyed.
      path = reinterpret_cast<char*>(file);
      if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    FcPatternDestroy(match);
  }
  return path;
}

// Owns the library and its one face. Any failure in the constructor leaves face null, which is the
// state callers test for.
struct Font {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  Font() {
    if (!FcInit() || FT_Init_FreeType(&lib)) return;
    int index = 0;
    std::string path = findFace("IPAMincho", &index);
    if (path.empty()) path = findFace("serif:lang=ja", &index);
    // FreeType calls return nonzero on error; an empty path skips the open altogether.
    if (path.empty() || FT_New_Face(lib, path.c_str(), index, &face)) {
      std::fprintf(stderr,
                   "assetgen: no Mincho face with kanji found (install fonts-ipafont-mincho)\n");
      face = nullptr;
    }
  }
  ~Font() {
    // The face goes first, since closing the library also destroys its faces.
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

// Built on the first call and kept until exit, so a failed search is not repeated.
Font& font() {
  static Font f;
  return f;
}

// One glyph's coverage, copied out because the next load overwrites FreeType's slot. left and top
// are relative to the line's origin on the baseline, y pointing down.
struct Placed {
  int left, top, w, h;
  std::vector<float> cov;
};

}  // namespace

bool minchoAvailable() { return font().face != nullptr; }

// Works in two passes: the first renders and places each glyph, the second adds them into a mask
// sized from their joint box. Without a face the result is a default TextMask.
TextMask renderText(std::u32string_view text, const TextStyle& style, int pad) {
  TextMask out;
  FT_Face face = font().face;
  if (!face) return out;
  // At 72 dpi a point is a pixel; sizes are in 64ths, so 25 becomes 1600.
  FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(style.size * 64)), 72, 72);
  FT_Matrix m{FT_Fixed(std::lround(style.stretchX * 65536)), 0, 0, 0x10000};

  std::vector<Placed> glyphs;
  float pen = 0;
  for (char32_t c : text) {
    // Sub-pixel pen positions: glyphs keep their true spacing at every size.
    const float whole = std::floor(pen);
    // The whole pixels go into left, the rest into the outline: pen 10.25 gives whole = 10 and
    // delta 16/64.
    FT_Vector delta{FT_Pos(std::lround((pen - whole) * 64)), 0};
    FT_Set_Transform(face, &m, &delta);
    if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) continue;
    FT_GlyphSlot g = face->glyph;
    if (style.embolden > 0)
      FT_Outline_Embolden(&g->outline, FT_Pos(std::lround(style.embolden * 64)));
    if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL)) continue;
    const FT_Bitmap& b = g->bitmap;
    // bitmap_top counts upward from the baseline, hence the minus.
    Placed p{int(whole) + g->bitmap_left, -g->bitmap_top, int(b.width), int(b.rows), {}};
    p.cov.resize(std::size_t(p.w) * p.h);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x)
        p.cov[std::size_t(y) * p.w + x] = float(b.buffer[y * b.pitch + x]) / 255.0f;
    glyphs.push_back(std::move(p));
    // The advance already includes stretchX through the matrix, but emboldening the outline leaves
    // it unchanged, so that width is added here.
    pen += float(g->advance.x) / 64.0f + style.embolden + style.tracking;
  }
  // The face is shared between calls, so the transform is cleared.
  FT_Set_Transform(face, nullptr, nullptr);
  out.advance = pen;

  // Box: the ink of every glyph plus the line's ascent and descent.
  const float asc = float(face->size->metrics.ascender) / 64.0f;
  const float desc = float(face->size->metrics.descender) / 64.0f;
  // Starting from the line's own extent gives spaces and empty text a box too; descender is
  // negative, hence -desc.
  int x0 = 0, x1 = int(std::ceil(pen)), y0 = -int(std::ceil(asc)), y1 = int(std::ceil(-desc));
  for (const Placed& p : glyphs) {
    x0 = std::min(x0, p.left), x1 = std::max(x1, p.left + p.w);
    y0 = std::min(y0, p.top), y1 = std::max(y1, p.top + p.h);
  }
  out.mask = Mask(x1 - x0 + 2 * pad, y1 - y0 + 2 * pad);
  // With x0 = -2 and pad = 4 the pen's start lands in column 6, leaving 4 clear columns left of
  // the box.
  out.originX = pad - x0;
  out.baseline = pad - y0;
  for (const Placed& p : glyphs)
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        float& d = out.mask.ref(out.originX + p.left + x, out.baseline + p.top + y);
        // Neighbouring glyphs may overlap, so coverage adds up and is capped at 1.
        d = std::min(1.0f, d + p.cov[std::size_t(y) * p.w + x]);
      }
  return out;
}

}  // namespace assetgen
