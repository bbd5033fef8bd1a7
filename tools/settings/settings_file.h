// The settings file as found on disk: its bytes, or that it is not there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/game_config.h"

struct SettingsFile {
  bool found = false;
  std::vector<uint8_t> bytes;  // at most kConfigFileSize: all the game reads
  bool longer = false;         // more bytes follow, which the game ignores
};

SettingsFile readSettingsFile(const std::string& path);
// What the game makes of it, through its own reader.
GameConfig settingsOf(const SettingsFile& file);
