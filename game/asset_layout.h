// The data files the game loads and where each sprite lies on its sheet.
// The game cuts its sprites at these rectangles and tools/assetgen draws
// them there; tools/assetgen/CMakeLists.txt reads the file names from here.
#pragma once

#include <array>

struct SpriteRect {
  int left, top, width, height;
};

namespace data_files {
// One name per line, each in quotes: the build reads them out of this file.
inline constexpr const char* kScreenFrame = "mirt/skn.png";
inline constexpr const char* kSpriteSheet = "mirt/dot.png";
inline constexpr const char* kTitleSheet = "mirt/pec0.png";
inline constexpr const char* kGameSheet = "mirt/pec1.png";
inline constexpr const char* kMoveSound = "mirt/mt.wav";
inline constexpr const char* kConfirmSound = "mirt/eb1.wav";
inline constexpr const char* kStartSound = "mirt/se1.wav";
inline constexpr const char* kHitSound = "mirt/se2.wav";
inline constexpr const char* kTitleMusic = "mirt/opn.mp3";
inline constexpr const char* kGameMusic = "mirt/bgm.mp3";

// The name inside the data folder (dot.png for mirt/dot.png).
constexpr const char* baseName(const char* path) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/') name = c + 1;
  }
  return name;
}
}  // namespace data_files

namespace sprites {
// The sprite sheet, loaded once at start-up.
inline constexpr SpriteRect kPlayerUpright{0, 64, 48, 48};
inline constexpr SpriteRect kPlayerBanking{48, 64, 48, 48};
inline constexpr SpriteRect kBullet{240, 16, 32, 32};
inline constexpr SpriteRect kScoreCaption{320, 320, 112, 32};
inline constexpr SpriteRect kTimeCaption{320, 352, 112, 32};
inline constexpr SpriteRect kHalo{448, 112, 32, 32};
inline constexpr SpriteRect kTimeUpBanner{0, 352, 160, 32};
// Digits 0 ... 9 side by side, and the ten frames of a sparkle.
constexpr SpriteRect digit(int v) { return {160 + 16 * v, 320, 16, 32}; }
constexpr SpriteRect sparkle(int frame) { return {48 * frame, 384, 48, 48}; }

// The title sheet (also the logo's).
inline constexpr SpriteRect kLogo{0, 336, 288, 80};
inline constexpr SpriteRect kTitle{0, 192, 400, 128};
inline constexpr SpriteRect kMenuCursor{240, 0, 64, 32};
// Start, ranking, quit: 128, not 96, for the third; the sheet has a gap.
inline constexpr std::array<SpriteRect, 3> kMenuEntries{{
    {0, 32, 240, 32},
    {0, 64, 240, 32},
    {0, 128, 240, 32},
}};
inline constexpr SpriteRect kFooter{0, 160, 448, 32};

// The game sheet.
inline constexpr SpriteRect kSlowStrip{0, 0, 180, 200};
inline constexpr SpriteRect kFastStrip{180, 0, 180, 200};
inline constexpr SpriteRect kStartBanner{0, 208, 160, 32};
}  // namespace sprites
