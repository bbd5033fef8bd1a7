// Drawing into the picture: placement, blending, clipping, sub-images and
// handles that must do nothing.
#include <numbers>

#include "tests/sdl/sdl_test_support.h"

namespace sdltest {
namespace {

// Tests write small PNGs, load them as images, draw with them through plat calls and then compare
// chosen pixels of screen() with the colours expected there. Blend, clip and filter are state that
// later draws pick up, so a test sets them just before the draws they are meant for. Pixels are
// picked in pairs on both sides of an edge, so a picture one pixel off or too large shows up.
// Colours are compared as 0xRRGGBB without alpha. The letterbox test at the end draws nothing and
// checks arithmetic alone.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// An 8 x 8 sheet of four 4 x 4 quadrants: red, green / blue, white.
int loadQuadrants() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint32_t colour = y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite);
      // The colour constants carry no alpha, so full alpha is added here; without it the PNG would
      // be fully transparent.
      pixels.push_back(0xFF000000 | colour);
    }
  }
  const int image = plat::loadImage(writePng("quadrants.png", 8, 8, pixels).c_str());
  // A failed load is reported but does not stop the test: the invalid handle is returned and the
  // pixel checks that follow fail as well.
  EXPECT_NE(image, plat::kInvalidHandle);
  return image;
}

// The colour includes its alpha byte, unlike the constants above. Each caller gives its own file
// name within the test's scratch files.
int loadSolid(uint32_t argb, const char* name) {
  const int image = plat::loadImage(writePng(name, 4, 4, std::vector<uint32_t>(16, argb)).c_str());
  EXPECT_NE(image, plat::kInvalidHandle);
  return image;
}

// Colours of the four corners of a square.
struct Quadrants {
  uint32_t topLeft, topRight, bottomLeft, bottomRight;
};
// The corner pixels of the square around (cx, cy) reaching `d` pixels out,
// with the colours they should have.
std::vector<Pixel> quadrantsAround(int cx, int cy, int d, const Quadrants& q) {
  // The square covers cx - d to cx + d - 1, hence the - 1 on the right and bottom: around 200 with
  // d = 8 that is 192 to 207.
  return {{cx - d, cy - d, q.topLeft},
          {cx + d - 1, cy - d, q.topRight},
          {cx - d, cy + d - 1, q.bottomLeft},
          {cx + d - 1, cy + d - 1, q.bottomRight}};
}

using GraphicsTest = PlatformTest;

TEST_F(GraphicsTest, ImageGoesTopLeftAtItsOwnSize) {
  // Eight pixels from (10, 20) end at (17, 27), so (18, 27) and (17, 28) are the first ones
  // outside.
  plat::drawImage(10, 20, loadQuadrants(), true);
  EXPECT_TRUE(pixelsAre(screen(), {
                                      {10, 20, kRed},
                                      {14, 20, kGreen},
                                      {10, 24, kBlue},
                                      {17, 27, kWhite},
                                      {9, 20, kBlack},
                                      {18, 27, kBlack},
                                      {17, 28, kBlack},
                                  }));
}

TEST_F(GraphicsTest, PngAlphaIsHonouredWithoutBlending) {
  // Left half opaque green, right half fully transparent.
  std::vector<uint32_t> pixels;
  // i % 4 is the column, so columns 0 and 1 are green and 2 and 3 transparent. The transparent
  // ones hold magenta, which would show if alpha were ignored.
  for (int i = 0; i < 16; ++i) pixels.push_back(i % 4 < 2 ? 0xFF00FF00 : 0x00FF00FF);
  const int image = plat::loadImage(writePng("half.png", 4, 4, pixels).c_str());
  // White tells a transparent pixel apart from both the untouched black screen and the hidden
  // magenta.
  plat::drawFilledBox(0, 0, 100, 100, kWhite);
  plat::drawImage(10, 10, image, true);
  EXPECT_TRUE(pixelsAre(screen(), {{11, 11, kGreen}, {12, 11, kWhite}}));
}

