#include "game/assets.h"

#include "platform/platform.h"

// Handles start invalid: releasing music before any was loaded, or drawing a
// strip before the first play, must touch nothing.
constexpr int32_t kNone = plat::kInvalidHandle;
int32_t frameImage = kNone, spriteSheet = kNone, sceneSheet = kNone;
int32_t playerUprightImage = kNone, playerBankingImage = kNone, bulletImage = kNone;
std::array<int32_t, 10> digitImages{kNone, kNone, kNone, kNone, kNone,
                                    kNone, kNone, kNone, kNone, kNone};
std::array<int32_t, 2> hudCaptionImages{kNone, kNone};
int32_t haloImage = kNone;
std::array<int32_t, 10> sparkleImages{kNone, kNone, kNone, kNone, kNone,
                                      kNone, kNone, kNone, kNone, kNone};
int32_t timeUpBannerImage = kNone;
int32_t uiFont = kNone;
int32_t logoImage = kNone, titleImage = kNone, menuCursorImage = kNone;
std::array<int32_t, 3> menuEntryImages{kNone, kNone, kNone};
int32_t footerImage = kNone;
int32_t backgroundImageA = kNone, backgroundImageB = kNone, startBannerImage = kNone;
int32_t moveSound = kNone, confirmSound = kNone, startSound = kNone, hitSound = kNone;
int32_t bgmSound = kNone;

namespace {

int cut(int left, int top, int width, int height, int sheet) {
  return plat::deriveImage(left, top, width, height, sheet);
}

}  // namespace

void loadImages() {
  frameImage = plat::loadImage("mirt/skn.png");
  spriteSheet = plat::loadImage("mirt/dot.png");
  sceneSheet = plat::loadImage("mirt/pec0.png");

  playerUprightImage = cut(0, 64, 48, 48, spriteSheet);
  playerBankingImage = cut(48, 64, 48, 48, spriteSheet);
  bulletImage = cut(240, 16, 32, 32, spriteSheet);
  for (int v = 0; v < 10; ++v) digitImages[v] = cut(160 + 16 * v, 320, 16, 32, spriteSheet);
  hudCaptionImages[0] = cut(320, 320, 112, 32, spriteSheet);
  hudCaptionImages[1] = cut(320, 352, 112, 32, spriteSheet);
  haloImage = cut(448, 112, 32, 32, spriteSheet);
  for (int k = 0; k < 10; ++k) sparkleImages[k] = cut(48 * k, 384, 48, 48, spriteSheet);
  timeUpBannerImage = cut(0, 352, 160, 32, spriteSheet);

  // Nothing scene-specific is cut yet: these name no picture until the
  // scenes cut them.
  logoImage = titleImage = menuCursorImage = footerImage = kNone;
  menuEntryImages.fill(kNone);
  backgroundImageA = backgroundImageB = startBannerImage = kNone;
  bgmSound = kNone;
}

void forgetAssetHandles() {
  frameImage = spriteSheet = sceneSheet = kNone;
  playerUprightImage = playerBankingImage = bulletImage = haloImage = timeUpBannerImage = kNone;
  digitImages.fill(kNone);
  hudCaptionImages.fill(kNone);
  sparkleImages.fill(kNone);
  logoImage = titleImage = menuCursorImage = footerImage = kNone;
  menuEntryImages.fill(kNone);
  backgroundImageA = backgroundImageB = startBannerImage = kNone;
  moveSound = confirmSound = startSound = hitSound = bgmSound = kNone;
}

void loadSounds() {
  moveSound = plat::loadSound("mirt/mt.wav", kSoundBuffers);
  confirmSound = plat::loadSound("mirt/eb1.wav", kSoundBuffers);
  startSound = plat::loadSound("mirt/se1.wav", kSoundBuffers);
  hitSound = plat::loadSound("mirt/se2.wav", kSoundBuffers);
}

void releaseMusic() {
  plat::stopSound(bgmSound);
  plat::deleteSound(bgmSound);
  bgmSound = plat::kInvalidHandle;
}

void cutLogoImage() { logoImage = cut(0, 336, 288, 80, sceneSheet); }

void loadTitleSheet() {
  plat::deleteImage(sceneSheet);
  sceneSheet = plat::loadImage("mirt/pec0.png");
  titleImage = cut(0, 192, 400, 128, sceneSheet);
  menuCursorImage = cut(240, 0, 64, 32, sceneSheet);
  menuEntryImages[0] = cut(0, 32, 240, 32, sceneSheet);
  menuEntryImages[1] = cut(0, 64, 240, 32, sceneSheet);
  menuEntryImages[2] = cut(0, 128, 240, 32, sceneSheet);  // 128, not 96: the sheet has a gap
  footerImage = cut(0, 160, 448, 32, sceneSheet);
}

void loadTitleMusic() {
  releaseMusic();
  bgmSound = plat::loadSound("mirt/opn.mp3", kSoundBuffers);
}

void loadGameSheet() {
  plat::deleteImage(sceneSheet);
  sceneSheet = plat::loadImage("mirt/pec1.png");
  backgroundImageA = cut(0, 0, 180, 200, sceneSheet);
  backgroundImageB = cut(180, 0, 180, 200, sceneSheet);
  startBannerImage = cut(0, 208, 160, 32, sceneSheet);
}

void loadGameMusic() {
  releaseMusic();
  bgmSound = plat::loadSound("mirt/bgm.mp3", kSoundBuffers);
  plat::setLoopPositionMs(bgmSound, kGameMusicLoopMs);
}
