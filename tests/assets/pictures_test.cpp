// Checks on the generated picture sheets: sizes, that every sprite is drawn
// inside its rectangle and nowhere else, the additive sprites' black ground,
// seamless strips, the bullet's heading, the sparkle fade, determinism.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/asset_layout.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

// Reads the sheets as RGBA pixels and checks them against the rectangles the layout gives for the
// sprites. sprites() pairs each rectangle with its sheet and a blend, and the blend decides what
// counts as visible: alpha for Alpha pictures, the brightest colour channel for the others. Most
// tests read through the cached sheet(), from mirt under the working directory, so the sheets must
// be there beforehand. The last test instead runs the generator twice and compares the files it
// writes.
struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> px;  // RGBA
  const unsigned char* at(int x, int y) const { return &px[(std::size_t(y) * w + x) * 4]; }
  int alpha(int x, int y) const { return at(x, y)[3]; }
  int light(int x, int y) const { return std::max({at(x, y)[0], at(x, y)[1], at(x, y)[2]}); }
};

// A failed read gives an Image of size zero with no pixels. Callers rule that out before they use
// at(), which checks no bounds.
Image loadPng(const fs::path& file) {
  png_image im;
  std::memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  Image out;
  if (!png_image_begin_read_from_file(&im, file.c_str())) return out;
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer from it. RGBA gives
  // the four bytes per pixel that at() steps by, and the row stride of 0 passed below packs the
  // rows without gaps.
  im.format = PNG_FORMAT_RGBA;
  out.px.resize(PNG_IMAGE_SIZE(im));
  if (!png_image_finish_read(&im, nullptr, out.px.data(), 0, nullptr)) return Image{};
  out.w = int(im.width), out.h = int(im.height);
  return out;
}

// Reads each file once; a failed read is cached too. The reference holds only until a sheet not
// yet cached is loaded, because growing the vector can move the images.
const Image& sheet(const std::string& name) {
  static std::vector<std::pair<std::string, Image>> cache;
  for (const auto& [n, img] : cache)
    if (n == name) return img;
  cache.emplace_back(name, loadPng(fs::path("mirt") / name));
  return cache.back().second;
}

