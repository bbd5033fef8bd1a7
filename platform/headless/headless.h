// Controls and records of the headless platform, for tests and tools only.
//
// Time is virtual: it moves only inside waits (1 ms per busy-wait poll,
// sleepUs by what it was asked for, waitMs to its end) or when a test
// advances it. Keys and the pad hold what
// the test set. Every draw call of the current frame and every sound play is
// recorded in fixed arrays (recording allocates nothing).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace plat::headless {

enum class DrawOp : uint8_t { Image, Stretched, Rotated, FilledBox, String };

struct ClipRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const ClipRect&) const = default;
};

struct DrawCall {
  DrawOp op;
  int x, y, x2, y2;  // x2, y2 for stretched drawings and boxes
  int image;         // image handle or font handle for strings
  BlendMode blend;
  int blendValue;
  Filter filter;
  ClipRect clip;
  double scale, angle;
  bool transparent, flipped;
  Colour colour;
  std::array<char, 128> text;  // the longest text the game draws fits
  Colour tint = 0xFFFFFF;      // setTint's, for pictures
};

struct SoundPlay {
  int sound;
  PlayMode mode;
  int frame;  // presents before the play
};

// Back to a fresh platform: clock 0, nothing loaded, nothing held, records empty.
void reset();
// Drawing records cost time; tools that only need the state switch them off.
void setRecording(bool on);
// Calls since the last clearScreen.
std::span<const DrawCall> drawCalls();
std::span<const SoundPlay> soundPlays();
void clearSoundPlays();
int presentCount();
// The last setVolume, and the last setDisplaySettings.
int musicVolume();
int effectsVolume();
DisplaySettings displaySettings();

void setKey(int scanCode, bool down);
void releaseAllKeys();
void setPad(int bits);

// As if the window lost (true) or got back (false) the focus.
void setWindowAway(bool away);

// Text as the keyboard and input method would give it while text input is
// on: committed (taken by takeTypedText) and being composed.
void typeText(const char* utf8);
void setComposing(const char* utf8);
bool textInputOn();
ClipRect textInputField();

// Makes the next init fail, as when no window can be opened.
void failNextInit();
// As if the window's close button were clicked.
void closeWindow();
// As if the close button were clicked once the virtual clock reaches ms,
// for example in the middle of a wait.
void closeWindowAt(int32_t ms);
// The wall clock (utcNow) stops at utc seconds, so that a play saved by a
// run is dated the same every time; a negative utc gives back the machine's.
void setWallClock(int64_t utc);
// Simulated work: the frame's logic took this long.
void advanceClock(int32_t ms);
// sleepUs moves the clock by what it was asked for, plus these extra
// microseconds in turn (at most 16, cycled), as an operating system that
// oversleeps would. None by default.
void scriptOversleep(std::span<const int32_t> extraUs);
int sleepCount();     // sleepUs calls since reset
int spinPollCount();  // processMessagesWhileWaiting calls since reset

// What a handle stands for, for checks on the asset catalogue.
struct ImageInfo {
  bool valid;
  int sheet;  // itself for a sheet
  int left, top, width, height;
};
ImageInfo imageInfo(int image);
bool soundValid(int sound);
bool soundPlaying(int sound);
int soundLoopPositionMs(int sound);
int fontSize(int font);

}  // namespace plat::headless
