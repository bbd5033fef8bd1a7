// The pause menu of the player's own play: resume, restart and back to the
// title. It reads the keyboard and pad as the menus do (up and down, raw
// button 1 or Return, Space, keypad Enter to choose); the play's pause
// button still resumes by itself. Resume goes into the play's input as the
// pause button's press, so a replay of a play that was only resumed plays
// as before; restart and back to the title give the play up. Watched
// replays and the demo have no menu.
#pragma once

#include <cstdint>

#include "input/buttons.h"

enum class PauseChoice : uint8_t { kNone, kResume, kRestart, kToTitle };

inline constexpr int kPauseEntries = 3;  // resume, restart, to the title

// One frame of the menu, before the play's step, with the frame's input from
// the devices: it opens with the pause of a play (cursor on resume), moves
// with up and down and tells the entry chosen this frame.
PauseChoice stepPauseMenu(const FrameInput& input);
bool pauseMenuShown();
int pauseMenuCursor();  // 0 ... kPauseEntries - 1
void resetPauseMenu();
// Over the dimmed field, the title menu's type and cursor on a panel, and
// the keys.
void drawPauseMenu();
