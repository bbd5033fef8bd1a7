// Sampling keyboard and pad into the button counters.
#include "input/buttons.h"

#include "files/game_config.h"
#include "platform/platform.h"

uint8_t escapeDown;
int32_t pressUp, pressRight, pressDown, pressLeft;
std::array<int32_t, kRawButtons> pressRaw;
std::array<int32_t, kLogicalButtons> pressLogical;

namespace {

struct ButtonSource {
  uint32_t bit;
  int scanCode;
  int padBit;
};

// The pad's own direction bits run down, left, right, up; the game's order
// is up, right, down, left.
constexpr std::array<ButtonSource, 12> kSources{{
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

constexpr uint32_t kDirectionBits = kBitUp | kBitRight | kBitDown | kBitLeft;

// Twelve raw counters (in kSources order) and four logical ones.
std::array<uint8_t, 12> rawCounters;
std::array<uint8_t, kLogicalButtons> logicalCounters;
uint32_t currentBits = 0;
uint8_t playBits = 0;
bool fed = false;
uint8_t fedBits = 0;
bool pausePressWanted = false;
constexpr uint8_t kPauseBit = uint8_t(kBitButton1 << 3);  // logical button 4

void count(uint8_t& counter, bool down) {
  if (!down) {
    counter = 0;
  } else if (counter < kButtonHeld) {
    ++counter;
  }
}

}  // namespace

uint32_t rawButtonBits() { return currentBits; }

uint8_t playInputBits() { return playBits; }

void feedPlayInput(uint8_t bits) {
  fed = true;
  fedBits = bits;
}

void stopFeedingPlayInput() { fed = false; }

void pressPauseForPlayer() { pausePressWanted = true; }

void primePlayInput(uint8_t bits) {
  for (size_t i = 0; i < 4; ++i)
    rawCounters[i] = (bits & kSources[i].bit) != 0 ? kButtonPressed : 0;
  for (int k = 0; k < kLogicalButtons; ++k) {
    logicalCounters[k] = (bits & (kBitButton1 << k)) != 0 ? kButtonPressed : 0;
  }
  playBits = bits;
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

int sampleInput() {
  uint8_t escape = 0;
  const uint32_t bits = readDeviceBits(&escape);
  currentBits = bits;

  uint8_t logical = uint8_t(bits & kDirectionBits);
  for (int k = 0; k < kLogicalButtons; ++k) {
    const int assigned = gameConfig.buttonAssign[k];
    const bool down =
        assigned >= 1 && assigned <= kRawButtons && (bits & (kBitButton1 << (assigned - 1))) != 0;
    if (down) logical |= uint8_t(kBitButton1 << k);
  }
  if (fed) logical = fedBits;
  if (pausePressWanted && !fed) {
    if ((playBits & kPauseBit) != 0) {
      logical = uint8_t(logical & ~kPauseBit);  // up for a frame, as a finger would be
    } else {
      logical = uint8_t(logical | kPauseBit);
      pausePressWanted = false;
    }
  }
  playBits = logical;

  for (size_t i = 0; i < kSources.size(); ++i) {
    const uint32_t bit = kSources[i].bit;
    count(rawCounters[i], ((bit & kDirectionBits) != 0 ? logical & bit : bits & bit) != 0);
  }
  for (int k = 0; k < kLogicalButtons; ++k) {
    count(logicalCounters[k], (logical & (kBitButton1 << k)) != 0);
  }

  pressUp = rawCounters[0];
  pressRight = rawCounters[1];
  pressDown = rawCounters[2];
  pressLeft = rawCounters[3];
  for (int k = 0; k < kRawButtons; ++k) pressRaw[k] = rawCounters[4 + k];
  for (int k = 0; k < kLogicalButtons; ++k) pressLogical[k] = logicalCounters[k];
  escapeDown = escape;
  return 0;
}

void resetInput() {
  rawCounters.fill(0);
  logicalCounters.fill(0);
  currentBits = 0;
  playBits = 0;
  fed = false;
  fedBits = 0;
  pausePressWanted = false;
  pressUp = pressRight = pressDown = pressLeft = 0;
  pressRaw.fill(0);
  pressLogical.fill(0);
  escapeDown = 0;
}
