// Extra entry points of the SDL platform for its tests and tools. Game code
// never includes this: it sees platform/platform.h only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat::sdl {

// ---- picture ---------------------------------------------------------------

// Writes the 640 x 480 picture drawn so far as an RGB PNG.
bool saveScreenshotPng(const char* path);
// The 640 x 480 picture drawn so far as 0x00RRGGBB, row after row.
bool readScreen(std::vector<uint32_t>& pixels);

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureRect&) const = default;
};
// Where present() puts the 640 x 480 picture in an output of this size.
PictureRect pictureRectFor(int outputWidth, int outputHeight);
// The same for the window as it is now.
PictureRect currentPictureRect();
bool isFullScreen();
void toggleFullScreen();
// True when init() must refuse this video driver: one that shows nothing
// (dummy, offscreen), which SDL falls back to without a display, unless asked
// names it (the SDL_VIDEODRIVER hint or variable, a comma-separated list).
bool windowlessDriverRefused(const char* driver, const char* asked);
// Name of the renderer in use ("software", "opengl", ...).
const char* rendererName();

// Off: every turned or scaled picture is drawn by SDL itself, as a reference
// for the cached drawing. On by default; used by the software renderer only.
void setSpriteCacheEnabled(bool on);
// Off: every scaled copy is scaled and drawn by SDL itself, as a reference
// for the pictures scaled once and the additive ones added only where they
// add light. On by default; used by the software renderer only.
void setScaledCopyEnabled(bool on);
// Pictures kept scaled whole and drawn from (0 when SDL scales them its own way).
int keptScaledCopies();

// ---- input -----------------------------------------------------------------

// The game's scan code for an SDL scancode, or 0 when the game has none.
int gameScanCode(int sdlScancode);
// Fills keys from an SDL keyboard state array (indexed by SDL scancode).
void translateKeys(std::span<const uint8_t> sdlState, std::span<uint8_t, 256> keys);
// Number of game controllers currently open.
int openPadCount();

// ---- fonts -----------------------------------------------------------------

// The family name and file fontconfig chose for a face, as createFont does.
struct FontChoice {
  std::string family;
  std::string file;
  int index = 0;
};
bool chooseFont(const char* face, FontChoice& out);
// True when the face createFont opened has a glyph of its own for every
// character of the text (no box, no fallback).
bool fontCovers(int font, const char* utf8);
// The family of the face createFont opened, or "" for an invalid handle.
std::string fontFamily(int font);
// Number of glyphs rendered into a font's cache so far.
int cachedGlyphCount(int font);

// True when present() waits for a stand-in vertical blank (vsync asked for,
// and the renderer cannot give it).
bool vsyncStandInActive();
// Whether a stand-in is needed for this video driver and renderer.
bool vsyncStandInNeeded(bool wanted, const char* videoDriver, const char* rendererName,
                        bool rendererWaits);
// Makes present() wait on a stand-in vertical blank at refreshRate from now on.
void startVsyncStandIn(int refreshRate);

// ---- sound -----------------------------------------------------------------

// Decoded length in frames at soundFrequency(), or -1 for an invalid handle.
int soundFrames(int sound);
int soundFrequency();
// How many plays of the sound are going on now.
int playingVoices(int sound);

}  // namespace plat::sdl