// Source (0, 100, 200) over background (100, 50, 0).
struct BlendCase {
  const char* name;
  plat::BlendMode mode;
  int value;
  uint32_t expected;
};
// GoogleTest finds this by its name and prints the case's name instead of the struct's bytes.
void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }
class BlendTest : public PlatformTest, public ::testing::WithParamInterface<BlendCase> {};

// Clamps each channel to 0 ... 255 and rounds to the nearest whole. For alpha_half, red is 100 -
// 100 * 128 / 255 = 49.8, which gives 50; green is 75.1 and blue 100.4, so the result is 0x324B64.
uint32_t rgb(double r, double g, double b) {
  auto c = [](double v) { return uint32_t(std::clamp(v, 0.0, 255.0) + 0.5); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

// The value is a strength out of 255. Mode none has to ignore it, and 400 must act like 255 rather
// than wrap round to a weaker one.
const BlendCase kBlendCases[] = {
    {"none_ignores_value", plat::kBlendNone, 100, 0x0064C8},
    {"alpha_half", plat::kBlendAlpha, 128,
     rgb(100 + (0 - 100) * 128 / 255.0, 50 + 50 * 128 / 255.0, 200 * 128 / 255.0)},
    {"alpha_zero_leaves_background", plat::kBlendAlpha, 0, 0x643200},
    {"alpha_over_255_is_opaque", plat::kBlendAlpha, 400, 0x0064C8},
    {"add_half", plat::kBlendAdd, 128, rgb(100, 50 + 100 * 128 / 255.0, 200 * 128 / 255.0)},
    {"add_full_saturates", plat::kBlendAdd, 255, rgb(100, 150, 200)},
};

TEST_P(BlendTest, ImagesAndBoxesMixByModeAndValue) {
  const BlendCase& c = GetParam();
  const int image = loadSolid(0xFF0064C8, "source.png");
  // The background goes down before the case's mode is set. Drawn after it, the alpha 0 case would
  // leave the screen black and have no background to keep.
  plat::drawFilledBox(0, 0, 100, 100, 0x643200);
  plat::setBlend(c.mode, c.value);
  plat::drawImage(10, 10, image, true);
  // The box has the same colour as the image, so one expected value checks both ways of drawing.
  plat::drawFilledBox(50, 50, 60, 60, 0x0064C8);
  // The image at (11, 11), the box at (55, 55).
  EXPECT_TRUE(pixelsAre(screen(), {{11, 11, c.expected}, {55, 55, c.expected}}));
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores but no spaces.
INSTANTIATE_TEST_SUITE_P(Modes, BlendTest, ::testing::ValuesIn(kBlendCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each channel doubles without reaching 255: 0x20, 0x40 and 0x60 become 0x40, 0x80 and 0xC0.
TEST_F(GraphicsTest, AddingTwiceAddsUp) {
  const int image = loadSolid(0xFF204060, "dim.png");
  plat::setBlend(plat::kBlendAdd, 255);
  plat::drawImage(0, 0, image, true);
  plat::drawImage(0, 0, image, true);
  EXPECT_TRUE(pixelsAre(screen(), {{1, 1, 0x4080C0}}));
}

TEST_F(GraphicsTest, OneImageDrawnTwiceInAFrameKeepsEachDrawsBlend) {
  const int image = loadSolid(0xFFC8C8C8, "grey.png");
  // The screen is read after all four draws. If the blend were kept with the image instead of with
  // the draw, the last mode would show in all three places.
  plat::setBlend(plat::kBlendAlpha, 64);
  plat::drawImage(0, 0, image, true);
  plat::setBlend(plat::kBlendAdd, 255);
  plat::drawImage(10, 0, image, true);
  // The second addition makes 200 + 200 = 400, which must stop at 255 and not wrap round.
  plat::drawImage(10, 0, image, true);
  plat::setBlend(plat::kBlendNone, 0);
  plat::drawImage(20, 0, image, true);
  EXPECT_TRUE(
      pixelsAre(screen(), {
                              {1, 1, rgb(200 * 64 / 255.0, 200 * 64 / 255.0, 200 * 64 / 255.0)},
                              {11, 1, 0xFFFFFF},
                              {21, 1, 0xC8C8C8},
                          }));
}

TEST_F(GraphicsTest, FilledBoxExcludesRightAndBottomEdges) {
  // Columns 10 to 29 and rows 20 to 24 are filled; the second corner is the first pixel outside on
  // both axes.
  plat::drawFilledBox(10, 20, 30, 25, kBlue);
  EXPECT_TRUE(pixelsAre(screen(), {
                                      {10, 20, kBlue},
                                      {29, 24, kBlue},
                                      {30, 24, kBlack},
                                      {29, 25, kBlack},
                                      {9, 20, kBlack},
                                  }));
}

TEST_F(GraphicsTest, ClipKeepsDrawingInsideAndSurvivesPresent) {
  // The clip is given by its corners, the second one excluded: columns 10 to 19 and rows 10 to 29
  // stay open.
  plat::setClip(10, 10, 20, 30);
  plat::present();  // switching to the window and back must not lose the clip
  plat::drawFilledBox(0, 0, 640, 480, kWhite);
  const int red =
      plat::loadImage(writePng("red.png", 16, 16, std::vector<uint32_t>(256, 0xFFFF0000)).c_str());
  // The red image covers 0 to 31 on both axes, which takes in the whole clip and the points tested
  // around it. Outside the clip, white would mean the box leaked and red that the image did.
  plat::drawStretched(0, 0, 32, 32, red, true);
  EXPECT_TRUE(pixelsAre(screen(), {
                                      {10, 10, kRed},
                                      {19, 29, kRed},
                                      {20, 29, kBlack},
                                      {9, 15, kBlack},
                                      {20, 15, kBlack},
                                      {15, 30, kBlack},
                                      {15, 9, kBlack},
                                  }));
}

TEST_F(GraphicsTest, EmptyClipDrawsNothingAndFullClipEverything) {
  const int image = loadSolid(0xFFFFFFFF, "white.png");
  // Left equals right, so no column is open. Such a clip must block drawing and not be taken for
  // no clip at all.
  plat::setClip(50, 50, 50, 60);
  plat::drawFilledBox(0, 0, 640, 480, kWhite);
  plat::drawStretched(0, 0, 640, 480, image, true);
  EXPECT_TRUE(pixelsAre(screen(), {{50, 55, kBlack}}));
  // Drawing has to come back once the clip is wide again, right up to the last pixel at (639,
  // 479).
  plat::setClip(0, 0, 640, 480);
  plat::drawFilledBox(0, 0, 640, 480, kWhite);
  EXPECT_TRUE(pixelsAre(screen(), {{0, 0, kWhite}, {639, 479, kWhite}}));
}

TEST_F(GraphicsTest, StretchedFillsTheGivenCorners) {
  // The 8 x 8 sheet is scaled by 2 across and 4 down, so its quadrants meet at (108, 116), and the
  // last pixel drawn is (115, 131).
  plat::drawStretched(100, 100, 116, 132, loadQuadrants(), true);
  const auto pixels = screen();
  EXPECT_TRUE(pixelsAre(pixels, quadrantsAround(108, 116, 8, {kRed, kGreen, kBlue, kWhite})));
  EXPECT_TRUE(pixelsAre(pixels, {
                                    {107, 115, kRed},
                                    {108, 116, kWhite},
                                    {116, 131, kBlack},
                                    {115, 132, kBlack},
                                }));
}

TEST_F(GraphicsTest, FilterChoosesSharpOrSmoothPerDraw) {
  // Red | blue, 2 x 1, stretched 32 times: the seam is blended or one clean
  // edge, each draw as set when it was made, though both use one texture.
  const int pair = plat::loadImage(writePng("pair.png", 2, 1, {0xFFFF0000, 0xFF0000FF}).c_str());
  plat::setFilter(plat::kFilterBilinear);
  plat::drawStretched(0, 0, 64, 8, pair, true);
  plat::setFilter(plat::kFilterNearest);
  plat::drawStretched(0, 10, 64, 18, pair, true);
  const auto pixels = screen();
  const uint32_t smooth = at(pixels, 32, 4);
  // Pure red has no blue and pure blue no red, so both being above 50 proves a mix without tying
  // the test to one exact shade.
  EXPECT_GT(red(smooth), 50);
  EXPECT_GT(blue(smooth), 50);
  // Each source pixel becomes 32 columns, so red ends at 31 and blue starts at 32.
  EXPECT_TRUE(pixelsAre(pixels, {{31, 14, kRed}, {32, 14, kBlue}}));
}

struct RotationCase {
  const char* name;
  // In radians; positive turns clockwise on the screen.
  double angle;
  bool flipped;
  Quadrants expected;
};
void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }
class RotationTest : public PlatformTest, public ::testing::WithParamInterface<RotationCase> {};

constexpr double kQuarter = std::numbers::pi / 2;
// A clockwise quarter turn moves the bottom left corner to the top left. For mirrored_then_turned
// the mirrored sheet is green, red / white, blue, and turning it gives white, green / blue, red.
// Turning first and mirroring afterwards would give red, blue / green, white, so this case fixes
// the order.
const RotationCase kRotationCases[] = {
    {"upright", 0, false, {kRed, kGreen, kBlue, kWhite}},
    {"mirrored", 0, true, {kGreen, kRed, kWhite, kBlue}},
    {"quarter_turn_clockwise", kQuarter, false, {kBlue, kRed, kWhite, kGreen}},
    {"mirrored_then_turned", kQuarter, true, {kWhite, kGreen, kBlue, kRed}},
    {"half_turn", 2 * kQuarter, false, {kWhite, kBlue, kGreen, kRed}},
};

TEST_P(RotationTest, TurnsClockwiseAboutTheCentreAtScale) {
  const RotationCase& c = GetParam();
  plat::drawRotated(200, 200, 2.0, c.angle, loadQuadrants(), true, c.flipped);
  const auto pixels = screen();
  // The 16 x 16 result fills 192 ... 207; around it, nothing.
  EXPECT_TRUE(pixelsAre(pixels, quadrantsAround(200, 200, 8, c.expected)));
  EXPECT_TRUE(pixelsAre(pixels, {{190, 190, kBlack}, {209, 209, kBlack}}));
}

INSTANTIATE_TEST_SUITE_P(Angles, RotationTest, ::testing::ValuesIn(kRotationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphicsTest, SubImagesShowTheirRectangleOfTheSheet) {
  const int sheet = loadQuadrants();
  const int rightHalf = plat::deriveImage(4, 0, 4, 8, sheet);
  // Row 4 of the right half is white. Measured from the sheet instead, (0, 4) would be blue.
  const int bottomOfRight = plat::deriveImage(0, 4, 4, 4, rightHalf);  // relative to its parent
  // Only 2 x 2 pixels are left from (6, 6), so the draw at x = 300 ends at 301 and 302 stays
  // black.
  const int overhanging = plat::deriveImage(6, 6, 10, 10, sheet);      // cut to the sheet
  plat::drawImage(100, 100, rightHalf, true);
  plat::drawImage(200, 100, bottomOfRight, true);
  plat::drawImage(300, 100, overhanging, true);
  EXPECT_TRUE(pixelsAre(screen(), {
                                      {100, 100, kGreen},
                                      {103, 107, kWhite},
                                      {104, 100, kBlack},
                                      {200, 100, kWhite},
                                      {203, 103, kWhite},
                                      {204, 100, kBlack},
                                      {301, 101, kWhite},
                                      {302, 100, kBlack},
                                  }));
  // (8, 8) is just past the sheet's last pixel (7, 7). Nothing is left after cutting, so there is
  // no image to hand out.
  EXPECT_EQ(plat::deriveImage(8, 8, 4, 4, sheet), plat::kInvalidHandle);
}

TEST_F(GraphicsTest, DeletingTheSheetInvalidatesItsSubImages) {
  const int sheet = loadQuadrants();
  const int part = plat::deriveImage(0, 0, 4, 4, sheet);
  const int other = plat::deriveImage(4, 0, 4, 4, sheet);
  plat::deleteImage(other);  // a sub-image alone goes, the sheet stays
  plat::drawImage(0, 0, sheet, true);
  plat::drawImage(20, 0, other, true);
  // The draw made at (0, 0) must still show, though the screen is read after the sheet is gone.
  // From here on both the sheet's handle and that of its remaining sub-image are dead.
  plat::deleteImage(sheet);
  plat::drawImage(40, 0, sheet, true);
  plat::drawImage(60, 0, part, true);
  plat::deleteImage(part);  // already invalid: nothing happens
  EXPECT_EQ(plat::deriveImage(0, 0, 1, 1, sheet), plat::kInvalidHandle);
  EXPECT_TRUE(pixelsAre(screen(), {
                                      {0, 0, kRed},
                                      {20, 0, kBlack},
                                      {40, 0, kBlack},
                                      {60, 0, kBlack},
                                  }));
}

TEST_F(GraphicsTest, BadFilesAndHandlesDrawNothing) {
  EXPECT_EQ(plat::loadImage((scratchFolder() / "missing.png").c_str()), plat::kInvalidHandle);
  // The file starts with a proper PNG signature, so it is the decoding that has to fail and not
  // just a look at the first bytes.
  EXPECT_EQ(plat::loadImage(writeBytes("broken.png", "\x89PNG\r\n\x1a\nnot really").c_str()),
            plat::kInvalidHandle);
  // The handles are the official invalid one, a number far above those given out here, and another
  // negative. The last call uses them as a font.
  for (const int handle : {plat::kInvalidHandle, 12345, -7}) {
    plat::drawImage(0, 0, handle, true);
    plat::drawStretched(0, 0, 640, 480, handle, true);
    plat::drawRotated(320, 240, 3.0, 1.0, handle, true, true);
    EXPECT_EQ(plat::deriveImage(0, 0, 1, 1, handle), plat::kInvalidHandle);
    plat::deleteImage(handle);
    plat::drawString(0, 0, "x", kWhite, handle);
  }
  const auto pixels = screen();
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; }));
}

TEST_F(GraphicsTest, ScreenshotHoldsThePicture) {
  plat::drawFilledBox(0, 0, 320, 480, 0x123456);
  // The picture differs left from right and top from bottom, and its channels differ too, so a
  // flipped or colour-swapped file would not match.
  plat::drawImage(400, 300, loadQuadrants(), true);
  const std::string path = (scratchFolder() / "shot.png").string();
  ASSERT_TRUE(plat::sdl::saveScreenshotPng(path.c_str()));
  // Read back as an image of the game: drawn 1:1 it must reproduce the picture.
  const int shot = plat::loadImage(path.c_str());
  const auto before = screen();
  // Without clearing, a shot that failed to load would draw nothing and the old picture would
  // still match itself.
  plat::clearScreen();
  plat::drawImage(0, 0, shot, true);
  EXPECT_EQ(screen(), before);
}

}  // namespace
}  // namespace sdltest

