// Language, volume, mute and the remembered window.
#include "app/comforts.h"

#include <array>
#include <cstdint>

#include "app/frame_loop.h"
#include "app/name_field.h"
#include "app/settings_screen.h"
#include "files/game_config.h"
#include "files/options_file.h"
#include "game/sound_cues.h"
#include "game/ui_texts.h"
#include "platform/platform.h"
#include "scenes/front_scenes.h"
#include "scenes/scene_state.h"

namespace {

// Applies the kept window, volume and mute settings at start, changes mute and language by key
// while the program runs, and hands them back to the options file at the end. gameOptions carries
// the values between those moments. The held flags turn key states into single presses, and the
// changed flags tell saveComforts what this run altered.
constexpr int kScanL = 0x26, kScanM = 0x32;

bool mHeld = false, lHeld = false;
bool languageChanged = false, muteChanged = false;

// True on the frame a key goes down.
bool pressedNow(const std::array<uint8_t, 256>& keys, int scan, bool& held) {
  const bool down = keys[size_t(scan)] == 1;
  const bool pressed = down && !held;
  // Updated on every call, so a key has to be asked about each frame: down, down, up, down gives
  // true, false, false, true.
  held = down;
  return pressed;
}

}  // namespace

void applyRememberedWindow() {
  plat::DisplaySettings display;
  const WindowPlace& w = gameOptions.window;
  // The two fields have opposite senses: a stored fullScreen of 0 sets windowed to 1. A negative
  // value means no stored choice and leaves windowed as it was.
  if (w.fullScreen >= 0) gameConfig.windowed = w.fullScreen == 0 ? 1 : 0;
  if (windowedThisRun >= 0) gameConfig.windowed = windowedThisRun;
  display.colourDepth = gameConfig.colourDepth;
  display.windowed = gameConfig.windowed != 0;
  display.waitVsync = gameConfig.waitVsync != 0;
  display.divideImages = gameConfig.divideImages != 0;
  display.placed = w.known;
  display.x = w.x;
  display.y = w.y;
  display.width = w.width;
  display.height = w.height;
  plat::setDisplaySettings(display);
}

void applyVolume() {
  const GameOptions& o = gameOptions;
  // Muting sends zeros but leaves both volumes in gameOptions untouched, so unmuting brings back
  // the same levels.
  plat::setVolume(o.muted ? 0 : o.musicVolume, o.muted ? 0 : o.soundVolume);
}

void handleComfortKeys() {
  std::array<uint8_t, 256> keys{};
  plat::readKeys(keys);
  // While a name is typed every key is the name's.
  if (name_field::isOpen()) {
    // The held flags follow the keys here too, so an M still down when the field closes does not
    // count as a fresh press.
    mHeld = keys[size_t(kScanM)] == 1;
    lHeld = keys[size_t(kScanL)] == 1;
    return;
  }
  if (pressedNow(keys, kScanM, mHeld)) {
    gameOptions.muted = !gameOptions.muted;
    muteChanged = true;
    applyVolume();
  }
  const bool onMenu = sceneState().SceneId == SceneCode::kTitle &&
                      currentPhase<TitlePhase>() == TitlePhase::kMenu && !settings_screen::isOpen();
  // pressedNow stands first because && stops at a false left side: the other way round, lHeld
  // would go stale off the menu, and an L already down when the menu appears would switch the
  // language.
  if (pressedNow(keys, kScanL, lHeld) && onMenu) {
    setLanguage(currentLanguage() == Language::kJapanese ? Language::kEnglish
                                                         : Language::kJapanese);
    languageChanged = true;
    // Kept at once: the title is no play, and a crash should not forget it.
    saveGameOwnedOptions(true, false, false);
  }
}

void saveComforts() {
  plat::WindowGeometry g;
  const bool window = plat::windowGeometry(g);
  if (window) {
    WindowPlace& w = gameOptions.window;
    w.known = true;
    w.x = g.x;
    w.y = g.y;
    w.width = g.width;
    w.height = g.height;
    w.fullScreen = g.fullScreen ? 1 : 0;
    // A full screen asked for on the command line is this run's only.
    if (windowedThisRun >= 0) w.fullScreen = -1;
  }
  if (!saveGameOwnedOptions(languageChanged, muteChanged, window)) {
    plat::reportProblem("could not keep the window's place and the sound settings in options.txt");
  }
}

void resetComforts() {
  mHeld = lHeld = false;
  languageChanged = muteChanged = false;
}
