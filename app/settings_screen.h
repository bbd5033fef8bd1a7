// The settings screen, opened with O from the title's menu: the keyboard
// keys and pad buttons of a play, the movement keys beside the arrows, the
// name, the language, the volumes and the window, one line each. Every
// change is written at once, as neroka-settings writes it (the same lines
// of options.txt through the same writer, the settings file's windowed
// flag), and takes effect at once. While it is open the title waits: its
// play is not stepped, so nothing of a play depends on it.
#pragma once

#include <cstdint>

namespace settings_screen {

enum class Row : uint8_t {
  kSpeedKey,
  kHaloKey,
  kButton3Key,
  kPauseKey,
  kUpKey,
  kRightKey,
  kDownKey,
  kLeftKey,
  kSpeedPad,
  kHaloPad,
  kButton3Pad,
  kPausePad,
  kName,
  kLanguage,
  kMusic,
  kSound,
  kWindow,
  kBack,
  kCount
};
inline constexpr int kRows = int(Row::kCount);

// Once a frame, before the program's play would step: opens the screen with
// O on the title's menu, then runs it from the keyboard and pad. True while
// the play must wait (the screen is open, or the key that closed it is
// still down).
bool step();
bool isOpen();
Row cursor();
// While a line waits for its key or pad button, or the name is typed.
bool assigning();
bool typingName();
// The whole picture of the screen.
void draw();
void reset();

}  // namespace settings_screen
