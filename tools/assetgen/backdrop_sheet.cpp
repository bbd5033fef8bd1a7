// pec1.png: the play's scrolling sky. Strip A (slow, opaque): nebula clouds
// with dim stars. Strip B (fast, added at low strength): star streaks on black.
// Both wrap vertically, so every noise lattice and every star wraps with them.
#include "game/asset_layout.h"
#include "tools/assetgen/sheets.h"

namespace assetgen {
namespace {

constexpr int kStripW = 180, kStripH = 200;

// Smooth value noise on a lattice that repeats every `period` cells in y.
float valueNoise(float x, float y, int period, int seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int xi = int(fx), yi = int(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
  ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
  auto v = [&](int i, int j) { return hash01(i, ((j % period) + period) % period, seed); };
  const float a = lerp(v(xi, yi), v(xi + 1, yi), tx);
  const float b = lerp(v(xi, yi + 1), v(xi + 1, yi + 1), tx);
  return lerp(a, b, ty);
}

// Fractal noise in pixel coordinates, periodic in y over the strip height.
float fbm(float x, float y, int seed, int octaves = 5) {
  const int baseCells = 4;  // kStripH / 50 px
  const float cell = float(kStripH) / baseCells;
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    const int cells = baseCells << o;
    const float scale = float(1 << o) / cell;
    sum += amp * valueNoise(x * scale + 17.3f * float(o), y * scale, cells, seed + o);
    norm += amp;
    amp *= 0.5f;
  }
  return sum / norm;
}

float wrapDist(float dy) {
  dy = std::fmod(dy, float(kStripH));
  if (dy > kStripH / 2.0f) dy -= kStripH;
  if (dy < -kStripH / 2.0f) dy += kStripH;
  return dy;
}

Canvas drawNebula() {
  using namespace palette;
  Canvas c(kStripW, kStripH);
  struct Star {
    float x, y, size, light;
  };
  std::vector<Star> stars;
  Rng rng(0x4e45424cu);
  for (int i = 0; i < 46; ++i) {
    const float light = rng.uniform();
    stars.push_back({rng.range(2, kStripW - 2), rng.range(0, kStripH), 0.45f + 0.4f * light,
                     0.18f + 0.5f * light * light});
  }
  c.paint(
      [&](float x, float y) {
        // Warp the clouds a little so that they curl instead of blobbing.
        const float wx = 26 * (fbm(x, y, 11, 3) - 0.5f), wy = 26 * (fbm(x + 40, y, 12, 3) - 0.5f);
        const float ground = fbm(x * 0.7f, y, 3, 3);
        const float violetCloud = smoothstep(0.42f, 0.78f, fbm(x + wx, y + wy, 21));
        const float tealCloud = smoothstep(0.48f, 0.82f, fbm(x - wy + 90, y + wx, 31));
        const float wisps = smoothstep(0.55f, 0.9f, fbm(x * 1.6f + wx, y + wy, 41));
        Rgb col = mix(skyDeep, skyTop, 0.35f + 0.65f * ground);
        col = col + violet * (0.85f * violetCloud) + teal * (0.7f * tealCloud);
        col = col + hex(0x8a78c8) * (0.16f * wisps * violetCloud);
        // Darker at the sides so the eye stays in the middle of the playfield.
        const float side = std::fabs(x / kStripW - 0.5f) * 2;
        col = col * (1 - 0.35f * side * side);
        for (const Star& s : stars) {
          const float d2 = (x - s.x) * (x - s.x) + wrapDist(y - s.y) * wrapDist(y - s.y);
          if (d2 < 9)
            col = col + mix(warmWhite, cyan, s.size - 0.45f) *
                            (s.light * std::exp(-d2 / (s.size * s.size)));
        }
        return solid(col, 1);
      },
      2);
  return c;
}

Canvas drawStreaks() {
  using namespace palette;
  Canvas c = blackCell(kStripW, kStripH);
  struct Streak {
    float x, y, len, width, light;
    Rgb colour;
  };
  std::vector<Streak> streaks;
  Rng rng(0x53545245u);
  const Rgb colours[] = {warmWhite, cyan, hex(0xffffff), paleGold};
  for (int i = 0; i < 16; ++i) {
    const float len = rng.range(6, 38);
    streaks.push_back({rng.range(4, kStripW - 4), rng.range(0, kStripH), len,
                       rng.range(0.45f, 0.7f), rng.range(0.6f, 1.3f), colours[rng.next() % 4]});
  }
  c.paintLight([&](float x, float y) {
    Rgb sum;
    for (const Streak& s : streaks) {
      const float across = x - s.x;
      if (std::fabs(across) > 3) continue;
      // (s.x, s.y) is the leading, lower end; the trail fades upward.
      const float along = wrapDist(s.y - y);
      const float t = along / s.len;
      const float head = std::exp(-(across * across + along * along) / (1.6f * s.width * s.width));
      const float trail = (t >= 0 && t <= 1) ? (1 - t) * (1 - t) : 0;
      sum = sum + s.colour * (s.light * (std::exp(-across * across / (s.width * s.width)) * trail +
                                         1.4f * head));
    }
    return sum;
  });
  c.toneMapLight();
  return c;
}

}  // namespace

Canvas makeBackdropSheet() {
  Canvas sheet(512, 256);
  sheet.blit(drawNebula(), sprites::kSlowStrip.left, sprites::kSlowStrip.top);
  sheet.blit(drawStreaks(), sprites::kFastStrip.left, sprites::kFastStrip.top);
  // Smooth scaling reads one row past a strip's bottom edge; give it the
  // strip's own first row there, so stacked strips meet without a dark seam.
  for (int x = 0; x < 360; ++x) sheet.at(x, 200) = sheet.at(x, 0);
  sheet.blit(lightBanner(U"スタート", 160, 32, TextStyle{26, 5.0f, 0.85f, 1.3f}, palette::cyan,
                         hex(0x5a7cff)),
             sprites::kStartBanner.left, sprites::kStartBanner.top);
  return sheet;
}

}  // namespace assetgen
