// Keyboard and pad 1 merged into raw buttons, logical buttons through the
// key assignment, and a press counter for each: 0 up, 1 pressed this very
// frame, 2 held.
#pragma once

#include <array>
#include <cstdint>

enum ButtonBits : uint32_t {
  kBitUp = 0x001,
  kBitRight = 0x002,
  kBitDown = 0x004,
  kBitLeft = 0x008,
  kBitButton1 = 0x010,  // raw button k is kBitButton1 << (k - 1), k = 1 ... 8
};

inline constexpr uint32_t kDirectionBits = kBitUp | kBitRight | kBitDown | kBitLeft;

inline constexpr int kRawButtons = 8;
inline constexpr int kLogicalButtons = 4;

enum ButtonCounter : int32_t { kButtonUp = 0, kButtonPressed = 1, kButtonHeld = 2 };

inline constexpr int kButtonSources = 12;  // the keys and pad bits sampled

// A frame's input, as the program hands it to the rules: the play's input
// byte (what a replay records) and the raw buttons the devices hold, which
// only the menus read. A replay's frames carry the recorded byte; the raw
// buttons are then the watcher's own.
struct FrameInput {
  // The directions (kBitUp ... kBitLeft), logical button k as kBitButton1 << (k - 1).
  uint8_t play = 0;
  // The directions and raw button k as kBitButton1 << (k - 1).
  uint32_t buttons = 0;
};

// The play's input counters in one plain record, part of the play
// (scenes/play.h); game code reaches it through inputState().
struct InputState {
  // Exported press counters, written at the end of sampleInput.
  int32_t pressUp = 0, pressRight = 0, pressDown = 0, pressLeft = 0;
  std::array<int32_t, kRawButtons> pressRaw{};          // [k - 1] for raw button k
  std::array<int32_t, kLogicalButtons> pressLogical{};  // [k - 1] for logical button k
  // Twelve raw counters (in the order of the sources) and four logical ones.
  std::array<uint8_t, kButtonSources> rawCounters{};
  std::array<uint8_t, kLogicalButtons> logicalCounters{};
  uint32_t currentBits = 0;
  uint8_t playBits = 0;
};

// Set with the rest of the play by usePlay (scenes/play.h); never null.
extern constinit thread_local InputState* activeInputState;
inline InputState& inputState() { return *activeInputState; }

// The raw button bits of this frame (before the counters).
uint32_t rawButtonBits();

// Counts one frame of input into the play's counters.
void sampleInput(const FrameInput& input);
void resetInput();

// The play's input of a frame in one byte: the four directions (kBitUp ...
// kBitLeft) and logical button k as kBitButton1 << (k - 1). This is what a
// replay records, so it plays the same whatever the button assignment.
uint8_t playInputBits();
// The raw button bits the keyboard and pad hold now, counters untouched.
uint32_t readDeviceBits(uint8_t* escape = nullptr);
// The play's input byte for these raw buttons, through the player's button
// assignment (gameConfig): the directions as they are, logical button k
// down when its assigned raw button is.
uint8_t playBitsFor(uint32_t rawButtons);
// What the keyboard and pad hold now, as a frame's input: the raw buttons
// (raw button 1 also from Return, Space and keypad Enter, the directions
// also from the movement keys beside the arrows, W A S D unless set
// otherwise), and the play's byte through the player's keys and pad buttons
// (options.txt, files/key_bindings.h) over the button assignment.
FrameInput deviceFrameInput(uint8_t* escape = nullptr);
// Sets the direction and logical counters as if `bits` had been held on the
// frame before: what a play inherits from the title's last frame.
void primePlayInput(uint8_t bits);
