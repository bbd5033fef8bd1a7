// Sampling keyboard and pad into the button counters.
#include "input/buttons.h"

#include <algorithm>

#include "files/game_config.h"
#include "files/key_bindings.h"
#include "files/options_file.h"
#include "platform/platform.h"

namespace {

struct ButtonSource {
  uint32_t bit;
  int scanCode;
  int padBit;
};

// The pad's own direction bits run down, left, right, up; the game's order
// is up, right, down, left.
constexpr std::array<ButtonSource, kButtonSources> kSources{{
    {kBitUp, plat::kScanUp, plat::kPadUp},
    {kBitRight, plat::kScanRight, plat::kPadRight},
    {kBitDown, plat::kScanDown, plat::kPadDown},
    {kBitLeft, plat::kScanLeft, plat::kPadLeft},
    {kBitButton1 << 0, plat::kScanZ, plat::kPadButton1 << 0},
    {kBitButton1 << 1, plat::kScanX, plat::kPadButton1 << 1},
    {kBitButton1 << 2, plat::kScanC, plat::kPadButton1 << 2},
    {kBitButton1 << 3, plat::kScanV, plat::kPadButton1 << 3},
    {kBitButton1 << 4, plat::kScanA, plat::kPadButton1 << 4},
    {kBitButton1 << 5, plat::kScanS, plat::kPadButton1 << 5},
    {kBitButton1 << 6, plat::kScanD, plat::kPadButton1 << 6},
    {kBitButton1 << 7, plat::kScanF, plat::kPadButton1 << 7},
}};

void count(uint8_t& counter, bool down) {
  if (!down) {
    counter = 0;
  } else if (counter < kButtonHeld) {
    ++counter;
  }
}

}  // namespace

uint32_t rawButtonBits() { return inputState().currentBits; }

uint8_t playInputBits() { return inputState().playBits; }

void primePlayInput(uint8_t bits) {
  for (size_t i = 0; i < 4; ++i)
    inputState().rawCounters[i] = (bits & kSources[i].bit) != 0 ? kButtonPressed : 0;
  for (int k = 0; k < kLogicalButtons; ++k) {
    inputState().logicalCounters[k] = (bits & (kBitButton1 << k)) != 0 ? kButtonPressed : 0;
  }
  inputState().playBits = bits;
}

namespace {

// In menus Return, Space and keypad Enter choose as raw button 1 does.
constexpr std::array<int, 3> kChooseKeys{plat::kScanReturn, plat::kScanSpace,
                                         plat::kScanKeypadEnter};

bool keyDown(const std::array<uint8_t, 256>& keys, int code) {
  return code > 0 && code < int(keys.size()) && keys[size_t(code)] == 1;
}

// The keyboard and pad read once: the raw buttons (the fixed keys, the
// movement keys beside the arrows, the choose keys) and the play's byte
// through the player's keys and pad buttons (files/key_bindings.h).
FrameInput readDevices(uint8_t* escape) {
  const int pad = plat::readPad1();
  std::array<uint8_t, 256> keys{};
  plat::readKeys(keys);
  if (escape != nullptr) *escape = keys[plat::kScanEscape] == 1 ? 1 : 0;
  const keys::Bindings& bindings = gameOptions.bindings;
  std::array<int, kLogicalButtons> logicalKey{}, logicalPad{};
  for (int k = 0; k < kLogicalButtons; ++k) {
    logicalKey[size_t(k)] = keys::buttonKeyOf(bindings, k + 1, gameConfig.buttonAssign[size_t(k)]);
    logicalPad[size_t(k)] = keys::buttonPadOf(bindings, k + 1, gameConfig.buttonAssign[size_t(k)]);
  }
  FrameInput in;
  for (const ButtonSource& s : kSources) {
    if (keys[size_t(s.scanCode)] == 1 || (pad & s.padBit) != 0) in.buttons |= s.bit;
  }
  // A movement key moves like its arrow, unless a logical button took it.
  for (int i = 0; i < keys::kDirections; ++i) {
    const int code = bindings.directionKey[size_t(i)];
    const bool taken = std::find(logicalKey.begin(), logicalKey.end(), code) != logicalKey.end();
    if (!taken && keyDown(keys, code)) in.buttons |= kSources[size_t(i)].bit;
  }
  for (const int code : kChooseKeys) {
    if (keyDown(keys, code)) in.buttons |= kBitButton1;
  }
  in.play = uint8_t(in.buttons & kDirectionBits);
  for (int k = 0; k < kLogicalButtons; ++k) {
    const int button = logicalPad[size_t(k)];
    const bool padDown =
        button >= 1 && button <= kRawButtons && (pad & (plat::kPadButton1 << (button - 1))) != 0;
    if (keyDown(keys, logicalKey[size_t(k)]) || padDown) in.play |= uint8_t(kBitButton1 << k);
  }
  return in;
}

}  // namespace

uint32_t readDeviceBits(uint8_t* escape) { return readDevices(escape).buttons; }

uint8_t playBitsFor(uint32_t rawButtons) {
  uint8_t logical = uint8_t(rawButtons & kDirectionBits);
  for (int k = 0; k < kLogicalButtons; ++k) {
    const int assigned = gameConfig.buttonAssign[k];
    const bool down = assigned >= 1 && assigned <= kRawButtons &&
                      (rawButtons & (kBitButton1 << (assigned - 1))) != 0;
    if (down) logical |= uint8_t(kBitButton1 << k);
  }
  return logical;
}

FrameInput deviceFrameInput(uint8_t* escape) { return readDevices(escape); }

void sampleInput(const FrameInput& input) {
  InputState& in = inputState();
  const uint32_t bits = input.buttons;
  const uint8_t logical = input.play;
  in.currentBits = bits;
  in.playBits = logical;

  // The directions count the play's input; the raw buttons the devices'.
  for (size_t i = 0; i < kSources.size(); ++i) {
    const uint32_t bit = kSources[i].bit;
    count(in.rawCounters[i], ((bit & kDirectionBits) != 0 ? logical & bit : bits & bit) != 0);
  }
  for (int k = 0; k < kLogicalButtons; ++k) {
    count(in.logicalCounters[k], (logical & (kBitButton1 << k)) != 0);
  }

  in.pressUp = in.rawCounters[0];
  in.pressRight = in.rawCounters[1];
  in.pressDown = in.rawCounters[2];
  in.pressLeft = in.rawCounters[3];
  for (int k = 0; k < kRawButtons; ++k) in.pressRaw[k] = in.rawCounters[4 + k];
  for (int k = 0; k < kLogicalButtons; ++k) in.pressLogical[k] = in.logicalCounters[k];
}

void resetInput() { inputState() = InputState{}; }
