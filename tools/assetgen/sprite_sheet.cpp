// dot.png: the play's sprites. Light (bullet, halo, sparkles, time-up banner)
// is drawn on opaque black for additive display; the player, digits and
// captions use ordinary alpha.
#include "game/asset_layout.h"
#include "tools/assetgen/sheets.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;

// A shard of light flying toward +x: a white-hot head at the right and a
// cyan tail fading to the left.
Canvas drawBullet() {
  Canvas c = blackCell(32, 32);
  c.paintLight([](float x, float y) {
    const float dx = x - 23.5f, dy = y - 16;
    const float lenX = dx > 0 ? dx / 3.4f : -dx / 9.0f;
    const float core = std::exp(-1.6f * (lenX * lenX + (dy / 1.45f) * (dy / 1.45f)));
    float tail = 0;
    if (dx < 0) {
      const float t = -dx / 21.0f;
      if (t < 1) tail = (1 - t) * (1 - t) * std::exp(-std::pow(dy / (0.7f + 1.3f * t), 2.0f));
    }
    const float glow = std::exp(-(dx * dx / 40.0f + dy * dy / 12.0f));
    using namespace palette;
    const float spark = std::exp(-(dx * dx + dy * dy) / 4.0f);
    return hex(0xffffff) * (2.2f * core + 1.6f * spark) +
           mix(cyan, hex(0x3a7cff), 0.4f) * (0.95f * tail) + cyan * (0.55f * glow);
  });
  c.toneMapLight();
  c.fadeEdges(2.0f);
  return c;
}

// A thin ring with three unequal beads, so its turning shows.
Canvas drawHalo() {
  Canvas c = blackCell(32, 32);
  c.paintLight([](float x, float y) {
    const float dx = x - 16, dy = y - 16, r = std::hypot(dx, dy);
    const float ring = std::exp(-std::pow((r - 11.5f) / 0.95f, 2.0f));
    const float wide = std::exp(-std::pow((r - 11.5f) / 2.6f, 2.0f));
    struct Bead {
      float angle, size, power;
    };
    const Bead beads[] = {{-kPi / 2, 1.6f, 2.6f}, {kPi / 6, 1.1f, 1.8f}, {kPi * 0.78f, 1.0f, 1.6f}};
    float b = 0;
    for (const Bead& bd : beads) {
      const float d =
          std::hypot(x - 16 - 11.5f * std::cos(bd.angle), y - 16 - 11.5f * std::sin(bd.angle));
      b += bd.power * std::exp(-std::pow(d / bd.size, 2.0f));
    }
    using namespace palette;
    return paleGold * (1.5f * ring + 0.35f * wide) + warmWhite * b;
  });
  c.toneMapLight();
  c.fadeEdges(1.5f);
  return c;
}

// Frame k of 10 of a star burst: opens, flares, fades.
Canvas drawSparkle(int k) {
  const float brightness[10] = {1.0f, 1.35f, 1.45f, 1.2f, 0.9f, 0.6f, 0.38f, 0.22f, 0.11f, 0.045f};
  const float t = float(k) / 9.0f;
  const float B = brightness[k];
  const float reach = 5.0f + 16.0f * (1 - (1 - t) * (1 - t));
  const float spin = 0.05f * float(k);
  Canvas c = blackCell(48, 48);
  c.paintLight([&](float x, float y) {
    const float dx = x - 24, dy = y - 24, r = std::hypot(dx, dy);
    float rays = 0;
    for (int i = 0; i < 8; ++i) {
      const float a = spin + float(i) * kPi / 4;
      const float len = (i % 2 == 0 ? 1.0f : 0.55f) * reach;
      const float along = dx * std::cos(a) + dy * std::sin(a);
      const float across = -dx * std::sin(a) + dy * std::cos(a);
      if (along <= 0 || along >= len) continue;
      const float w = (i % 2 == 0 ? 0.75f : 0.55f) + 0.5f * t;
      rays += std::pow(1 - along / len, 1.6f) * std::exp(-std::pow(across / w, 2.0f));
    }
    const float core = std::exp(-std::pow(r / (1.4f + 2.2f * t), 2.0f));
    // Motes flying out on the diagonals between the rays.
    const float moteR = 3.0f + 17.0f * (1 - (1 - t) * (1 - t) * (1 - t));
    using namespace palette;
    Rgb motes;
    for (int i = 0; i < 8; ++i) {
      const float a = spin * 0.5f + kPi / 8 + float(i) * kPi / 4;
      const float mr = moteR * (i % 2 == 0 ? 1.0f : 0.8f);
      const Rgb tint = i % 2 == 0 ? mix(paleGold, warmWhite, 0.5f) : (i % 4 == 1 ? cyan : rose);
      motes = motes +
              tint * std::exp(-std::pow(
                         std::hypot(dx - mr * std::cos(a), dy - mr * std::sin(a)) / 0.95f, 2.0f));
    }
    const float wave = std::exp(-std::pow((r - moteR * 0.9f) / 1.3f, 2.0f)) * t * (1 - t);
    return (warmWhite * (2.2f * core) + mix(paleGold, warmWhite, 0.4f) * (1.5f * rays) +
            mix(rose, cyan, 0.5f + 0.5f * std::sin(float(k))) * (0.25f * wave) +
            motes * (1.3f * std::min(1.0f, 4 * t))) *
           B;
  });
  c.toneMapLight();
  c.fadeEdges(2.0f);
  return c;
}

