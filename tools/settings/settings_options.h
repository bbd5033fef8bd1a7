// The command line of neroka-settings, read into what to show and what to
// change. Reading never touches a file, so a bad option changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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
  bool version = false;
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
  // Keys and pad buttons (--key-up=W, --pad-pause=Y, ...): options.txt's
  // key and the name it is stored under, in the order given.
  std::vector<std::pair<std::string, std::string>> bindings;
  std::string error;  // set when the command line is refused

  bool writesOptions() const;
  bool writesSettings() const { return defaults || !changes.empty(); }
  bool writes() const { return writesSettings() || writesOptions(); }
};

// The options.txt switches set with --KEY=on|off, one row each: the listing
// and the writer go through this table, and the game reads the same keys.
struct OnOffOption {
  const char* key;
  bool byDefault;      // a missing or unknown value
  const char* onText;  // what the listing says after "KEY: "
  const char* offText;
  bool namesFile;  // the listing names options.txt after it
  std::optional<bool> SettingsRequest::*request;
};

inline constexpr std::array<OnOffOption, 3> kOnOffOptions{{
    {"autopause", true, "on (a play pauses when its window is left)",
     "off (a play goes on when its window is left)", false, &SettingsRequest::autopause},
    {"attract", true, "on (a demo after 20 s on the title)", "off", true,
     &SettingsRequest::attract},
    {"ghost", false, "on (your best kept play runs beside each play)", "off", true,
     &SettingsRequest::ghost},
}};

SettingsRequest readSettingsOptions(const std::vector<std::string>& args);
GameConfig applyChanges(GameConfig config, const std::vector<SettingChange>& changes);
