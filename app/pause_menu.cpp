// The pause menu: its cursor and the entry chosen, from the devices' keys.
#include "app/pause_menu.h"

#include "app/replay_watch.h"
#include "game/play_state.h"
#include "platform/common/fresh.h"
#include "scenes/scene_state.h"

namespace {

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
  const uint32_t pressed = input.buttons & ~menu.lastButtons;
  menu.lastButtons = input.buttons;
  if ((pressed & kBitUp) != 0 && menu.cursor > 0) --menu.cursor;
  if ((pressed & kBitDown) != 0 && menu.cursor < kPauseEntries - 1) ++menu.cursor;
  if ((pressed & kBitButton1) == 0) return PauseChoice::kNone;
  switch (menu.cursor) {
    case 0: return PauseChoice::kResume;
    case 1: return PauseChoice::kRestart;
    default: return PauseChoice::kToTitle;
  }
}

bool pauseMenuShown() { return playPaused(); }
int pauseMenuCursor() { return menu.open ? menu.cursor : 0; }
void resetPauseMenu() { makeFresh(menu); }
