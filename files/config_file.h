// The settings file: 36 bytes, nine little-endian 32-bit integers. The game
// only reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "files/game_config.h"

inline constexpr int kConfigFileSize = 36;

// Folder of the settings and ranking files; "sysdata" unless a tool says
// otherwise. A name longer than kMaxSysdataFolder bytes is refused (false)
// and the paths stay as they were.
inline constexpr size_t kMaxSysdataFolder = 1024;
bool setSysdataFolder(const char* folder);
const char* sysdataFolder();
const char* configFilePath();
const char* scoreFilePath();

// Fills a GameConfig from the file's bytes; fields the bytes do not reach
// keep their defaults.
GameConfig parseConfig(std::span<const uint8_t> bytes);
std::array<uint8_t, kConfigFileSize> serializeConfig(const GameConfig& config);
// The file as neroka-settings and the game's settings screen write it: an
// unassigned logical button stored as -1.
std::array<uint8_t, kConfigFileSize> settingsFileBytes(GameConfig config);
void readConfigFile();
