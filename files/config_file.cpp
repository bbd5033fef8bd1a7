// Reading and writing the settings file.
#include "files/config_file.h"

#include <cstdio>
#include <cstring>

#include "files/le_bytes.h"
#include "platform/platform.h"

GameConfig gameConfig;

namespace {

// Fixed buffers, as the frame loop never allocates; a folder name that does
// not fit is refused whole rather than cut short.
constexpr size_t kPathBytes = kMaxSysdataFolder + sizeof "/config.hsd";
char sysdataPath[kMaxSysdataFolder + 1] = "sysdata";
char configPath[kPathBytes] = "sysdata/config.hsd";
char scorePath[kPathBytes] = "sysdata/score.hsd";

}  // namespace

bool setSysdataFolder(const char* folder) {
  if (std::strlen(folder) > kMaxSysdataFolder) return false;
  // Whole, so that the same folder always leaves the same bytes.
  std::memset(sysdataPath, 0, sizeof sysdataPath);
  std::memset(configPath, 0, sizeof configPath);
  std::memset(scorePath, 0, sizeof scorePath);
  std::snprintf(sysdataPath, sizeof sysdataPath, "%s", folder);
  std::snprintf(configPath, sizeof configPath, "%s/config.hsd", folder);
  std::snprintf(scorePath, sizeof scorePath, "%s/score.hsd", folder);
  return true;
}

const char* sysdataFolder() { return sysdataPath; }
const char* configFilePath() { return configPath; }
const char* scoreFilePath() { return scorePath; }

GameConfig parseConfig(std::span<const uint8_t> bytes) {
  GameConfig c;
  const auto field = [&](int i, int32_t& out) {
    if (bytes.size() < size_t(4 * (i + 1))) return false;
    out = readLe32(bytes.subspan(size_t(4 * i), 4));
    return true;
  };
  int32_t v = 0;
  if (field(0, v)) c.colourDepth = v == 1 ? 32 : 16;
  if (field(1, v)) c.waitVsync = v == 1;
  if (field(2, v)) c.windowed = v == 1;
  if (field(3, v)) c.pageFlip = v == 1;
  if (field(4, v)) c.divideImages = v == 1;
  for (int k = 0; k < 4; ++k) {
    // Stored as the raw button minus one; only the low byte of the sum is
    // kept, so anything outside 0 ... 7 leaves the button unassigned.
    if (field(5 + k, v)) c.buttonAssign[k] = uint8_t(uint32_t(v) + 1U);
  }
  return c;
}

std::array<uint8_t, kConfigFileSize> serializeConfig(const GameConfig& c) {
  std::array<uint8_t, kConfigFileSize> out{};
  const auto put = [&](int i, int32_t v) {
    writeLe32(std::span(out).subspan(size_t(4 * i), 4), v);
  };
  put(0, c.colourDepth == 32 ? 1 : 0);
  put(1, c.waitVsync);
  put(2, c.windowed);
  put(3, c.pageFlip);
  put(4, c.divideImages);
  for (int k = 0; k < 4; ++k) put(5 + k, int32_t(c.buttonAssign[k]) - 1);
  return out;
}

std::array<uint8_t, kConfigFileSize> settingsFileBytes(GameConfig config) {
  // The writer stores whatever button number it is given; an unassigned
  // button goes to the file as -1, the way the tool shows it.
  for (uint8_t& raw : config.buttonAssign) {
    if (raw < 1 || raw > 8) raw = 0;
  }
  return serializeConfig(config);
}

void readConfigFile() {
  std::array<uint8_t, kConfigFileSize> bytes{};
  const int n = plat::readFile(configPath, bytes);
  gameConfig = n < 0 ? GameConfig{} : parseConfig(std::span(bytes).first(size_t(n)));
}
