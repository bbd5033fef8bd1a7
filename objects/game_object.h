// The one record shared by everything that moves or is drawn, apart from text.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

// A step sequencer embedded in every object: the step number, the frames
// spent in it, and four integers each kind uses as it likes (named for their
// commonest use; a kind's file names them again for its own meaning).
struct PhaseCounter {
  int32_t previous = 0;  // last frame's value (the menu cursor's last entry)
  int32_t value = 0;     // what the object stands for (menu entry, score shown)
  int32_t timer = 0;     // frames to wait or left (sparkle delay, invincibility)
  int32_t counter = 0;   // frames counted (the player's banking)
  int32_t step = 0;
  int32_t stepFrames = 0;
};

// Kind codes. The rules of each kind (its update, default layer, blend) are
// in game/object_kinds.cpp; the numbers are the ones the kinds have always had.
enum class ObjectKind : int32_t {
  kPlayer = 0,
  kStaticImage = 1,
  kBullet = 201,
  kPlayerHalo = 1001,
  kSparkle = 1012,
  kBackgroundStrip = 1100,
  kBanner = 1200,
  kLogoFade = 3001,
  kScreenPicture = 3002,  // the frame picture and the HUD captions
  kMenuCursor = 3003,
  kHudDigit = 3004,
};

// How the renderer draws an object.
enum class DrawMode : int32_t {
  kRotatedPlayfield = 0,  // centre at (x, y), rotated and scaled
  kAtPlayfield = 1,       // top-left at (x, y)
  kStretchedPlayfield = 2,
  kRotatedScreen = 3,  // as kRotatedPlayfield, screen coordinates, unclipped
  kAtScreen = 4,       // as kAtPlayfield, screen coordinates, unclipped
};

// Draw-list layers: an object is drawn after every object of a lower layer.
enum class DrawLayer : int32_t {
  kBack = 1,          // the screen frame, background strips, the logo, the cursor
  kBackOverlay = 11,  // the faster background strips, over the slower
  kPlayer = 200,
  kBullets = 500,
  kFront = 1000,  // effects, banners, the HUD, the title pictures
};

// What a bullet hits with: the player catches only circles.
enum class HitShape : int32_t { kNone = 0, kCircle = 1 };

struct GameObject {
  uint8_t active = 0;
  ObjectKind kind = ObjectKind::kPlayer;
  int32_t subtype = 0;
  PhaseCounter phase;
  double x = 0.0, y = 0.0;
  double vx = 0.0, vy = 0.0;
  double speed = 0.0;
  uint8_t visible = 0;
  DrawMode drawMode = DrawMode::kRotatedPlayfield;
  uint8_t transparent = 0;
  uint8_t flipped = 0;
  double angle = 0.0;
  double scale = 0.0;
  DrawLayer layer = DrawLayer(0);
  int32_t image = 0;
  plat::BlendMode blendMode = plat::kBlendNone;
  double blendValue = 0.0;
  std::array<double, 4> rect{};  // x1, y1, x2, y2 of a stretched drawing
  uint8_t collidable = 0;
  HitShape hitShape = HitShape::kNone;
  int32_t kindInt = 0;
  double radius = 0.0;
};
