// The settings read from the settings file at start-up.
#pragma once

#include <array>
#include <cstdint>

struct GameConfig {
  int32_t colourDepth = 32;
  uint8_t waitVsync = 0;
  uint8_t windowed = 1;
  // Read and kept as the file has it; presenting is the same either way (the
  // window's renderer presents by its own means).
  uint8_t pageFlip = 1;
  uint8_t divideImages = 0;
  // The raw button (1 ... 8) behind each logical button; any other value
  // leaves that logical button up.
  std::array<uint8_t, 4> buttonAssign{1, 2, 3, 4};
};

extern GameConfig gameConfig;