// The right and bottom bounds are exclusive: x 140 with w 360 covers columns 140 to 499.
struct Rect {
  int x, y, w, h;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// Chooses the checks as well as the measure. All but Alpha must be fully opaque; AdditiveStrip may
// be lit on its top and bottom rows, and Opaque skips the edge check altogether.
enum class Blend { Alpha, Additive, AdditiveStrip, Opaque };

struct Sprite {
  std::string sheet, name;
  Rect r;
  Blend blend;
};

Rect rectOf(const SpriteRect& r) { return {r.left, r.top, r.width, r.height}; }

// A sprite listed here joins the size, content, edge and stray-pixel checks together. One that is
// drawn but not listed is counted as stray.
std::vector<Sprite> sprites() {
  const std::string dot = data_files::baseName(data_files::kSpriteSheet);
  const std::string pec0 = data_files::baseName(data_files::kTitleSheet);
  const std::string pec1 = data_files::baseName(data_files::kGameSheet);
  std::vector<Sprite> s = {
      {dot, "player", rectOf(sprites::kPlayerUpright), Blend::Alpha},
      {dot, "player leaning", rectOf(sprites::kPlayerBanking), Blend::Alpha},
      {dot, "bullet", rectOf(sprites::kBullet), Blend::Additive},
      {dot, "score caption", rectOf(sprites::kScoreCaption), Blend::Alpha},
      {dot, "time caption", rectOf(sprites::kTimeCaption), Blend::Alpha},
      {dot, "halo", rectOf(sprites::kHalo), Blend::Additive},
      {dot, "time-up banner", rectOf(sprites::kTimeUpBanner), Blend::Additive},
      {pec0, "logo", rectOf(sprites::kLogo), Blend::Additive},
      {pec0, "title", rectOf(sprites::kTitle), Blend::Alpha},
      {pec0, "cursor", rectOf(sprites::kMenuCursor), Blend::Alpha},
      {pec0, "entry start", rectOf(sprites::kMenuEntries[0]), Blend::Alpha},
      {pec0, "entry ranking", rectOf(sprites::kMenuEntries[1]), Blend::Alpha},
      {pec0, "entry quit", rectOf(sprites::kMenuEntries[2]), Blend::Alpha},
      {pec0, "footer", rectOf(sprites::kFooter), Blend::Alpha},
      {pec1, "strip A", rectOf(sprites::kSlowStrip), Blend::Opaque},
      {pec1, "strip B", rectOf(sprites::kFastStrip), Blend::AdditiveStrip},
      {pec1, "start banner", rectOf(sprites::kStartBanner), Blend::Additive},
  };
  for (int v = 0; v < 10; ++v)
    s.push_back({dot, "digit " + std::to_string(v), rectOf(sprites::digit(v)), Blend::Alpha});
  for (int k = 0; k < 10; ++k)
    s.push_back(
        {dot, "sparkle " + std::to_string(k), rectOf(sprites::sparkle(k)), Blend::Additive});
  return s;
}

// These must equal the base names sprites() takes from data_files. Otherwise the stray-pixel test
// matches no rectangle to the sheet and counts all its drawn pixels.
const char* const kSpriteSheets[] = {"dot.png", "pec0.png", "pec1.png"};

bool additive(Blend b) { return b == Blend::Additive || b == Blend::AdditiveStrip; }

long lightSum(const Image& img, Rect r) {
  long sum = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      sum += img.at(x, y)[0] + img.at(x, y)[1] + img.at(x, y)[2];
  return sum;
}

TEST(Pictures, SheetsAreBigEnoughForTheirPictures) {
  const Image& skn = sheet("skn.png");
  EXPECT_EQ(skn.w, 640);
  EXPECT_EQ(skn.h, 480);
  for (const Sprite& s : sprites()) {
    const Image& img = sheet(s.sheet);
    ASSERT_FALSE(img.px.empty()) << s.sheet << " could not be read";
    EXPECT_LE(s.r.x + s.r.w, img.w) << s.name;
    EXPECT_LE(s.r.y + s.r.h, img.h) << s.name;
  }
}

TEST(Pictures, EveryRectangleHoldsAPicture) {
  for (const Sprite& s : sprites()) {
    const Image& img = sheet(s.sheet);
    ASSERT_FALSE(img.px.empty()) << s.sheet;
    int lit = 0, opaque = 0;
    for (int y = s.r.y; y < s.r.y + s.r.h; ++y)
      for (int x = s.r.x; x < s.r.x + s.r.w; ++x) {
        // The whole || is the condition of the ?:, so additive and opaque pictures are measured by
        // light. Their alpha is 255 even where they are black and would say nothing about content.
        lit += additive(s.blend) || s.blend == Blend::Opaque ? img.light(x, y) > 8
                                                             : img.alpha(x, y) > 32;
        opaque += img.alpha(x, y) == 255;
      }
    // One percent of the area, but at least 12 pixels: a 16 by 32 cell gives 512 / 100 = 5, so 12
    // applies, while a 48 by 48 one needs 23.
    EXPECT_GE(lit, std::max(12, s.r.w * s.r.h / 100)) << s.name << " looks empty";
    // Additive pictures lie on opaque black: black adds nothing.
    if (s.blend != Blend::Alpha) {
      EXPECT_EQ(opaque, s.r.w * s.r.h) << s.name;
    }
  }
}

TEST(Pictures, PicturesFadeOutBeforeTheirEdges) {
  // A glow cut off at its cell's edge shows as a hard line on screen.
  for (const Sprite& s : sprites()) {
    if (s.blend == Blend::Opaque) continue;
    const Image& img = sheet(s.sheet);
    ASSERT_FALSE(img.px.empty()) << s.sheet;
    const int right = s.r.x + s.r.w - 1, bottom = s.r.y + s.r.h - 1;
    int lit = 0;
    for (int y = s.r.y; y <= bottom; ++y)
      for (int x = s.r.x; x <= right; ++x) {
        // The strips wrap vertically, so only their sides must be dark.
        const bool edge = x == s.r.x || x == right ||
                          (s.blend != Blend::AdditiveStrip && (y == s.r.y || y == bottom));
        // Levels up to 3 still pass as dark. A corner pixel lies on two sides but counts once.
        lit += edge && (s.blend == Blend::Alpha ? img.alpha(x, y) : img.light(x, y)) > 3;
      }
    EXPECT_EQ(lit, 0) << s.name << " is still visible on its edge";
  }
}

// The row under the strips repeats their first row: smooth scaling samples it.
const Rect kStripGutter{0, 200, 360, 1};

TEST(Pictures, StripsRepeatTheirFirstRowBelowThemselves) {
  const Image& img = sheet("pec1.png");
  ASSERT_FALSE(img.px.empty());
  for (int x = kStripGutter.x; x < kStripGutter.x + kStripGutter.w; ++x) {
    ASSERT_EQ(std::memcmp(img.at(x, kStripGutter.y), img.at(x, 0), 4), 0) << "column " << x;
  }
}

TEST(Pictures, NothingIsDrawnOutsideTheRectangles) {
  std::vector<Sprite> all = sprites();
  // The gutter is drawn but is no sprite, so without this entry its row would count as stray.
  all.push_back({"pec1.png", "strip gutter", kStripGutter, Blend::Opaque});
  for (const char* name : kSpriteSheets) {
    const Image& img = sheet(name);
    ASSERT_FALSE(img.px.empty()) << name;
    int stray = 0;
    for (int y = 0; y < img.h; ++y)
      for (int x = 0; x < img.w; ++x) {
        const bool inside = std::any_of(all.begin(), all.end(), [&](const Sprite& s) {
          return s.sheet == name && s.r.contains(x, y);
        });
        // Judged by alpha, so even opaque black outside the rectangles is stray, though it would
        // add no light on screen.
        stray += !inside && img.alpha(x, y) != 0;
      }
    EXPECT_EQ(stray, 0) << name;
  }
}

TEST(Pictures, ScreenFrameLeavesThePlayfieldOpen) {
  const Image& skn = sheet("skn.png");
  // Also stops here when the sheet could not be read, since its width is then 0 and the band loops
  // would read past the empty buffer.
  ASSERT_EQ(skn.w, 640);
  // Open exactly where the game draws the field's objects (their clip); the
  // rest of the window, the bands above and below it, is the frame's panel.
  const Rect clip{141, 81, 357, 317};
  // Partly transparent pixels are wrong on either side. The clip's last row is 81 + 317 - 1 = 397,
  // which is why the lower band starts at 398.
  int wrong = 0;
  for (int y = 0; y < skn.h; ++y)
    for (int x = 0; x < skn.w; ++x) wrong += skn.alpha(x, y) != (clip.contains(x, y) ? 0 : 255);
  EXPECT_EQ(wrong, 0);
  // The bands are a panel, not black: some gold in each.
  for (Rect band : {Rect{140, 40, 360, 41}, Rect{140, 398, 360, 42}}) {
    int lit = 0;
    for (int y = band.y; y < band.y + band.h; ++y)
      for (int x = band.x; x < band.x + band.w; ++x) lit += skn.light(x, y) > 60;
    EXPECT_GT(lit, 300) << "band at y " << band.y;
  }
  // The game prints the frame rate and loading notes here, in grey and white.
  for (Rect quiet : {Rect{550, 460, 88, 16}, Rect{10, 460, 100, 16}})
    for (int y = quiet.y; y < quiet.y + quiet.h; ++y)
      for (int x = quiet.x; x < quiet.x + quiet.w; ++x) {
        EXPECT_LT(skn.light(x, y), 60) << x << "," << y;
      }
}

TEST(Pictures, BackgroundStripsTileVertically) {
  for (const Sprite& s : sprites()) {
    if (s.blend != Blend::Opaque && s.blend != Blend::AdditiveStrip) continue;
    const Image& img = sheet(s.sheet);
    ASSERT_FALSE(img.px.empty()) << s.sheet;
    // Mean difference per colour channel between two rows; alpha is left out.
    auto rowDiff = [&](int ya, int yb) {
      double d = 0;
      for (int x = s.r.x; x < s.r.x + s.r.w; ++x)
        for (int c = 0; c < 3; ++c) d += std::abs(img.at(x, ya)[c] - img.at(x, yb)[c]);
      return d / (s.r.w * 3);
    };
    // The strip's own roughest step sets the limit for the wrap from last row to first. If
    // neighbouring rows differ by at most 4.0, a wrap of 4.5 passes and 4.6 fails.
    double worstNeighbour = 0;
    for (int y = s.r.y; y + 1 < s.r.y + s.r.h; ++y)
      worstNeighbour = std::max(worstNeighbour, rowDiff(y, y + 1));
    EXPECT_LE(rowDiff(s.r.y + s.r.h - 1, s.r.y), worstNeighbour + 0.5) << s.name << " shows a seam";
  }
}

TEST(Pictures, BulletHeadPointsRight) {
  const Image& dot = sheet("dot.png");
  ASSERT_FALSE(dot.px.empty());
  const Rect b = rectOf(sprites::kBullet);
  EXPECT_GT(lightSum(dot, {b.x + 16, b.y, 16, 32}), lightSum(dot, {b.x, b.y, 16, 32}));
  // The strict comparison keeps the first of equally bright pixels, scanning from the top row and
  // left to right. brightX is relative to the cell, so 16 or more means its right half.
  int brightX = 0, bright = -1;
  for (int y = b.y; y < b.y + b.h; ++y)
    for (int x = b.x; x < b.x + b.w; ++x)
      if (dot.light(x, y) > bright) bright = dot.light(x, y), brightX = x - b.x;
  EXPECT_GE(brightX, 16);
  EXPECT_GE(bright, 230) << "the head should be white-hot";
}

TEST(Pictures, SparklesOpenFlareAndFade) {
  const Image& dot = sheet("dot.png");
  ASSERT_FALSE(dot.px.empty());
  long sum[10];
  int reach[10];
  for (int k = 0; k < 10; ++k) {
    sum[k] = lightSum(dot, {48 * k, 384, 48, 48});
    // Reach is the larger of the horizontal and vertical distances from (24, 24) over the lit
    // pixels: one at (30, 10) gives max(6, 14) = 14.
    reach[k] = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x)
        if (dot.light(48 * k + x, 384 + y) > 40)
          reach[k] = std::max({reach[k], std::abs(x - 24), std::abs(y - 24)});
  }
  EXPECT_LT(reach[0], reach[3]) << "the burst should open";
  EXPECT_LT(sum[9] * 5, sum[2]) << "the last frame should be nearly gone";
  // From frame 4 to frame 9 each frame must hold strictly less light than the one before; the
  // opening frames are free to brighten.
  for (int k = 4; k < 9; ++k) EXPECT_LT(sum[k + 1], sum[k]) << "frame " << k + 1;
}

