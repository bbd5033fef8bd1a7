// The settings file as found on disk.
#include "tools/settings/settings_file.h"

#include <array>
#include <span>

#include "files/config_file.h"
#include "platform/platform.h"

SettingsFile readSettingsFile(const std::string& path) {
  // One byte more than the game reads, only to tell that the file is longer.
  std::array<uint8_t, kConfigFileSize + 1> buffer{};
  const int n = plat::readFile(path.c_str(), buffer);
  SettingsFile file;
  if (n < 0) return file;
  file.found = true;
  file.longer = n > kConfigFileSize;
  file.bytes.assign(buffer.begin(), buffer.begin() + (file.longer ? kConfigFileSize : n));
  return file;
}

GameConfig settingsOf(const SettingsFile& file) {
  return file.found ? parseConfig(file.bytes) : GameConfig{};
}
