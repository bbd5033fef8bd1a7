// The keys and pad buttons behind the play's input, as the player set them:
// the four logical buttons on the keyboard and on the pad, and a key for
// each direction beside the arrow keys. They live in options.txt
// (key_speed=Z, pad_pause=Y, key_up=W, ...), written alike by
// neroka-settings and the game's settings screen. Without a line a logical
// button keeps the key and pad button of the raw button the settings file
// gives it (Z X C V A S D F and A B X Y LB RB Back Start), and the directions
// keep W D S A. A replay records the logical buttons and directions, so it
// plays the same whatever the keys.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace keys {

inline constexpr int kDirections = 4;  // up, right, down, left: the game's order
inline constexpr int kButtons = 4;     // logical buttons 1 ... 4

// A binding's value: a scan code (1 ... 255) or pad button (1 ... 8), kNone
// for nothing at all, kFromRawButton for what the settings file's raw button
// gives (a logical button with no line of its own).
inline constexpr int kNone = 0;
inline constexpr int kFromRawButton = -1;

struct Bindings {
  std::array<int16_t, kDirections> directionKey{0x11, 0x20, 0x1F, 0x1E};  // W D S A
  std::array<int16_t, kButtons> buttonKey{kFromRawButton, kFromRawButton, kFromRawButton,
                                          kFromRawButton};
  std::array<int16_t, kButtons> buttonPad{kFromRawButton, kFromRawButton, kFromRawButton,
                                          kFromRawButton};
  bool operator==(const Bindings&) const = default;
};

// The options.txt keys, in the game's order.
inline constexpr std::array<const char*, kDirections> kDirectionKeyOption{"key_up", "key_right",
                                                                          "key_down", "key_left"};
inline constexpr std::array<const char*, kButtons> kButtonKeyOption{"key_speed", "key_halo",
                                                                    "key_button3", "key_pause"};
inline constexpr std::array<const char*, kButtons> kButtonPadOption{"pad_speed", "pad_halo",
                                                                    "pad_button3", "pad_pause"};

// The keyboard keys the game can read, by name ("Z", "Space", "Up", "KP8"):
// nullptr for a scan code without one (Escape is the game's own: never bound).
const char* keyName(int scanCode);
// The scan code a name stands for (case ignored), kNone for "none", -2 when
// the name is unknown.
int keyCode(std::string_view name);
// "A", "B", "X", "Y", "LB", "RB", "Back", "Start" for pad buttons 1 ... 8.
const char* padButtonName(int button);
int padButtonCode(std::string_view name);  // as keyCode
inline constexpr int kUnknownName = -2;

// The key and pad button of raw button 1 ... 8 (the design's Z ... F and the
// pad's buttons 1 ... 8).
int rawButtonScanCode(int raw);

// Reads the lines from options.txt's text; a line that names no key or pad
// button is passed over (the default stays).
Bindings readBindings(std::string_view optionsText);

// The key, and the pad button, behind logical button k (1 ... 4) with these
// bindings and the settings file's raw button `raw` for it; kNone when none.
int buttonKeyOf(const Bindings& b, int k, int raw);
int buttonPadOf(const Bindings& b, int k, int raw);

}  // namespace keys
