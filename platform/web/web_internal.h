// What the web platform's files share: the page's side of the seam, written
// in JavaScript (neroka_platform.js), and the drawing commands queued for it.
// Nothing outside platform/web/ includes this.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/platform.h"

// The page's functions (neroka_platform.js). Strings are UTF-8, NUL-ended.
extern "C" {
bool nerokaOpen();
void nerokaClose();
void nerokaCaption(const char* utf8);
// Draws `count` commands of kCommandFloats floats each; texts are offsets
// from `texts`.
void nerokaDraw(const float* commands, int count, const char* texts);
void nerokaPresented();
// The page's decoded picture of the file (decoding it now if need be), or -1.
int nerokaSheet(const char* path);
void nerokaForgetSheet(int sheet);
int nerokaFont(int size);
int nerokaTextWidth(const char* utf8, int font);
int nerokaSound(const char* path, int voices, bool tune);
void nerokaPreloadSound(const char* path);
void nerokaPlay(int sound, bool loop);
void nerokaStop(int sound);
void nerokaForgetSound(int sound);
void nerokaLoopAt(int sound, int ms);
void nerokaVolume(int musicPercent, int effectsPercent);
// The key events since the last call, two bytes each (scan code, 1 down / 0
// up), at most `room` of them.
int nerokaTakeKeys(uint8_t* into, int room);
int nerokaPad();
// Typing: a field on the page (so the browser's input method composes into
// it) laid over the picture's rectangle x y w h, and what it was given.
void nerokaStartText(int x, int y, int width, int height);
void nerokaStopText();
// The committed text since the last call, whole characters, at most size - 1
// bytes and a NUL; returns the bytes written.
int nerokaTakeText(char* into, int size);
// What the input method is composing, as above.
int nerokaComposing(char* into, int size);
void nerokaFullScreen(bool on);
bool nerokaAway();
void nerokaStartLoop();
// Asked before each frame: false holds the game where it is.
bool nerokaBeforeFrame(int frame);
void nerokaEnded();
}

namespace plat::web {

// One drawing command: its code and up to eleven numbers.
inline constexpr int kCommandFloats = 12;
enum Command : int {
  kCommandClear = 0,
  kCommandClip = 1,     // x1 y1 x2 y2
  kCommandBlend = 2,    // mode value
  kCommandFilter = 3,   // filter
  kCommandTint = 4,     // colour
  kCommandImage = 5,    // sheet sx sy sw sh dx dy dw dh (a negative size mirrors)
  kCommandRotated = 6,  // sheet sx sy sw sh cx cy scale angle flipped
  kCommandBox = 7,      // x y w h colour
  kCommandText = 8,     // font x y colour text-offset
};

// Queues a command; the numbers past those given are 0.
void queue(Command code, std::initializer_list<float> numbers);
// Queues a text command with a copy of the text.
void queueText(int font, int x, int y, Colour colour, const char* utf8);
// Hands the queued commands to the page.
void flushDrawing();

// Called before each pump of events (web_input.cpp).
void pumpInput();

}  // namespace plat::web
