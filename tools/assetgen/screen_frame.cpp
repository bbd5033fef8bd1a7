// skn.png: the frame around the playfield. Dark lacquer with faint seigaiha
// waves, thin gold rules, a recessed plaque behind the score and time, and a
// quiet left panel. The playfield window stays fully transparent.
#include "tools/assetgen/sheets.h"

namespace assetgen {
namespace {

constexpr int kW = 640, kH = 480;
constexpr float kWinL = 140, kWinT = 40, kWinR = 500, kWinB = 440;
// The game's clip for the field's objects (right and bottom exclusive).
constexpr int kClipL = 141, kClipT = 81, kClipR = 498, kClipB = 398;
// The plaque behind the HUD captions and numbers.
constexpr float kPlaqueL = 505, kPlaqueT = 236, kPlaqueR = 635, kPlaqueB = 372;

// Seigaiha: rows of fans, each row overlapping the one above. Returns how
// strongly (x, y) lies on one of the fans' concentric lines.
float seigaiha(float x, float y) {
  const float R = 15, rowGap = R / 2, ringGap = R / 4;
  const int row = int(std::floor(y / rowGap));
  for (int j = row + 2; j >= row - 2; --j) {
    const float off = (j & 1) ? R : 0;
    const float cy = float(j) * rowGap;
    const float i = std::round((x - off) / (2 * R));
    for (float k : {i - 1, i, i + 1}) {
      const float d = std::hypot(x - (k * 2 * R + off), y - cy);
      if (d < R) {
        const float m = std::fmod(d, ringGap);
        const float toLine = std::min(m, ringGap - m);
        return std::exp(-toLine * toLine / 0.35f) * (d > ringGap * 0.5f ? 1.0f : 0.0f);
      }
    }
  }
  return 0;
}

// Distance outside the playfield window (negative inside it), measured so
// that the rules around it keep square corners.
float windowDist(float x, float y) {
  return std::max(std::fabs(x - (kWinL + kWinR) / 2) - (kWinR - kWinL) / 2,
                  std::fabs(y - (kWinT + kWinB) / 2) - (kWinB - kWinT) / 2);
}

float plaqueDist(float x, float y) {
  const float cx = (kPlaqueL + kPlaqueR) / 2, cy = (kPlaqueT + kPlaqueB) / 2;
  const float hw = (kPlaqueR - kPlaqueL) / 2, hh = (kPlaqueB - kPlaqueT) / 2;
  // Chamfered corners, like a lacquer tray.
  const float box = sdBox(x, y, cx, cy, hw, hh);
  const float chamfer = (std::fabs(x - cx) + std::fabs(y - cy) - (hw + hh - 7)) * 0.7071f;
  return std::max(box, chamfer);
}

Px frameShader(float x, float y) {
  using namespace palette;
  // Lacquer with a soft sheen toward the upper middle and darker corners.
  const float nx = x / kW - 0.5f, ny = y / kH - 0.4f;
  Rgb col = lacquer * (1.12f - 0.5f * (nx * nx + ny * ny));
  // The waves are a breath lighter than the lacquer, fainter low down where
  // the frame rate and loading notes are printed.
  const float quiet = y > kWinB ? 0.35f : 1.0f;
  col = col + hex(0x2e1c3c) * (0.45f * quiet * seigaiha(x, y));

  // Shadow falling into the window edge, then the gold rules.
  const float wd = windowDist(x, y);
  col = col * (1 - 0.55f * std::exp(-std::max(0.0f, wd) / 3.0f));
  const float sheen = 0.85f + 0.3f * clamp01(1 - y / kH);
  col = mix(col, gold * sheen, hairline(wd - 2.5f, 1.3f));
  col = mix(col, gold * 0.8f, 0.7f * hairline(wd - 6.5f, 0.7f));
  // Small diamonds on the outer rule at the window corners.
  for (float cx : {kWinL, kWinR})
    for (float cy : {kWinT, kWinB}) {
      const float dx = std::fabs(x - (cx + (cx < 300 ? -6.5f : 6.5f))),
                  dy = std::fabs(y - (cy + (cy < 200 ? -6.5f : 6.5f)));
      const float diamond = (dx + dy - 3.2f) * 0.7071f;
      col = mix(col, paleGold * 0.95f, clamp01(0.5f - diamond));
    }

  // Outer edge of the screen: a dim double line.
  const float ed = -sdBox(x, y, kW / 2.0f, kH / 2.0f, kW / 2.0f, kH / 2.0f);
  col = mix(col, gold * 0.55f, 0.6f * hairline(ed - 4, 0.8f));

  // Right panel plaque, recessed: darker, shadowed at the top, gold edged.
  const float pd = plaqueDist(x, y);
  if (pd < 0) {
    const float inset = -pd;
    Rgb well = hex(0x07040b) * (1.0f + 0.25f * smoothstep(0, 40, inset));
    well = well * (1 - 0.4f * std::exp(-std::max(0.0f, y - kPlaqueT) / 4.0f));
    col = mix(col, well, smoothstep(0.5f, -0.5f, pd));
  }
  col = mix(col, gold * 0.9f, hairline(pd, 1.0f));
  col = mix(col, gold * 0.55f, 0.6f * hairline(pd + 4, 0.6f));

  // Left panel: a slim gold-edged cartouche for the vertical motto.
  const float cart = sdBox(x, y, 70, 240, 34, 168) - 8;
  col = mix(col, gold * 0.7f, 0.75f * hairline(cart, 0.8f));
  if (cart < -0.5f) col = col * 0.72f;
  return solid(col, 1);
}

void drawMoon(Canvas& c, float cx, float cy, float r) {
  using namespace palette;
  c.paint(
      [&](float x, float y) {
        const float disc = sdCircle(x, y, cx, cy, r);
        const float bite = sdCircle(x, y, cx + r * 0.42f, cy - r * 0.22f, r * 0.88f);
        const float crescent = std::max(disc, -bite);
        Px p = solid(mix(paleGold, warmWhite, 0.5f),
                     0.12f * std::exp(-std::max(0.0f, disc) / (r * 0.6f)));
        p = over(solid(mix(paleGold, warmWhite, 0.6f), 0.78f * clamp01(0.5f - crescent)), p);
        return p;
      },
      3);
}

void drawStar(Canvas& c, float cx, float cy, float size, float alpha) {
  c.paint(
      [&](float x, float y) {
        const float dx = std::fabs(x - cx), dy = std::fabs(y - cy);
        // Four thin points.
        const float d = std::min(dx * 0.28f + dy, dy * 0.28f + dx) * 0.9f - size * 0.28f;
        const float glow = std::exp(-(dx * dx + dy * dy) / (size * size));
        return over(solid(palette::paleGold, alpha * clamp01(0.5f - d)),
                    solid(palette::paleGold, 0.35f * alpha * glow));
      },
      3);
}

// Vertical Mincho text, one character under another.
void drawVerticalText(Canvas& c, std::u32string_view text, float cx, float top, float size,
                      Rgb colour, float alpha) {
  float y = top;
  for (char32_t ch : text) {
    const char32_t s[2] = {ch, 0};
    const TextMask t = renderText(s, TextStyle{size, 0, 0.3f, 1}, 2);
    const Mask::Box b = t.mask.ink();
    const int dx = int(std::lround(cx - float(b.x0 + b.x1) / 2.0f));
    // Each character sits in a square em box, centred in it.
    const int dy = int(std::lround(y + size / 2 - float(b.y0 + b.y1) / 2.0f));
    c.drawMask(gaussianBlur(t.mask, 1.5f), dx, dy, palette::paleGold, 0.25f * alpha);
    c.drawMask(t.mask, dx, dy, colour, alpha);
    y += size * 1.12f;
  }
}

// A recessed lacquer panel in the window bands the game never draws into:
// dark, with the waves faintly, a shadow under the frame's edge, a gold rule
// along the field and a small diamond at the middle.
Px bandShader(float x, float y) {
  using namespace palette;
  const bool top = y < kClipT;
  const float edge = top ? kClipT - y : y - kClipB;  // distance from the field
  const float outer = top ? y - kWinT : kWinB - y;   // from the frame's edge
  Rgb col = hex(0x07040b) * 1.2f + hex(0x2e1c3c) * (0.3f * seigaiha(x, y + (top ? 3.0f : 0.0f)));
  col = col * (1 - 0.5f * std::exp(-std::max(0.0f, outer) / 4.0f));
  // The side columns are the field's own edge: just the rule.
  const bool side = y >= kClipT && y < kClipB;
  const float ruleDist = side ? 0.0f : edge - 1.5f;
  col = mix(col, gold * 0.8f, hairline(ruleDist, 1.0f));
  if (!side) {
    const float cx = (kWinL + kWinR) / 2, cy = top ? (kWinT + kClipT) / 2 : (kClipB + kWinB) / 2;
    const float line = hairline(y - cy, 0.7f) * clamp01(1 - std::fabs(x - cx) / 70);
    const float diamond = (std::fabs(x - cx) + std::fabs(y - cy) - 3.5f) * 0.7071f;
    col = mix(col, gold * 0.75f, std::max(0.6f * line, clamp01(0.5f - diamond)));
  }
  return solid(col, 1);
}

}  // namespace

Canvas makeScreenFrame() {
  Canvas c(kW, kH);
  c.paint(frameShader, 3);

  // Right panel: moon and a few stars over the plaque; a small ornament under it.
  drawMoon(c, 578, 118, 21);
  drawStar(c, 530, 86, 5, 0.7f);
  drawStar(c, 614, 176, 4, 0.55f);
  drawStar(c, 540, 198, 3, 0.45f);
  c.paint(
      [](float x, float y) {
        const float line =
            hairline(sdSegment(x, y, 530, 404, 610, 404), 0.8f) * (1 - std::fabs(x - 570) / 44);
        const float diamond = (std::fabs(x - 570) + std::fabs(y - 404) - 3.5f) * 0.7071f;
        return solid(palette::gold, std::max(0.8f * line, clamp01(0.5f - diamond)));
      },
      3);

  // Left panel: the motto down the cartouche, a star above it.
  drawStar(c, 70, 100, 7, 0.9f);
  drawVerticalText(c, U"ひかりをあつめて", 70, 128, 22, mix(palette::paleGold, palette::gold, 0.4f),
                   0.8f);
  drawStar(c, 70, 384, 4, 0.6f);

  // The playfield window: nothing at all where the game draws its sky and
  // objects (its clip); the bands above and below the clip, and its thin
  // sides, are panels of the frame.
  for (int y = int(kWinT); y < int(kWinB); ++y)
    for (int x = int(kWinL); x < int(kWinR); ++x) {
      const bool open = x >= kClipL && x < kClipR && y >= kClipT && y < kClipB;
      c.at(x, y) = open ? Px{} : bandShader(float(x) + 0.5f, float(y) + 0.5f);
    }
  return c;
}

}  // namespace assetgen
