// Loading the sheets and sounds and cutting the sprites.
#include "game/assets.h"

#include <cstdio>
#include <cstring>

#include "game/asset_layout.h"
#include "platform/platform.h"

// Handles start invalid: releasing music before any was loaded, or drawing a
// strip before the first play, must touch nothing.
constexpr int32_t kNone = plat::kInvalidHandle;
// sceneSheet is the one sheet deleted and reloaded here, by loadTitleSheet() and loadGameSheet();
// what is cut from spriteSheet needs no second cut.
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
int32_t smallFont = kNone, menuFont = kNone, bannerFont = kNone;
int32_t logoImage = kNone, titleImage = kNone, menuCursorImage = kNone;
int32_t pauseCursorImage = kNone;
namespace {
// Its own handle, so that the scene loaders, which delete sceneSheet, leave the pause cursor's
// pixels alone.
int32_t pauseCursorSheet = kNone;
}
std::array<int32_t, 3> menuEntryImages{kNone, kNone, kNone};
int32_t footerImage = kNone;
int32_t slowStripImage = kNone, fastStripImage = kNone, startBannerImage = kNone;
int32_t moveSound = kNone, confirmSound = kNone, startSound = kNone, hitSound = kNone;
int32_t bgmSound = kNone;

namespace {

char dataFolder[plat::kMaxFolderPath] = "mirt";
// Shared by dataPath() and recordReplayPath(), so each overwrites the other's result. The 32 spare
// bytes hold the slash, the file name and the closing zero: "/kiroku.nrp" takes 12 with its zero.
char dataPathBuffer[plat::kMaxFolderPath + 32];

// A data file's path in the data folder; valid until the next call.
const char* dataPath(const char* file) {
  // The folder written in the layout's name is dropped for the current one: with dataFolder
  // "data", "mirt/dot.png" gives "data/dot.png".
  std::snprintf(dataPathBuffer, sizeof dataPathBuffer, "%s/%s", dataFolder,
                data_files::baseName(file));
  return dataPathBuffer;
}

int cut(const SpriteRect& r, int sheet) {
  return plat::deriveImage(r.left, r.top, r.width, r.height, sheet);
}

}  // namespace

// Affects later loads only, as paths are built at each load; set it before loadImages(). `folder`
// must not point into dataFolder, which is cleared before the copy, and a name too long for the
// array is cut short.
void setDataFolder(const char* folder) {
  std::memset(dataFolder, 0, sizeof dataFolder);  // whole: the same folder, the same bytes
  std::snprintf(dataFolder, sizeof dataFolder, "%s", folder);
}

const char* recordReplayPath() {
  std::snprintf(dataPathBuffer, sizeof dataPathBuffer, "%s/kiroku.nrp", dataFolder);
  return dataPathBuffer;
}

void loadImages() {
  frameImage = plat::loadImage(dataPath(data_files::kScreenFrame));
  spriteSheet = plat::loadImage(dataPath(data_files::kSpriteSheet));
  // The title sheet is the first scene sheet because the logo lies on it too: cutLogoImage() loads
  // nothing itself.
  sceneSheet = plat::loadImage(dataPath(data_files::kTitleSheet));

  playerUprightImage = cut(sprites::kPlayerUpright, spriteSheet);
  playerBankingImage = cut(sprites::kPlayerBanking, spriteSheet);
  bulletImage = cut(sprites::kBullet, spriteSheet);
  // The digit's value is its index, which updateHudDigit() relies on; digit 3 is cut at left 160 +
  // 16 * 3 = 208.
  for (int v = 0; v < 10; ++v) digitImages[v] = cut(sprites::digit(v), spriteSheet);
  hudCaptionImages[0] = cut(sprites::kScoreCaption, spriteSheet);
  hudCaptionImages[1] = cut(sprites::kTimeCaption, spriteSheet);
  haloImage = cut(sprites::kHalo, spriteSheet);
  for (int k = 0; k < 10; ++k) sparkleImages[k] = cut(sprites::sparkle(k), spriteSheet);
  timeUpBannerImage = cut(sprites::kTimeUpBanner, spriteSheet);

  // Nothing scene-specific is cut yet: these name no picture until the
  // scenes cut them.
  logoImage = titleImage = menuCursorImage = footerImage = kNone;
  menuEntryImages.fill(kNone);
  slowStripImage = fastStripImage = startBannerImage = kNone;
  bgmSound = kNone;
}

