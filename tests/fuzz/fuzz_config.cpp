// The settings file as it may come off a damaged disk: any length, any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "files/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const GameConfig c = parseConfig(bytes);
  const bool flagsOk = (c.colourDepth == 16 || c.colourDepth == 32) && c.waitVsync <= 1 &&
                       c.windowed <= 1 && c.pageFlip <= 1 && c.divideImages <= 1;
  if (!flagsOk) std::abort();
  // Whatever was read must survive being written and read back.
  const auto again = serializeConfig(c);
  const GameConfig d = parseConfig(again);
  if (d.colourDepth != c.colourDepth || d.waitVsync != c.waitVsync || d.windowed != c.windowed ||
      d.pageFlip != c.pageFlip || d.divideImages != c.divideImages ||
      d.buttonAssign != c.buttonAssign) {
    std::abort();
  }
  return 0;
}
