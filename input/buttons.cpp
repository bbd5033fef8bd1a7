// Sampling keyboard and pad into the button counters.
#include "input/buttons.h"

#include "files/game_config.h"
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

constexpr uint8_t kPauseBit = uint8_t(kBitButton1 << 3);  // logical button 4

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

void feedPlayInput(uint8_t bits) {
  inputState().fed = true;
  inputState().fedBits = bits;
}

void stopFeedingPlayInput() { inputState().fed = false; }

void pressPauseForPlayer() { inputState().pausePressWanted = true; }

void primePlayInput(uint8_t bits) {
  for (size_t i = 0; i < 4; ++i)
    inputState().rawCounters[i] = (bits & kSources[i].bit) != 0 ? kButtonPressed : 0;
  for (int k = 0; k < kLogicalButtons; ++k) {
    inputState().logicalCounters[k] = (bits & (kBitButton1 << k)) != 0 ? kButtonPressed : 0;
  }
  inputState().playBits = bits;
}

uint32_t readDeviceBits(uint8_t* escape) {
  const int pad = plat::readPad1();
  std::array<uint8_t, 256> keys{};
  plat::readKeys(keys);
  if (escape != nullptr) *escape = keys[plat::kScanEscape] == 1 ? 1 : 0;
  uint32_t bits = 0;
  for (const ButtonSource& s : kSources) {
    if (keys[s.scanCode] == 1 || (pad & s.padBit) != 0) bits |= s.bit;
  }
  return bits;
}

void sampleInput() {
  uint8_t escape = 0;
  const uint32_t bits = readDeviceBits(&escape);
  inputState().currentBits = bits;

  uint8_t logical = uint8_t(bits & kDirectionBits);
  for (int k = 0; k < kLogicalButtons; ++k) {
    const int assigned = gameConfig.buttonAssign[k];
    const bool down =
        assigned >= 1 && assigned <= kRawButtons && (bits & (kBitButton1 << (assigned - 1))) != 0;
    if (down) logical |= uint8_t(kBitButton1 << k);
  }
  InputState& in = inputState();
  if (in.fed) logical = in.fedBits;
  if (in.pausePressWanted && !in.fed) {
    if ((in.playBits & kPauseBit) != 0) {
      logical = uint8_t(logical & ~kPauseBit);  // up for a frame, as a finger would be
    } else {
      logical = uint8_t(logical | kPauseBit);
      in.pausePressWanted = false;
    }
  }
  in.playBits = logical;

  for (size_t i = 0; i < kSources.size(); ++i) {
    const uint32_t bit = kSources[i].bit;
    count(inputState().rawCounters[i],
          ((bit & kDirectionBits) != 0 ? logical & bit : bits & bit) != 0);
  }
  for (int k = 0; k < kLogicalButtons; ++k) {
    count(inputState().logicalCounters[k], (logical & (kBitButton1 << k)) != 0);
  }

  inputState().pressUp = inputState().rawCounters[0];
  inputState().pressRight = inputState().rawCounters[1];
  inputState().pressDown = inputState().rawCounters[2];
  inputState().pressLeft = inputState().rawCounters[3];
  for (int k = 0; k < kRawButtons; ++k) inputState().pressRaw[k] = inputState().rawCounters[4 + k];
  for (int k = 0; k < kLogicalButtons; ++k)
    inputState().pressLogical[k] = inputState().logicalCounters[k];
  inputState().escapeDown = escape;
}

void resetInput() { inputState() = InputState{}; }
