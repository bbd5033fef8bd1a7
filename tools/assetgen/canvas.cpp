// The float RGBA canvas the pictures are drawn on, and its PNG writing.
#include "tools/assetgen/canvas.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace assetgen {

// Implements the drawing primitives: signed distances for shaders, mask blur and bounds, pixel
// compositing, repeatable random numbers and PNG output. Drawing reaches the premultiplied float
// pixels through blend, which covers what lies beneath, or through add, which changes colour and
// leaves alpha alone. Added light can pile up above 1, so toneMapLight belongs after the adding
// and before writePng, which divides alpha back out, clamps and reduces to 8 bits.
Rgb hex(std::uint32_t c) {
  return {float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f, float(c & 255) / 255.0f};
}

float sdCircle(float x, float y, float cx, float cy, float r) {
  return std::hypot(x - cx, y - cy) - r;
}

// hw and hh are half extents. Outside, the hypot term gives the distance to the nearest edge or
// corner; inside it is zero and the min term takes over. At the centre of a box with hw 10 and hh
// 5, dx is -10 and dy is -5, so the result is -5.
float sdBox(float x, float y, float cx, float cy, float hw, float hh) {
  const float dx = std::fabs(x - cx) - hw, dy = std::fabs(y - cy) - hh;
  const float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
  return std::hypot(ox, oy) + std::min(std::max(dx, dy), 0.0f);
}

float sdSegment(float x, float y, float ax, float ay, float bx, float by) {
  const float px = x - ax, py = y - ay, ux = bx - ax, uy = by - ay;
  // Clamping t makes points beyond an end measure to that end, which gives strokes round caps. The
  // two ends must differ, as their squared distance is the divisor.
  const float t = clamp01((px * ux + py * uy) / (ux * ux + uy * uy));
  return std::hypot(px - ux * t, py - uy * t);
}

// k is 1 on the outline. With rx 10 and ry 5, a point 20 to the right of the centre has k = 2 and
// r = 10, so the distance is 10. The centre itself has no direction, so the smaller radius stands
// in there.
float sdEllipse(float x, float y, float cx, float cy, float rx, float ry) {
  const float nx = (x - cx) / rx, ny = (y - cy) / ry;
  const float k = std::hypot(nx, ny);
  // Scale the normalised distance back by the radius along this direction.
  const float r = k > 1e-6f ? std::hypot(nx / k * rx, ny / k * ry) : std::min(rx, ry);
  return (k - 1) * r;
}

Mask::Box Mask::ink(float threshold) const {
  // The box starts inside out, so the first inked pixel sets all four edges: a lone pixel at (3,
  // 4) gives 3, 4, 4, 5.
  Box b{w, h, 0, 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (at(x, y) > threshold) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x + 1), b.y1 = std::max(b.y1, y + 1);
      }
  // With no ink the box is still inside out; return an all-zero one instead.
  if (b.x1 <= b.x0) b = Box{};
  return b;
}

Mask gaussianBlur(const Mask& m, float sigma) {
  // The kernel reaches three sigmas each way and is normalised to sum to 1, so the inside of a
  // large even area keeps its brightness. Sigma must be above zero.
  const int r = std::max(1, int(std::ceil(sigma * 3)));
  std::vector<float> k(2 * r + 1);
  float sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-0.5f * float(i * i) / (sigma * sigma));
  for (float& v : k) v /= sum;
  Mask tmp(m.w, m.h), out(m.w, m.h);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      float s = 0;
      // Blurring rows and then columns equals a full 2D Gaussian at far fewer reads. at() gives 0
      // outside the mask, so a glow needs empty margin around the ink or it is cut off at the
      // border.
      for (int i = -r; i <= r; ++i) s += k[i + r] * m.at(x + i, y);
      tmp.ref(x, y) = s;
    }
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      float s = 0;
      for (int i = -r; i <= r; ++i) s += k[i + r] * tmp.at(x, y + i);
      out.ref(x, y) = s;
    }
  return out;
}

Canvas::Canvas(int width, int height) : w_(width), h_(height), px_(std::size_t(width) * height) {}

void Canvas::fill(Px p) { std::fill(px_.begin(), px_.end(), p); }

void Canvas::blend(int x, int y, Px p) {
  // A pixel with colour but no alpha is dropped here, so pure light has to go through add.
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || p.a <= 0) return;
  Px& d = at(x, y);
  d = over(p, d);
}

void Canvas::drawMask(const Mask& m, int dx, int dy, Rgb colour, float alpha) {
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) blend(dx + x, dy + y, solid(colour, clamp01(m.at(x, y) * alpha)));
}

