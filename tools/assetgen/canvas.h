// A small float RGBA canvas for drawing the game's pictures: premultiplied
// colour, supersampled shapes, soft glows, deterministic PNG output.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace assetgen {

struct Rgb {
  float r = 0, g = 0, b = 0;
};
inline Rgb operator*(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }
Rgb hex(std::uint32_t rrggbb);

// Premultiplied colour with alpha.
struct Px {
  float r = 0, g = 0, b = 0, a = 0;
};
inline Px solid(Rgb c, float alpha = 1) { return {c.r * alpha, c.g * alpha, c.b * alpha, alpha}; }
inline Px over(Px top, Px under) {
  const float k = 1 - top.a;
  return {top.r + under.r * k, top.g + under.g * k, top.b + under.b * k, top.a + under.a * k};
}
inline Px scaled(Px p, float k) { return {p.r * k, p.g * k, p.b * k, p.a * k}; }

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float smoothstep(float e0, float e1, float x) {
  const float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Signed distances in pixels (negative inside).
float sdCircle(float x, float y, float cx, float cy, float r);
float sdBox(float x, float y, float cx, float cy, float hw, float hh);
float sdSegment(float x, float y, float ax, float ay, float bx, float by);
// Distance to a point relative to an axis-aligned ellipse, approximated; fine
// for the small, rounded shapes drawn here.
float sdEllipse(float x, float y, float cx, float cy, float rx, float ry);

// A single-channel coverage/brightness map (text, blurred glows).
struct Mask {
  int w = 0, h = 0;
  std::vector<float> v;
  Mask() = default;
  Mask(int width, int height) : w(width), h(height), v(std::size_t(width) * height, 0.0f) {}
  float at(int x, int y) const {
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : v[std::size_t(y) * w + x];
  }
  float& ref(int x, int y) { return v[std::size_t(y) * w + x]; }
  // Ink bounds: the smallest box holding every value above the threshold.
  struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
  };
  Box ink(float threshold = 0.02f) const;
};
Mask gaussianBlur(const Mask& m, float sigma);

class Canvas {
 public:
  Canvas(int width, int height);
  int width() const { return w_; }
  int height() const { return h_; }
  Px& at(int x, int y) { return px_[std::size_t(y) * w_ + x]; }
  const Px& at(int x, int y) const { return px_[std::size_t(y) * w_ + x]; }

  void fill(Px p);
  // Composites p over pixel (x, y); ignores points outside the canvas.
  void blend(int x, int y, Px p);
  // Evaluates `shader(x, y) -> Px` at n×n points inside every pixel and
  // composites the average over the canvas: anti-aliasing for any shape.
  template <class F>
  void paint(F shader, int n = 4) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        Px sum;
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i) {
            const Px p = shader(x + (i + 0.5f) / n, y + (j + 0.5f) / n);
            sum.r += p.r, sum.g += p.g, sum.b += p.b, sum.a += p.a;
          }
        blend(x, y, scaled(sum, 1.0f / float(n * n)));
      }
  }
  // Adds supersampled light `light(x, y) -> Rgb` (additive sprites).
  template <class F>
  void paintLight(F light, int n = 3) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        Rgb sum;
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i) sum = sum + light(x + (i + 0.5f) / n, y + (j + 0.5f) / n);
        add(x, y, sum * (1.0f / float(n * n)));
      }
  }
  // Paints a mask in one colour; (dx, dy) is where mask pixel (0, 0) lands.
  void drawMask(const Mask& m, int dx, int dy, Rgb colour, float alpha = 1);
  // Additive light for sprites shown with additive blending on black.
  void addMask(const Mask& m, int dx, int dy, Rgb light);
  void add(int x, int y, Rgb light);
  // Copies `src` into this canvas with its top-left at (dx, dy).
  void blit(const Canvas& src, int dx, int dy);
  // Light maps may exceed 1: roll the highlights off towards white instead of
  // clipping each channel on its own. Black stays black.
  void toneMapLight();
  // Fades colour to zero towards the canvas edges (additive sprites must
  // meet their neighbours in black); with `alpha`, coverage fades too.
  void fadeEdges(float margin, bool alpha = false);

  bool writePng(const std::filesystem::path& file) const;

 private:
  int w_, h_;
  std::vector<Px> px_;
};

// Deterministic pseudo-random numbers, a fixed seed per use.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next();
  float uniform() { return float(next() >> 40) / float(1 << 24); }  // [0, 1)
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

 private:
  std::uint64_t s_;
};
float hash01(int x, int y, int seed);

}  // namespace assetgen
