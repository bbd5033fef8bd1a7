// The settings screen: its lines, the keys that move and change them, and
// the writes, each the one neroka-settings makes for the same change.
#include "app/settings_screen.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/comforts.h"
#include "app/name_field.h"
#include "app/replay_watch.h"
#include "app/ui_draw.h"
#include "files/config_file.h"
#include "files/game_config.h"
#include "files/key_bindings.h"
#include "files/options_file.h"
#include "files/ranking_file.h"
#include "game/assets.h"
#include "game/play_state.h"
#include "game/ui_texts.h"
#include "input/buttons.h"
#include "platform/common/fresh.h"
#include "platform/platform.h"
#include "scenes/front_scenes.h"
#include "scenes/scene_state.h"

namespace settings_screen {
namespace {

// Runs a modal screen over the title menu. step() samples the keyboard, the pad and the device
// bits once a frame, opens the screen or hands the samples to runScreen(), and tells the caller
// whether the play must wait. runScreen() is a small state machine: choosing moves the cursor and
// starts actions, while the other modes wait for a key, a pad button or a finished name and then
// return to choosing. Each change reaches the running game and its file within the same call, so
// closing has nothing left to save. draw() shows the same state.
enum class Mode : uint8_t { kChoosing, kAssigningKey, kAssigningPad, kNaming };

struct Screen {
  bool open = false;
  bool waitForRelease = false;  // closed: the title waits until the keys are up
  Row cursor = Row::kSpeedKey;
  Mode mode = Mode::kChoosing;
  bool oHeld = false;
  // The samples of the last frame that opened or ran the screen; a press is fresh only if it is
  // missing here.
  uint32_t lastButtons = 0;
  std::array<uint8_t, 256> lastKeys{};
  int lastPad = 0;
  uint32_t frames = 0;
};
Screen screen;

constexpr int kVolumeStep = 10;
// Keys the game keeps for itself: they are never a play's.
constexpr std::array<int, 4> kGameKeys{plat::kScanEscape, 0x32 /* M */, 0x26 /* L */, plat::kScanO};

constexpr int kFirstRowY = 72, kRowStep = 19, kLabelX = 92, kValueX = 352;

// The scene is tested before the phase, so the phase is read as a TitlePhase only while the title
// is the scene.
bool onTitleMenu() {
  return !watch.on && sceneState().SceneId == SceneCode::kTitle &&
         currentPhase<TitlePhase>() == TitlePhase::kMenu;
}

int rowIndex(Row r) { return int(r); }
// Relies on the order of Row: the eight key lines come first, then the four pad lines, then the
// other settings.
bool keyRow(Row r) { return r <= Row::kLeftKey; }
bool padRow(Row r) { return r >= Row::kSpeedPad && r <= Row::kPausePad; }
// Logical button 1 ... 4 of a key or pad line of a button, 0 for a direction.
int logicalOf(Row r) {
  if (r <= Row::kPauseKey) return rowIndex(r) + 1;
  if (padRow(r)) return rowIndex(r) - rowIndex(Row::kSpeedPad) + 1;
  return 0;
}
// Only meaningful for the four direction lines, where it gives 0 to 3 (kLeftKey: 7 - 4 = 3).
int directionOf(Row r) { return rowIndex(r) - rowIndex(Row::kUpKey); }

// Needs a key or pad line. Any other row would fall through to the direction table with an index
// past the directions: kName gives 12 - 4 = 8.
const char* optionOf(Row r) {
  if (padRow(r)) return keys::kButtonPadOption[size_t(logicalOf(r) - 1)];
  if (logicalOf(r) > 0) return keys::kButtonKeyOption[size_t(logicalOf(r) - 1)];
  return keys::kDirectionKeyOption[size_t(directionOf(r))];
}

int rawOf(int logical) { return gameConfig.buttonAssign[size_t(logical - 1)]; }

// What the line's key or pad button is now, as the game reads it.
int boundTo(Row r) {
  const keys::Bindings& b = gameOptions.bindings;
  if (padRow(r)) return keys::buttonPadOf(b, logicalOf(r), rawOf(logicalOf(r)));
  if (logicalOf(r) > 0) return keys::buttonKeyOf(b, logicalOf(r), rawOf(logicalOf(r)));
  return b.directionKey[size_t(directionOf(r))];
}

// Changes the bindings in memory only; assign() writes the matching option lines.
void bind(Row r, int code) {
  keys::Bindings& b = gameOptions.bindings;
  if (padRow(r)) {
    b.buttonPad[size_t(logicalOf(r) - 1)] = int16_t(code);
  } else if (logicalOf(r) > 0) {
    b.buttonKey[size_t(logicalOf(r) - 1)] = int16_t(code);
  } else {
    b.directionKey[size_t(directionOf(r))] = int16_t(code);
  }
}

// The word for options.txt, which stays the same in both languages; valueOf() picks the translated
// one for the picture.
const char* storedName(Row r, int code) {
  if (code == keys::kNone) return "none";
  const char* name = padRow(r) ? keys::padButtonName(code) : keys::keyName(code);
  return name != nullptr ? name : "none";
}

void write(std::span<const std::pair<std::string_view, std::string_view>> lines) {
  // A failed write is only reported: the change already made in memory stays in force.
  if (!writeOptionLines(optionsFilePath(), lines)) {
    plat::reportProblem("could not write the settings into options.txt");
  }
}

void writeOne(std::string_view key, std::string_view value) {
  const std::pair<std::string_view, std::string_view> line{key, value};
  write(std::span(&line, 1));
}

// The line takes the key or pad button; a line of the same device that had
// it takes this line's old one instead, so no two share one.
void assign(Row r, int code) {
  // Read before any rebinding, because the line that loses the code is given this one.
  const int old = boundTo(r);
  if (code == old) return;
  std::vector<std::pair<std::string_view, std::string_view>> lines;
  lines.emplace_back(optionOf(r), storedName(r, code));
  for (int i = 0; i < kRows; ++i) {
    const Row other = Row(i);
    // Keys and pad buttons are numbered separately, so only lines of the same device can clash.
    // The last test drops the name, volume and other lines, which padRow() alone would count with
    // the keys.
    if (other == r || padRow(other) != padRow(r) || !(keyRow(other) || padRow(other))) continue;
    // Several lines may be unbound at once, so clearing a line takes nothing from another.
    if (code == keys::kNone || boundTo(other) != code) continue;
    // If speed has key A and halo has key B, giving B to speed hands A to halo, and both lines go
    // out in one write.
    lines.emplace_back(optionOf(other), storedName(other, old));
    bind(other, old);
    break;
  }
  bind(r, code);
  write(lines);
}

void changeLanguage() {
  const Language next =
      currentLanguage() == Language::kJapanese ? Language::kEnglish : Language::kJapanese;
  setLanguage(next);
  writeOne("language", languageName(next));
}

void changeVolume(Row r, int step, bool wrap) {
  int& volume = r == Row::kMusic ? gameOptions.musicVolume : gameOptions.soundVolume;
  int next = volume + step;
  // With wrap, a step past the top starts again from silence: 90, 100, 0. Without it the clamp
  // below holds the value at either end.
  if (wrap && next > 100) next = 0;
  next = std::clamp(next, 0, 100);
  // At an end of the range nothing changed, so the file is left alone.
  if (next == volume) return;
  volume = next;
  applyVolume();
  writeOne(r == Row::kMusic ? "music_volume" : "sound_volume", std::to_string(next));
}

bool fullScreenNow() {
  plat::WindowGeometry g;
  return plat::windowGeometry(g) && g.fullScreen;
}

// As neroka-settings --windowed=on|off: the settings file with its windowed
// flag, and options.txt without the full screen the game last ended in.
void changeWindow() {
  // This is the new state, not the present one: a full screen game becomes windowed. If the
  // geometry can't be had, fullScreenNow() is false and the game goes to full screen.
  const bool windowed = fullScreenNow();
  std::array<uint8_t, kConfigFileSize> bytes{};
  const int n = plat::readFile(configFilePath(), bytes);
  // Starts from what the file holds, not from gameConfig, so only the windowed flag differs in
  // what is written back. A failed read starts from the defaults.
  GameConfig config = n >= 0 ? parseConfig(std::span(bytes).first(size_t(n))) : GameConfig{};
  config.windowed = windowed ? 1 : 0;
  const auto file = settingsFileBytes(config);
  // The fullscreen line is removed only once the settings file has been written.
  if (!plat::writeFileAtomic(configFilePath(), file) ||
      !removeOptionLines(optionsFilePath(), "fullscreen")) {
    plat::reportProblem("could not write the window setting");
  }
  gameConfig.windowed = config.windowed;
  gameOptions.window.fullScreen = -1;
  plat::setFullScreen(!windowed);
}

void commitName() {
  const char* typed = name_field::text();
  // An empty field keeps the old name and writes nothing.
  if (typed[0] == '\0') return;
  setPlayerName(typed);
  gameOptions.named = true;
  writeOne("name", playerName());
}

void close() {
  name_field::close();
  screen.open = false;
  // The key that closed the screen is still down; step() holds the title back until it is up, so
  // the title does not take it as its own press.
  screen.waitForRelease = true;
  screen.mode = Mode::kChoosing;
}

void act(Row r) {
  if (keyRow(r)) {
    screen.mode = Mode::kAssigningKey;
  } else if (padRow(r)) {
    screen.mode = Mode::kAssigningPad;
  } else {
    switch (r) {
      case Row::kName:
        // Lays the field over the name line's value: row 12 gives y = 72 + 19 * 12 - 3 = 297.
        name_field::open(playerName(), kValueX - 6,
                         kFirstRowY + kRowStep * rowIndex(Row::kName) - 3, 224);
        screen.mode = Mode::kNaming;
        break;
      case Row::kLanguage: changeLanguage(); break;
      case Row::kMusic:
      case Row::kSound: changeVolume(r, kVolumeStep, true); break;
      case Row::kWindow: changeWindow(); break;
      case Row::kBack: close(); break;
      default: break;
    }
  }
}

// Left and right. The two-way settings toggle whichever way is pressed, and a volume stops at its
// ends instead of wrapping as it does in act().
void adjust(Row r, int way) {
  switch (r) {
    case Row::kLanguage: changeLanguage(); break;
    case Row::kMusic:
    case Row::kSound: changeVolume(r, way * kVolumeStep, false); break;
    case Row::kWindow: changeWindow(); break;
    default: break;
  }
}

// The first key pressed this frame that a play may have, or -1.
int pressedKey(const std::array<uint8_t, 256>& keys) {
  for (int code = 1; code < int(keys.size()); ++code) {
    // The key that chose the line is still in lastKeys, so holding it does not assign it. With two
    // fresh keys the lower scan code wins.
    if (keys[size_t(code)] != 1 || screen.lastKeys[size_t(code)] == 1) continue;
    if (code == plat::kScanBackspace) return keys::kNone;
    if (std::find(kGameKeys.begin(), kGameKeys.end(), code) != kGameKeys.end()) continue;
    // A key without a name is passed over, since storedName() could only write it as none.
    if (keys::keyName(code) != nullptr) return code;
  }
  return -1;
}

int pressedPadButton(int pad) {
  // Keeps the bits that are set now and were not last frame; button n is kPadButton1 shifted left
  // by n - 1.
  const int fresh = pad & ~screen.lastPad;
  for (int button = 1; button <= kRawButtons; ++button) {
    if ((fresh & (plat::kPadButton1 << (button - 1))) != 0) return button;
  }
  return -1;
}

void runScreen(const std::array<uint8_t, 256>& keys, int pad, uint32_t buttons) {
  ++screen.frames;
  const uint32_t pressed = buttons & ~screen.lastButtons;
  switch (screen.mode) {
    case Mode::kNaming:
      if (name_field::step() == name_field::Step::kDone) {
        commitName();
        name_field::close();
        screen.mode = Mode::kChoosing;
      }
      break;
    case Mode::kAssigningKey:
      if (const int code = pressedKey(keys); code >= 0) {
        // Pressing the key the line already has ends the wait without a write.
        assign(screen.cursor, code);
        screen.mode = Mode::kChoosing;
      }
      break;
    case Mode::kAssigningPad: {
      int button = pressedPadButton(pad);
      // Backspace on the keyboard clears a pad line too, and wins over a pad button pressed in the
      // same frame.
      if (keys[plat::kScanBackspace] == 1 && screen.lastKeys[plat::kScanBackspace] != 1) {
        button = keys::kNone;
      }
      if (button >= 0) {
        assign(screen.cursor, button);
        screen.mode = Mode::kChoosing;
      }
      break;
    }
    case Mode::kChoosing: {
      int at = rowIndex(screen.cursor);
      if ((pressed & kBitUp) != 0 && at > 0) --at;
      if ((pressed & kBitDown) != 0 && at < kRows - 1) ++at;
      // Stored before the presses below are handled, so they act on the line the cursor has just
      // reached.
      screen.cursor = Row(at);
      if ((pressed & kBitLeft) != 0) adjust(screen.cursor, -1);
      if ((pressed & kBitRight) != 0) adjust(screen.cursor, 1);
      if ((pressed & kBitButton1) != 0) {
        act(screen.cursor);
      } else if ((pressed & (kBitButton1 << 1)) != 0) {
        close();
      }
      break;
    }
  }
}

// For a volume the result points into the caller's buffer, so it must be used before that buffer
// is reused or goes away.
const char* valueOf(Row r, char* buffer, size_t size) {
  if (keyRow(r) || padRow(r)) {
    const int code = boundTo(r);
    const char* name = padRow(r) ? keys::padButtonName(code) : keys::keyName(code);
    return name != nullptr ? name : uiText(UiText::kSetNone);
  }
  switch (r) {
    case Row::kName: return playerName();
    case Row::kLanguage: return currentLanguage() == Language::kJapanese ? "日本語" : "English";
    case Row::kMusic:
    case Row::kSound:
      std::snprintf(buffer, size, "%d",
                    r == Row::kMusic ? gameOptions.musicVolume : gameOptions.soundVolume);
      return buffer;
    case Row::kWindow:
      return uiText(fullScreenNow() ? UiText::kSetFullScreen : UiText::kSetWindowed);
    default: return "";
  }
}

// Indexed by Row, so the order must match the enum. A label left out would still compile, as
// std::array fills the rest with zero values.
constexpr std::array<UiText, kRows> kLabels{
    UiText::kSetSpeedKey, UiText::kSetHaloKey,  UiText::kSetButton3Key, UiText::kSetPauseKey,
    UiText::kSetUpKey,    UiText::kSetRightKey, UiText::kSetDownKey,    UiText::kSetLeftKey,
    UiText::kSetSpeedPad, UiText::kSetHaloPad,  UiText::kSetButton3Pad, UiText::kSetPausePad,
    UiText::kSetName,     UiText::kSetLanguage, UiText::kSetMusic,      UiText::kSetSound,
    UiText::kSetWindow,   UiText::kSetBack,
};

}  // namespace

bool step() {
  std::array<uint8_t, 256> keys{};
  plat::readKeys(keys);
  const int pad = plat::readPad1();
  const uint32_t buttons = readDeviceBits();
  const bool oDown = keys[plat::kScanO] == 1;
  const bool oPressed = oDown && !screen.oHeld;
  // Kept up while the screen is closed as well, so an O already held when the menu appears does
  // not open it.
  screen.oHeld = oDown;
  if (!screen.open) {
    if (screen.waitForRelease) {
      if (buttons != 0) return true;
      screen.waitForRelease = false;
    }
    if (!oPressed || !onTitleMenu()) return false;
    screen.open = true;
    screen.cursor = Row::kSpeedKey;
    screen.mode = Mode::kChoosing;
    // The opening frame runs nothing; it only records the samples below, so buttons already down
    // are not taken as presses.
    screen.frames = 0;
  } else {
    runScreen(keys, pad, buttons);
  }
  // Must follow runScreen(): stored earlier, the samples would equal the current ones and no press
  // would ever be fresh.
  screen.lastButtons = buttons;
  screen.lastKeys = keys;
  screen.lastPad = pad;
  return true;
}

bool isOpen() { return screen.open; }
Row cursor() { return screen.cursor; }
bool assigning() {
  return screen.open && (screen.mode == Mode::kAssigningKey || screen.mode == Mode::kAssigningPad);
}
bool typingName() { return screen.open && screen.mode == Mode::kNaming; }

void draw() {
  ui::fullClip();
  ui::drawNightSky();
  ui::drawGoldRule(56, 22, 584, 432);
  plat::setBlend(plat::kBlendNone, 255);
  ui::drawCentred(320, 34, uiText(UiText::kSettingsHeading), ui::kPaleGold, menuFont);
  // A line waiting for its key blinks slowly: shown for a second of each
  // one and a half.
  const bool blinkShown = screen.frames % 90 < 60;
  for (int i = 0; i < kRows; ++i) {
    const Row r = Row(i);
    const int y = kFirstRowY + kRowStep * i;
    const bool here = r == screen.cursor;
    if (here) {
      plat::setBlend(plat::kBlendAlpha, 170);
      // The bar runs from y - 2 to y + 17, which is 19 high, exactly one row step.
      plat::drawFilledBox(kLabelX - 16, y - 2, 568, y + kRowStep - 2, ui::kViolet);
      plat::setBlend(plat::kBlendNone, 255);
      plat::drawString(kLabelX - 12, y, "◆", ui::kPaleGold, smallFont);
    }
    const bool waiting = here && assigning();
    // Hides the label and the prompt but not the cursor bar, which is already drawn.
    if (waiting && !blinkShown) continue;
    plat::drawString(kLabelX, y, uiText(kLabels[size_t(i)]), here ? ui::kWhite : ui::kWarmWhite,
                     uiFont);
    if (waiting) {
      plat::drawString(
          kValueX, y,
          uiText(screen.mode == Mode::kAssigningKey ? UiText::kSetPressKey : UiText::kSetPressPad),
          ui::kRose, smallFont);
    } else if (!(here && typingName())) {
      char buffer[16];
      plat::drawString(kValueX, y, valueOf(r, buffer, sizeof buffer), ui::kPaleGold, uiFont);
    }
  }
  name_field::draw();
  // While the name is typed, the key line says how to finish it (the row
  // below the field is another setting's).
  if (typingName()) {
    name_field::drawHintCentred(320, 448);
  } else {
    ui::drawCentred(320, 448, uiText(UiText::kSettingsKeys), ui::kWarmWhite, uiFont);
  }
}

void reset() {
  name_field::reset();
  makeFresh(screen);
}

}  // namespace settings_screen
