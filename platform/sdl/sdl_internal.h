// State shared between the SDL platform's files. Nothing outside
// platform/sdl/ includes this.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sound_mix.h"

namespace plat::sdl {

struct Video {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* target = nullptr;  // the 640 x 480 picture everything is drawn into
  SDL_ScaleMode scaleMode = SDL_ScaleModeNearest;
  BlendMode blendMode = kBlendNone;
  uint8_t blendValue = 255;
  SDL_Rect clip{0, 0, kScreenWidth, kScreenHeight};  // kept here: SDL forgets it on a target switch
};
Video& video();

// With vsync asked for but not given by the renderer, present() waits for
// a stand-in vertical blank at the display's refresh rate.
void setUpVsync(bool wanted);
void waitForVsync();

// A drawable piece of a loaded sheet, or nullptr for an invalid handle.
struct ImageView {
  SDL_Texture* texture;
  SDL_Rect source;
};
bool lookUpImage(int image, ImageView& out);
void destroyAllImages();

// Gives the renderer our clip again (after a render target switch).
void applyClip();
// True when the clip leaves nothing to draw into.
bool clipIsEmpty();

// Sets the texture's scale mode, alpha and colour modulation and blend mode
// from the current draw state, so a copy of it obeys setFilter/setBlend.
void applyDrawState(SDL_Texture* texture, Colour tint);

// Draws a turned or scaled picture from the software renderer's cache of
// them (sdl_sprite_cache.cpp); false when it must be drawn the usual way.
// The texture's draw state is left to the caller.
bool drawCachedEx(SDL_Texture* texture, const SDL_Rect& source, const SDL_FRect& dest, double angle,
                  SDL_RendererFlip flip);
// Draws a scaled copy from a picture scaled once, or an additive one only
// where it adds light (sdl_scaled_copy.cpp); false when it must be drawn the
// usual way. The texture's draw state is left to the caller.
bool drawScaledCopy(SDL_Texture* texture, const SDL_Rect& source, const SDL_Rect& dest);
// Pictures are going away: the scaled copies kept of them too.
void forgetScaledCopies();
void closeScaledCopies();
// A new picture begins: cells used from now on are this frame's.
void spriteCacheNextFrame();
void closeSpriteCache();

// Subsystem lifetimes, called from init() and shutdown().
bool openAudio();
void closeAudio();
void openInput();
void closeInput();
// Called before each pump of events: forgets the taps a read has seen.
void beginInputPump();
void handleInputEvent(const SDL_Event& event);
void closeFonts();

// RGBA pixel rows, 4 bytes a pixel.
struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};
// No picture of this game is larger than this either way; a file claiming
// more is taken as missing before any pixel memory is asked for.
inline constexpr uint32_t kMaxPictureSide = 2048;
// Pictures and sounds of this game are a few megabytes at most.
inline constexpr size_t kMaxAssetFileBytes = size_t(64) << 20;
// Longest sound, decoded: the music is under three minutes.
inline constexpr int64_t kMaxSoundSeconds = 600;

// Begins fontconfig's own start-up on a thread of its own (createFont waits
// for it); called first thing by init().
void startFontSetUp();
// For the decoding threads: yields the processor to the game's own thread
// (and the font being opened for its first frame) whenever both want it.
void lowerThisThreadsPriority();
// Reads a regular file of at most maxBytes whole; false for anything else.
bool readWholeFile(const char* path, size_t maxBytes, std::vector<uint8_t>& out);
bool decodePngBytes(std::span<const uint8_t> bytes, RgbaPicture& out);
// WAV or MP3 bytes to 16-bit stereo samples at the mixer's rate, through
// SDL_mixer (which must be open). False for an undecodable sound or one
// longer than kMaxSoundSeconds, told from its header where it has one.
bool decodeSoundBytes(std::span<const uint8_t> bytes, SoundData& out);
bool encodePng(const char* path, const RgbaPicture& picture);

}  // namespace plat::sdl

namespace plat::sdl {

// One line on standard error the first time a data file cannot be used; the
// game runs on without it (an invisible picture, a silent sound).
void warnMissingFile(const char* path, const char* consequence);

}  // namespace plat::sdl
