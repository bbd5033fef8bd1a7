// Every picture and sound the game uses: sheets loaded from mirt/, cut into
// sub-images that share the sheet's pixels. A file that fails to load gives
// invalid handles, which draw and play nothing.
#pragma once

#include <array>
#include <cstdint>

// Sheets.
extern int32_t frameImage;   // mirt/skn.png, the screen frame
extern int32_t spriteSheet;  // mirt/dot.png
extern int32_t sceneSheet;   // mirt/pec0.png (logo, title) or mirt/pec1.png (game)

// Sprites cut from the sprite sheet at start-up.
extern int32_t playerUprightImage;  // upright
extern int32_t playerBankingImage;  // banking
extern int32_t bulletImage;
extern std::array<int32_t, 10> digitImages;
extern std::array<int32_t, 2> hudCaptionImages;  // score, time
extern int32_t haloImage;
extern std::array<int32_t, 10> sparkleImages;
extern int32_t timeUpBannerImage;

// Cut from the scene sheet by the scenes.
extern int32_t logoImage;
extern int32_t titleImage;
extern int32_t menuCursorImage;
extern std::array<int32_t, 3> menuEntryImages;
extern int32_t footerImage;
extern int32_t slowStripImage;
extern int32_t fastStripImage;
extern int32_t startBannerImage;

// The title's cursor for the pause menu, from a copy of the title sheet of
// its own (a play has replaced the scene sheet): loaded at the first pause.
extern int32_t pauseCursorImage;
void loadPauseCursor();

// The font of every text of the design on screen.
extern int32_t uiFont;
// Beside it, the same face smaller (hints, dates) and larger (the English
// menu entries and banners).
extern int32_t smallFont, menuFont, bannerFont;
inline constexpr int kSmallFontSize = 12, kMenuFontSize = 24, kBannerFontSize = 32;

// Sounds.
extern int32_t moveSound, confirmSound, startSound, hitSound;
extern int32_t bgmSound;

inline constexpr int kSoundBuffers = 3;  // up to three plays of one sound overlap
inline constexpr int kGameMusicLoopMs = 14500;

// The folder the pictures and sounds are loaded from: "mirt" (beside the
// working folder) unless the program found them elsewhere.
void setDataFolder(const char* folder);
// The record play shipped with the game, kiroku.nrp in the data folder (the
// best play neroka-solve found; the title's demo when no play of the
// player's own is kept). Valid until the next call.
const char* recordReplayPath();
void loadImages();
// Starts decoding both tunes in the background, the title's first, so that
// neither holds up a frame when its scene loads it.
void preloadMusic();
void loadSounds();
// Every handle back to invalid, as at program start.
void forgetAssetHandles();
// Stops and deletes bgmSound so that new music can be loaded into it.
void releaseMusic();

// The sheet swaps and the tunes the scenes ask for; the program loads them
// after the frame that asked (the sprites they cut are first spawned in a
// later frame).
enum class SheetWanted : uint8_t {
  kNone,
  kLogo,   // the logo cut from the scene sheet
  kTitle,  // pec0 again, with the six title pictures
  kGame    // pec1, with the strips and the start banner
};
enum class MusicWanted : uint8_t {
  kNone,
  kRelease,    // stopped and deleted
  kLoadTitle,  // the title's tune loaded into bgmSound
  kPlayTitle,  // ... and started once
  kLoadGame,   // the game's tune, looping from its loop point
  kPlayGame
};
void loadSheet(SheetWanted sheet);
void applyMusic(MusicWanted music);

void cutLogoImage();
void loadTitleSheet();
void loadTitleMusic();
void loadGameSheet();
void loadGameMusic();
