// The desktop icon: the lantern spirit on a patch of the night sky inside the
// gold frame, drawn at each size from its shapes (not scaled from a sprite),
// so that 16 px and 256 px are both sharp.
#include "tools/assetgen/icon.h"

#include <cstdio>
#include <string>

#include "tools/assetgen/sheets.h"

namespace assetgen {

Canvas makeIcon(int size) {
  using namespace palette;
  const float s = float(size);
  const float k = s / 256.0f;  // shapes are laid out on a 256 px square
  Canvas c(size, size);
  const float half = s / 2, corner = 44 * k, border = std::max(1.0f, 7 * k);
  // Lacquer tile with rounded corners.
  c.paint([&](float x, float y) {
    const float d = sdBox(x, y, half, half, half - corner - 0.5f, half - corner - 0.5f) - corner;
    if (d > 0) return Px{};
    const float t = clamp01(y / s);
    Rgb sky = mix(skyTop, skyDeep, t);
    // A faint violet haze low down, as on the play's backdrop.
    sky = sky + violet * (0.35f * std::exp(-std::pow((y - 0.8f * s) / (0.35f * s), 2.0f)));
    Px p = solid(sky);
    // Gold rim just inside the edge.
    const float rim = hairline(d + border, border * 0.55f);
    p = over(solid(gold, rim), p);
    return p;
  });
  // A few stars, only where they are larger than a pixel's worth of noise.
  if (size >= 32) {
    Rng rng(0x1c0a);
    for (int i = 0; i < 14; ++i) {
      const float sx = rng.range(0.18f, 0.82f) * s, sy = rng.range(0.15f, 0.55f) * s;
      const float r = rng.range(0.6f, 1.4f) * std::max(1.0f, 2.2f * k);
      c.paint([&](float x, float y) {
        const float d = std::hypot(x - sx, y - sy);
        return solid(warmWhite, 0.8f * std::exp(-std::pow(d / r, 2.0f)));
      });
    }
  }
  // The lantern's warm glow behind the figure.
  c.paint([&](float x, float y) {
    const float d = std::hypot(x - half * 1.05f, y - half * 1.2f) / (0.42f * s);
    return solid(hex(0xffd27a), 0.35f * std::exp(-d * d * 2.5f));
  });
  // The spirit, its 48 shape units over the whole tile.
  const Canvas spirit = drawPlayerScaled(0.08f, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) c.blend(x, y, spirit.at(x, y));
  return c;
}

bool writeIcons(const std::filesystem::path& dir) {
  bool ok = true;
  for (const int size : kIconSizes) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    std::filesystem::create_directories(dir / name / "apps");
    if (!makeIcon(size).writePng(dir / name / "apps" / "neroka.png")) {
      std::fprintf(stderr, "assetgen: could not write the %s icon\n", name.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace assetgen
