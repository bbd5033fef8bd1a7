// The pause menu: its cursor and the entry chosen, from the devices' keys,
// and its picture.
#include "app/pause_menu.h"

#include <cstdio>

#include "app/replay_watch.h"
#include "app/ui_draw.h"
#include "game/assets.h"
#include "game/play_state.h"
#include "game/ui_texts.h"
#include "platform/common/fresh.h"
#include "platform/platform.h"
#include "scenes/scene_state.h"

namespace {

// Turns button presses during a paused play into a choice and draws the entries. stepPauseMenu
// only returns the choice; acting on it is left to the caller. The pause itself is read from the
// play, so the menu closes on the first step after the pause ends, and drawPauseMenu shows the
// cursor that the steps moved.
struct PauseMenu {
  bool open = false;
  int cursor = 0;
  uint32_t lastButtons = 0;  // the raw buttons of the frame before
};
PauseMenu menu;

bool playPaused() {
  return !watch.on && sceneState().SceneId == SceneCode::kGame && gameState().paused != 0;
}

}  // namespace

PauseChoice stepPauseMenu(const FrameInput& input) {
  if (!playPaused()) {
    menu = PauseMenu{};
    return PauseChoice::kNone;
  }
  if (!menu.open) {
    // A key already down as the pause began is no press in the menu.
    menu = PauseMenu{true, 0, input.buttons};
    return PauseChoice::kNone;
  }
  // Only bits that were up last frame count, so a held key moves the cursor once: last 01 and now
  // 11 give 10.
  const uint32_t pressed = input.buttons & ~menu.lastButtons;
  menu.lastButtons = input.buttons;
  // The cursor stops at both ends. Moves come before the choice, so Down and button 1 in the same
  // frame choose the entry moved to.
  if ((pressed & kBitUp) != 0 && menu.cursor > 0) --menu.cursor;
  if ((pressed & kBitDown) != 0 && menu.cursor < kPauseEntries - 1) ++menu.cursor;
  if ((pressed & kBitButton1) == 0) return PauseChoice::kNone;
  // The cases follow the order of kEntries in drawPauseMenu; change both together.
  switch (menu.cursor) {
    case 0: return PauseChoice::kResume;
    case 1: return PauseChoice::kRestart;
    default: return PauseChoice::kToTitle;
  }
}

bool pauseMenuShown() { return playPaused(); }
// A pause can be showing before a step has opened the menu; the cursor is then on the first entry.
int pauseMenuCursor() { return menu.open ? menu.cursor : 0; }
void resetPauseMenu() { makeFresh(menu); }

void drawPauseMenu() {
  using ui::drawCentred;
  using ui::kPaleGold;
  using ui::kWarmWhite;
  using ui::kWhite;
  constexpr int x1 = 176, y1 = 142, x2 = 464, y2 = 346;
  constexpr int kEntryX = 258, kFirstEntryY = 192, kEntryStep = 35, kCursorX = 194;
  ui::drawPanel(x1, y1, x2, y2);
  plat::setBlend(plat::kBlendNone, 255);
  drawCentred(320, 154, uiText(UiText::kPaused), kPaleGold, menuFont);
  constexpr UiText kEntries[kPauseEntries] = {UiText::kPauseResume, UiText::kPauseRestart,
                                              UiText::kPauseToTitle};
  for (int i = 0; i < kPauseEntries; ++i) {
    // Rows start at y 192, 227 and 262.
    const int y = kFirstEntryY + kEntryStep * i;
    plat::drawString(kEntryX, y + (32 - kMenuFontSize) / 2, uiText(kEntries[i]), kWhite, menuFont);
  }
  loadPauseCursor();
  plat::drawImage(kCursorX, kFirstEntryY + kEntryStep * pauseMenuCursor(), pauseCursorImage, true);
  char keys[96];
  std::snprintf(keys, sizeof keys, uiText(UiText::kPauseKeys), rawButtonKey(1));
  char hint[64];
  std::snprintf(hint, sizeof hint, uiText(UiText::kResumeHint), logicalButtonKey(4));
  constexpr int kGap = 16, kKeysY = 310;
  const int width = plat::textWidth(keys, uiFont) + kGap + plat::textWidth(hint, uiFont);
  // Both texts are centred as one line: widths 200 and 84 with the gap make 300, so x is 170 and
  // the hint starts at 386.
  const int x = 320 - width / 2;
  plat::drawString(x, kKeysY, keys, kWarmWhite, uiFont);
  plat::drawString(x + width - plat::textWidth(hint, uiFont), kKeysY, hint, kWarmWhite, uiFont);
}