// Only forgets: nothing is stopped or deleted, so whatever is still loaded can no longer be
// released through these names.
void forgetAssetHandles() {
  smallFont = menuFont = bannerFont = kNone;
  frameImage = spriteSheet = sceneSheet = kNone;
  playerUprightImage = playerBankingImage = bulletImage = haloImage = timeUpBannerImage = kNone;
  digitImages.fill(kNone);
  hudCaptionImages.fill(kNone);
  sparkleImages.fill(kNone);
  logoImage = titleImage = menuCursorImage = footerImage = kNone;
  menuEntryImages.fill(kNone);
  slowStripImage = fastStripImage = startBannerImage = kNone;
  moveSound = confirmSound = startSound = hitSound = bgmSound = kNone;
  pauseCursorSheet = pauseCursorImage = kNone;
}

void loadPauseCursor() {
  // The image is its own "loaded" flag: after a failed load it is still invalid, so the next call
  // tries again.
  if (pauseCursorImage != kNone) return;
  pauseCursorSheet = plat::loadImage(dataPath(data_files::kTitleSheet));
  pauseCursorImage = cut(sprites::kMenuCursor, pauseCursorSheet);
}

void loadSounds() {
  moveSound = plat::loadSound(dataPath(data_files::kMoveSound), kSoundBuffers);
  confirmSound = plat::loadSound(dataPath(data_files::kConfirmSound), kSoundBuffers);
  startSound = plat::loadSound(dataPath(data_files::kStartSound), kSoundBuffers);
  hitSound = plat::loadSound(dataPath(data_files::kHitSound), kSoundBuffers);
}

// No handle is kept: loadTitleMusic() and loadGameMusic() load the same paths later.
void preloadMusic() {
  plat::preloadSound(dataPath(data_files::kTitleMusic));
  plat::preloadSound(dataPath(data_files::kGameMusic));
}

void releaseMusic() {
  plat::stopSound(bgmSound);
  plat::deleteSound(bgmSound);
  // Keeps a second release from stopping and deleting a handle already deleted.
  bgmSound = plat::kInvalidHandle;
}

// Right only while sceneSheet holds the title sheet; after loadGameSheet() the same rectangle
// would cut a piece of the game's.
void cutLogoImage() { logoImage = cut(sprites::kLogo, sceneSheet); }

void loadTitleSheet() {
  plat::deleteImage(sceneSheet);
  sceneSheet = plat::loadImage(dataPath(data_files::kTitleSheet));
  titleImage = cut(sprites::kTitle, sceneSheet);
  menuCursorImage = cut(sprites::kMenuCursor, sceneSheet);
  for (size_t i = 0; i < menuEntryImages.size(); ++i) {
    menuEntryImages[i] = cut(sprites::kMenuEntries[i], sceneSheet);
  }
  footerImage = cut(sprites::kFooter, sceneSheet);
}

void loadTitleMusic() {
  // bgmSound is the one handle for both tunes; loading over it first would lose the old tune while
  // it may still play.
  releaseMusic();
  bgmSound = plat::loadSound(dataPath(data_files::kTitleMusic), kSoundBuffers);
}

void loadGameSheet() {
  plat::deleteImage(sceneSheet);
  sceneSheet = plat::loadImage(dataPath(data_files::kGameSheet));
  slowStripImage = cut(sprites::kSlowStrip, sceneSheet);
  fastStripImage = cut(sprites::kFastStrip, sceneSheet);
  startBannerImage = cut(sprites::kStartBanner, sceneSheet);
}

void loadGameMusic() {
  releaseMusic();
  bgmSound = plat::loadSound(dataPath(data_files::kGameMusic), kSoundBuffers);
  // Set after every load, since the position belongs to the handle just made; the looped tune goes
  // back to 14.5 seconds, not to its start.
  plat::setLoopPositionMs(bgmSound, kGameMusicLoopMs);
}

void loadSheet(SheetWanted sheet) {
  switch (sheet) {
    case SheetWanted::kNone: break;
    case SheetWanted::kLogo: cutLogoImage(); break;
    case SheetWanted::kTitle: loadTitleSheet(); break;
    case SheetWanted::kGame: loadGameSheet(); break;
  }
}

// Loading and starting are separate requests, and a start plays whatever bgmSound holds: kPlayGame
// must follow kLoadGame, or it would loop the title's tune or, after kRelease, play nothing.
void applyMusic(MusicWanted music) {
  switch (music) {
    case MusicWanted::kNone: break;
    case MusicWanted::kRelease: releaseMusic(); break;
    case MusicWanted::kLoadTitle: loadTitleMusic(); break;
    case MusicWanted::kPlayTitle: plat::playSound(bgmSound, plat::kPlayOnce); break;
    case MusicWanted::kLoadGame: loadGameMusic(); break;
    case MusicWanted::kPlayGame: plat::playSound(bgmSound, plat::kPlayLoop); break;
  }
}
