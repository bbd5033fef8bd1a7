// The command line of neroka-settings, read into what to show and what to
// change. Reading never touches a file, so a bad option changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/game_config.h"

struct SettingChange {
  enum class Kind { Colour, Flag, Button };
  Kind kind;
  uint8_t GameConfig::*flag;  // for Flag
  int button;                 // 0 ... 3, for Button
  int32_t value;
};

struct SettingsRequest {
  bool help = false;
  bool defaults = false;  // start from the defaults, not from the file
  std::string file;       // empty: the game's own path
  std::string sysdata;    // empty: the game's own folder
  std::vector<SettingChange> changes;
  std::optional<std::string> board;  // the board's address; "" turns it off
  std::optional<bool> attract;       // the idle title's demo on or off
  std::optional<bool> ghost;         // the ghost of the player's best on or off
  // Kept in options.txt too: "ja" or "en", and percentages 0 ... 100.
  std::optional<std::string> language;
  std::optional<int> musicVolume, soundVolume;
  std::optional<bool> autopause;  // a play pauses when its window is left
  std::string error;              // set when the command line is refused

  bool writesOptions() const {
    return board.has_value() || attract.has_value() || ghost.has_value() || language.has_value() ||
           musicVolume.has_value() || soundVolume.has_value() || autopause.has_value();
  }
  bool writesSettings() const { return defaults || !changes.empty(); }
  bool writes() const { return writesSettings() || writesOptions(); }
};

SettingsRequest readSettingsOptions(const std::vector<std::string>& args);
GameConfig applyChanges(GameConfig config, const std::vector<SettingChange>& changes);