void Canvas::addMask(const Mask& m, int dx, int dy, Rgb light) {
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) add(dx + x, dy + y, light * m.at(x, y));
}

void Canvas::add(int x, int y, Rgb light) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  Px& d = at(x, y);
  d.r += light.r, d.g += light.g, d.b += light.b;
}

void Canvas::blit(const Canvas& src, int dx, int dy) {
  // Pixels are replaced, alpha included, not composited: transparent source pixels erase what was
  // there. Parts outside the canvas are clipped.
  for (int y = 0; y < src.h_; ++y)
    for (int x = 0; x < src.w_; ++x)
      if (dx + x >= 0 && dy + y >= 0 && dx + x < w_ && dy + y < h_)
        at(dx + x, dy + y) = src.at(x, y);
}

void Canvas::toneMapLight() {
  for (Px& p : px_) {
    // Soft knee above 0.7; the excess of a hot channel bleeds into the others
    // so that the brightest cores go white, as light does.
    const float m = std::max({p.r, p.g, p.b});
    if (m <= 0.7f) continue;
    // The curve leaves 0.7 without a jump and approaches 1: a peak of 1.0 becomes about 0.89.
    const float knee = 0.7f + 0.3f * (1 - std::exp(-(m - 0.7f) / 0.3f));
    // Whitening starts at a peak of 1 and is complete at 3, where all three channels equal the
    // knee.
    const float white = clamp01((m - 1.0f) / 2.0f);
    const float k = knee / m;
    p.r = lerp(p.r * k, knee, white);
    p.g = lerp(p.g * k, knee, white);
    p.b = lerp(p.b * k, knee, white);
  }
}

void Canvas::fadeEdges(float margin, bool alpha) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      // Distances are taken from pixel centres, so the outermost pixels get 0.5 and fade to
      // exactly zero. The margin must be larger than 0.5.
      const float d = std::min({x + 0.5f, y + 0.5f, w_ - x - 0.5f, h_ - y - 0.5f});
      const float k = smoothstep(0.5f, margin, d);
      Px& p = at(x, y);
      p.r *= k, p.g *= k, p.b *= k;
      if (alpha) p.a *= k;
    }
}

std::uint64_t Rng::next() {
  // splitmix64
  std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

float hash01(int x, int y, int seed) {
  std::uint32_t h = std::uint32_t(x) * 0x8da6b343u ^ std::uint32_t(y) * 0xd8163841u ^
                    std::uint32_t(seed) * 0xcb1ab31fu;
  h ^= h >> 15, h *= 0x2c1b3c6du, h ^= h >> 12, h *= 0x297a2d39u, h ^= h >> 15;
  // Keeping the top 24 bits lets a float hold the value exactly, so the result stays below 1.
  return float(h >> 8) / float(1 << 24);
}

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

bool Canvas::writePng(const std::filesystem::path& file) const {
  // Straight (non-premultiplied) 8-bit RGBA; a 4×4 ordered dither keeps the
  // dark gradients free of bands, and leaves 0 and 1 exactly where they are.
  static const float bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  std::vector<png_byte> rows(std::size_t(w_) * h_ * 4);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const Px& p = at(x, y);
      const float d = (bayer[y & 3][x & 3] + 0.5f) / 16.0f;
      auto q = [d](float v) {
        // d runs from 1/32 to 31/32, so a level of 100.25 becomes 101 in 4 of the 16 cells and 100
        // in the rest.
        return png_byte(std::clamp(int(std::floor(clamp01(v) * 255.0f + d)), 0, 255));
      };
      png_byte* o = &rows[(std::size_t(y) * w_ + x) * 4];
      const png_byte a = q(p.a);
      // The test uses the quantised alpha. A non-zero byte implies p.a > 0, so the divisions below
      // are defined.
      if (a == 0) {
        o[0] = o[1] = o[2] = o[3] = 0;
        continue;
      }
      o[0] = q(p.r / p.a), o[1] = q(p.g / p.a), o[2] = q(p.b / p.a), o[3] = a;
    }

  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "wb"));
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports errors by jumping back to this point. rows and f are created before it, so the
  // jump skips no destructor and both are released on return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f.get());
  png_set_compression_level(png, 6);
  png_set_filter(png, 0, PNG_FILTER_PAETH);
  png_set_IHDR(png, info, png_uint_32(w_), png_uint_32(h_), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h_; ++y) png_write_row(png, &rows[std::size_t(y) * w_ * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace assetgen