namespace sdltest {
namespace {

struct LetterboxCase {
  int outputWidth, outputHeight;
  plat::sdl::PictureRect expected;
};

TEST(Letterbox, PictureKeepsItsShapeAndPrefersWholeScales) {
  // The rest is split evenly on both sides: 1366 x 768 fits 1.6x, which is 1024 wide, and leaves
  // (1366 - 1024) / 2 = 171 on the left. Outputs smaller than 640 x 480 scale down, as 320 x 240
  // does by half.
  const LetterboxCase cases[] = {
      {640, 480, {0, 0, 640, 480}},       {1280, 960, {0, 0, 1280, 960}},
      {1300, 980, {10, 10, 1280, 960}},    // a whole 2x, a little border
      {1920, 1080, {320, 60, 1280, 960}},  // 2x is close enough to the 2.25x that would fit
      {1024, 768, {0, 0, 1024, 768}},      // 1x would waste too much: smooth 1.6x
      {1366, 768, {171, 0, 1024, 768}},   {800, 480, {80, 0, 640, 480}},
      {640, 600, {0, 60, 640, 480}},      {320, 240, {0, 0, 320, 240}},
  };
  for (const LetterboxCase& c : cases) {
    const plat::sdl::PictureRect r = plat::sdl::pictureRectFor(c.outputWidth, c.outputHeight);
    EXPECT_EQ(r, c.expected) << c.outputWidth << " x " << c.outputHeight << " gave " << r.x << ","
                             << r.y << " " << r.width << " x " << r.height;
  }
}

}  // namespace
}  // namespace sdltest
