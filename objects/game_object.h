// The one record shared by everything that moves or is drawn, apart from text.
#pragma once

#include <array>
#include <cstdint>

// A step sequencer embedded in every object: the step number, the frames
// spent in it, and four integers each kind uses as it likes.
struct PhaseCounter {
  int32_t spare0 = 0;
  int32_t spare1 = 0;
  int32_t param = 0;
  int32_t param2 = 0;
  int32_t step = 0;
  int32_t stepFrames = 0;
};

// Kind codes, dispatched in switch statements by the pool update.
enum ObjectKind : int32_t {
  kKindPlayer = 0,
  kKindStaticImage = 1,
  kKindBullet = 201,
  kKindPlayerHalo = 1001,
  kKindSparkle = 1012,
  kKindBackgroundStrip = 1100,
  kKindBanner = 1200,
  kKindLogoFade = 3001,
  kKindScreenPicture = 3002,  // the frame picture and the HUD captions
  kKindMenuCursor = 3003,
  kKindHudDigit = 3004,
};

// How the renderer draws an object.
enum DrawMode : int32_t {
  kDrawRotatedPlayfield = 0,  // centre at (x, y), rotated and scaled
  kDrawAtPlayfield = 1,       // top-left at (x, y)
  kDrawStretchedPlayfield = 2,
  kDrawRotatedScreen = 3,  // as 0, screen coordinates, unclipped
  kDrawAtScreen = 4,       // as 1, screen coordinates, unclipped
};

struct GameObject {
  uint8_t active = 0;
  int32_t kind = 0;
  int32_t subtype = 0;
  PhaseCounter phase;
  double x = 0.0, y = 0.0;
  double vx = 0.0, vy = 0.0;
  double speed = 0.0;
  uint8_t visible = 0;
  int32_t drawMode = 0;
  uint8_t transparent = 0;
  uint8_t flipped = 0;
  double angle = 0.0;
  double scale = 0.0;
  int32_t layer = 0;
  int32_t image = 0;
  int32_t blendMode = 0;
  double blendValue = 0.0;
  std::array<double, 4> rect{};  // x1, y1, x2, y2 of a stretched drawing
  uint8_t collidable = 0;
  int32_t hitShape = 0;
  int32_t kindInt = 0;
  double radius = 0.0;
};

inline constexpr int32_t kHitShapeCircle = 1;