// Warm-white lining figures with a faint golden glow, one per 16 × 32 cell,
// on a shared baseline.
void drawDigits(Canvas& sheet, int left, int top) {
  TextStyle st{25, 0, 0.35f, 1};
  TextMask glyph[10];
  int y0 = 1 << 20, y1 = -(1 << 20);
  for (int v = 0; v < 10; ++v) {
    const char32_t s[2] = {char32_t(U'0' + v), 0};
    glyph[v] = renderText(s, st, 4);
    const Mask::Box b = glyph[v].mask.ink();
    y0 = std::min(y0, b.y0 - glyph[v].baseline), y1 = std::max(y1, b.y1 - glyph[v].baseline);
  }
  const int baseline = int(std::lround(float(32 - (y1 - y0)) / 2.0f)) - y0;
  for (int v = 0; v < 10; ++v) {
    Canvas cell(16, 32);
    const Mask::Box b = glyph[v].mask.ink();
    const int dx = int(std::lround(float(16 - (b.x1 - b.x0)) / 2.0f)) - b.x0;
    const int dy = baseline - glyph[v].baseline;
    cell.drawMask(gaussianBlur(glyph[v].mask, 1.4f), dx, dy, palette::paleGold, 0.55f);
    cell.drawMask(glyph[v].mask, dx, dy, palette::warmWhite, 1.0f);
    cell.fadeEdges(1.5f, true);
    sheet.blit(cell, left + 16 * v, top);
  }
}

// Gold captions for the side panel, with a dark shadow so that they read on
// the lacquer.
Canvas drawCaption(std::u32string_view text) {
  Canvas c(112, 32);
  const TextMask t = fitText(text, TextStyle{17, 1.0f, 0.45f, 1}, 106, 26, 3);
  // Left-aligned, so the two captions line up on the panel.
  const Offset o{4 - t.mask.ink().x0, centreInk(t.mask, 112, 32).y};
  c.drawMask(gaussianBlur(t.mask, 1.0f), o.x + 1, o.y + 1, hex(0x000000), 0.8f);
  const Mask::Box b = t.mask.ink();
  for (int y = 0; y < t.mask.h; ++y)
    for (int x = 0; x < t.mask.w; ++x) {
      const float k = clamp01(float(y - b.y0) / float(std::max(1, b.y1 - b.y0)));
      c.blend(o.x + x, o.y + y, solid(mix(hex(0xf4dc96), palette::gold, k), t.mask.at(x, y)));
    }
  return c;
}

}  // namespace

Canvas makeSpriteSheet() {
  Canvas sheet(512, 512);
  sheet.blit(drawPlayer(0), sprites::kPlayerUpright.left, sprites::kPlayerUpright.top);
  // The banking figure is shown while steering left, so it leans left.
  sheet.blit(drawPlayer(-0.24f), sprites::kPlayerBanking.left, sprites::kPlayerBanking.top);
  sheet.blit(drawBullet(), sprites::kBullet.left, sprites::kBullet.top);
  sheet.blit(drawHalo(), sprites::kHalo.left, sprites::kHalo.top);
  drawDigits(sheet, 160, 320);
  sheet.blit(drawCaption(U"とくてん"), sprites::kScoreCaption.left, sprites::kScoreCaption.top);
  sheet.blit(drawCaption(U"のこりじかん"), sprites::kTimeCaption.left, sprites::kTimeCaption.top);
  for (int k = 0; k < 10; ++k)
    sheet.blit(drawSparkle(k), sprites::sparkle(k).left, sprites::sparkle(k).top);
  sheet.blit(lightBanner(U"しゅうりょう", 160, 32, TextStyle{24, 1.0f, 0.8f, 1.12f},
                         palette::paleGold, palette::rose),
             sprites::kTimeUpBanner.left, sprites::kTimeUpBanner.top);
  return sheet;
}

}  // namespace assetgen