TEST(Pictures, DigitsAreCentredInTheirCells) {
  const Image& dot = sheet("dot.png");
  ASSERT_FALSE(dot.px.empty());
  for (int v = 0; v < 10; ++v) {
    double mass = 0, mx = 0;
    // Both start outside the cell, so the first solid pixel replaces them.
    int x0 = 16, x1 = -1;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 16; ++x) {
        const int a = dot.alpha(160 + 16 * v + x, 320 + y);
        if (a > 128) x0 = std::min(x0, x), x1 = std::max(x1, x);
        mass += a, mx += a * (x + 0.5);
      }
    ASSERT_GT(mass, 0) << v;
    // The + 1 takes the right edge of the last solid column: columns 3 to 12 give (3 + 12 + 1) / 2
    // = 8, the exact middle of a 16-pixel cell.
    EXPECT_NEAR((x0 + x1 + 1) / 2.0, 8.0, 1.5) << "digit " << v;
    EXPECT_GE(x0, 1) << "digit " << v << " touches its cell's edge";
    EXPECT_LE(x1, 14) << "digit " << v << " touches its cell's edge";
  }
}

using test_support::readText;

TEST(Pictures, SameSourceGivesTheSameBytes) {
  const test_support::Scratch scratch;
  const fs::path& root = scratch.path();
  for (const char* run : {"a", "b"}) {
    // The single quotes keep a path with spaces in one piece for the shell. Only standard output
    // is dropped, so the generator's error messages still appear.
    const std::string cmd =
        std::string("'") + ASSETGEN_PATH + "' '" + (root / run).string() + "' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  for (const char* name : {"skn.png", "dot.png", "pec0.png", "pec1.png"}) {
    const std::string a = readText(root / "a" / "mirt" / name),
                      b = readText(root / "b" / "mirt" / name);
    // Two empty strings would compare equal, so emptiness is checked separately.
    EXPECT_FALSE(a.empty()) << name;
    // Comparing inside EXPECT_TRUE keeps the files' binary contents out of the failure message,
    // where EXPECT_EQ would print them.
    EXPECT_TRUE(a == b) << name << " differs between two runs";
  }
}

}  // namespace
