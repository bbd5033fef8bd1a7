// The player: a small hooded spirit in a dark starry cloak, holding a lantern.
// Dark body with a light rim so that it reads on the night sky; the face and
// the lantern are the bright core.
#include "tools/assetgen/sheets.h"

namespace assetgen {
namespace {

// Tapered capsule: radius r0 at a, r1 at b.
float sdTaper(float x, float y, float ax, float ay, float bx, float by, float r0, float r1) {
  const float ux = bx - ax, uy = by - ay;
  const float t = clamp01(((x - ax) * ux + (y - ay) * uy) / (ux * ux + uy * uy));
  return std::hypot(x - ax - ux * t, y - ay - uy * t) - lerp(r0, r1, t);
}

struct Figure {
  float lean;  // radians, positive leans to the right

  // Cloak, hood and sleeve as one silhouette (local, upright coordinates).
  static float cloak(float x, float y) {
    const float hemY = 41.0f + 1.6f * std::sin((x - 24) * 0.8f) + 0.02f * (x - 24) * (x - 24);
    // A bell: narrow under the hood, flaring toward the hem.
    const float t = clamp01((y - 19) / 22);
    const float halfW = 6.0f + 2.5f * t + 5.5f * t * t;
    const float body = std::max({std::fabs(x - 24) - halfW, 19.5f - y, y - hemY});
    const float hood = sdCircle(x, y, 24, 15.5f, 8.6f);
    const float tip = sdTaper(x, y, 23, 11, 17.5f, 4.0f, 6.2f, 0.8f);
    return std::min({body, hood, tip, sleeve(x, y)});
  }
  static float sleeve(float x, float y) {
    return sdTaper(x, y, 26.0f, 22.5f, 32.5f, 27.0f, 3.0f, 2.4f);
  }

  Px operator()(float sx, float sy) const {
    // Lean about the waist; the hem trails a little behind the turn.
    const float px = 24, py = 29;
    const float c = std::cos(lean), s = std::sin(lean);
    float x = c * (sx - px) + s * (sy - py) + px;
    const float y = -s * (sx - px) + c * (sy - py) + py;
    x += std::max(0.0f, y - 30) * std::sin(lean) * 0.45f;

    using namespace palette;
    Px out;
    const float d = cloak(x, y);

    // Faint cool aura around the silhouette.
    if (d > 0) out = over(solid(mix(cyan, violet, 0.5f), 0.4f * std::exp(-d / 1.7f)), out);

    // Lantern position, for the warm light on the cloak.
    const float lx = 34.5f, ly = 32.2f;
    const float toLantern = std::hypot(x - lx, y - ly);

    if (d <= 0) {
      // Cloak: deep indigo, lit warm from the lantern and cool from above.
      Rgb cloth = mix(hex(0x1a1638), hex(0x2c2660), clamp01((30 - y) / 18));
      cloth = mix(cloth, hex(0x6a4a3a), 0.55f * std::exp(-toLantern / 7.0f));
      // Rim: a thin line of light just inside the edge.
      const float rim = smoothstep(-1.7f, -0.2f, d);
      const Rgb rimColour = mix(hex(0x9f8cff), paleGold, clamp01((x - 20) / 14));
      cloth = mix(cloth, rimColour, rim * 0.85f);
      // A fold down the middle of the cloak.
      const float fold =
          std::exp(-std::pow((x - 24.5f - (y - 22) * 0.12f) / 0.9f, 2.0f)) * smoothstep(24, 34, y);
      cloth = mix(cloth, hex(0x0c0a1e), 0.45f * fold);
      // The sleeve reaching for the lantern, outlined where it crosses the cloak.
      const float sl = sleeve(x, y);
      if (sl > -1.0f && sl < 0.2f && d < -0.8f)
        cloth = mix(cloth, mix(hex(0x9f8cff), paleGold, 0.5f), 0.6f);
      // Hem fades like mist.
      const float hemAlpha = 1.0f - 0.45f * smoothstep(37, 43, y);
      out = over(solid(cloth, hemAlpha), out);
      // A few stars woven into the cloak.
      const float stars[][2] = {{19.5f, 30}, {27.5f, 36.5f}, {21.5f, 38.5f}, {17.5f, 35.5f}};
      for (const auto& st : stars) {
        const float k = std::exp(-std::pow(std::hypot(x - st[0], y - st[1]) / 0.55f, 2.0f));
        out = over(solid(paleGold, 0.9f * k), out);
      }
    }

    // Face in the hood, with a shadowed opening around it.
    const float opening = sdEllipse(x, y, 24.3f, 16.6f, 6.3f, 5.6f);
    if (opening < 0) out = over(solid(hex(0x07060f), 0.9f * smoothstep(0.0f, -1.0f, opening)), out);
    const float face = sdEllipse(x, y, 24.3f, 17.2f, 4.9f, 4.4f);
    if (face < 0) {
      Rgb skin = mix(warmWhite, hex(0xf3d9c0), clamp01((y - 15) / 6));
      out = over(solid(skin, 1), out);
      // Cheeks.
      for (float cx : {21.4f, 27.2f}) {
        const float k = std::exp(-std::pow(std::hypot(x - cx, y - 19.4f) / 1.1f, 2.0f));
        out = over(solid(rose, 0.35f * k), out);
      }
      // Eyes: small, dark, a little tall.
      for (float ex : {22.2f, 26.4f}) {
        if (sdEllipse(x, y, ex, 17.4f, 0.75f, 1.15f) < 0) out = over(solid(hex(0x1c1430), 1), out);
      }
    }

    // A small hand out of the sleeve.
    if (sdCircle(x, y, 33.0f, 27.4f, 1.3f) < 0) out = over(solid(hex(0xf3d9c0), 1), out);
    // Lantern: a cord from the sleeve, dark caps and a glowing pane.
    if (sdSegment(x, y, 33.2f, 27.0f, lx, 28.8f) < 0.45f) out = over(solid(hex(0x8a6a3a), 1), out);
    if (sdBox(x, y, lx, 29.0f, 2.5f, 0.6f) < 0 || sdBox(x, y, lx, 35.6f, 2.2f, 0.6f) < 0)
      out = over(solid(hex(0x5a4226), 1), out);
    const float pane = sdBox(x, y, lx, 32.3f, 2.3f, 2.8f) - 0.4f;
    if (pane < 0) {
      const float hot = std::exp(-std::pow(std::hypot(x - lx, y - 32.5f) / 1.8f, 2.0f));
      out = over(solid(mix(paleGold, hex(0xfffdf2), hot), 1), out);
    }
    // Its glow spills over everything near it.
    out = over(solid(hex(0xffd27a), 0.55f * std::exp(-std::pow(toLantern / 5.5f, 2.0f))), out);
    return out;
  }
};

}  // namespace

Canvas drawPlayer(float lean) {
  Canvas c(48, 48);
  c.paint(Figure{lean}, 4);
  c.fadeEdges(3, true);  // the aura must not end in a hard line at the cell edge
  return c;
}

Canvas drawPlayerScaled(float lean, int size) {
  Canvas c(size, size);
  const float unit = 48.0f / float(size);
  const Figure figure{lean};
  c.paint([&](float x, float y) { return figure(x * unit, y * unit); }, 4);
  return c;
}

}  // namespace assetgen
