// Reading neroka-settings' command line.
#include "tools/settings/settings_options.h"
#include "files/options_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "files/key_bindings.h"
#include "platform/platform.h"
#include "tools/settings/button_names.h"

namespace {

using Kind = SettingChange::Kind;

// One row per command-line spelling. flag is a member pointer, used just by Flag rows, so
// applyChanges can set the field without knowing its name; button is the index into buttonAssign,
// used just by Button rows.
struct SettingOption {
  const char* name;
  Kind kind;
  uint8_t GameConfig::*flag;
  int button;
};

// Two spellings of one setting are two rows with the same target, as speed and button1 are for
// button 0. The array size must match the rows: a spare row would have a null name, which
// findOption cannot compare.
constexpr std::array<SettingOption, 12> kSettingOptions{{
    {"colour", Kind::Colour, nullptr, 0},
    {"color", Kind::Colour, nullptr, 0},
    {"vsync", Kind::Flag, &GameConfig::waitVsync, 0},
    {"windowed", Kind::Flag, &GameConfig::windowed, 0},
    {"split-images", Kind::Flag, &GameConfig::divideImages, 0},
    {"speed", Kind::Button, nullptr, 0},
    {"button1", Kind::Button, nullptr, 0},
    {"halo", Kind::Button, nullptr, 1},
    {"button2", Kind::Button, nullptr, 1},
    {"button3", Kind::Button, nullptr, 2},
    {"pause", Kind::Button, nullptr, 3},
    {"button4", Kind::Button, nullptr, 3},
}};

const SettingOption* findOption(std::string_view name) {
  for (const SettingOption& o : kSettingOptions) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

// Matches are exact, so "ON" or "1" is no flag value. The result is optional because 0 is a real
// value: it is what "off" gives.
std::optional<int32_t> parseValue(Kind kind, std::string_view value) {
  switch (kind) {
    case Kind::Colour:
      if (value == "32") return 32;
      if (value == "16") return 16;
      return std::nullopt;
    case Kind::Flag:
      if (value == "on") return 1;
      if (value == "off") return 0;
      return std::nullopt;
    case Kind::Button:
      if (const auto raw = parseRawButton(value)) return *raw;
      return std::nullopt;
  }
  return std::nullopt;
}

const char* expectedValues(Kind kind) {
  switch (kind) {
    case Kind::Colour: return "32 or 16";
    case Kind::Flag: return "on or off";
    case Kind::Button:
      return "a key (Z X C V A S D F), a pad button (pad:A pad:B pad:X pad:Y LB RB Back Start) or "
             "none";
  }
  return "";
}

std::string refuse(std::string message) { return message + " (see neroka-settings --help)"; }

// --key-up=KEY ... --key-pause=KEY and --pad-speed=BUTTON ...: the option's
// options.txt key and whether it names a pad button; nullptr when the option
// is none of them.
const char* bindingKey(std::string_view option, bool& pad) {
  // Both name lists run in the order of the option arrays in keys, since the index found here
  // picks the options.txt key there.
  constexpr std::array<const char*, keys::kDirections> kDirectionNames{"up", "right", "down",
                                                                       "left"};
  constexpr std::array<const char*, keys::kButtons> kButtonNames{"speed", "halo", "button3",
                                                                 "pause"};
  // Both prefixes are four characters long, so one substr(4) serves either: "pad-halo" leaves
  // "halo", index 1, and gives kButtonPadOption[1].
  pad = option.substr(0, 4) == "pad-";
  if (option.substr(0, 4) != "key-" && !pad) return nullptr;
  const std::string_view what = option.substr(4);
  for (int i = 0; i < keys::kButtons; ++i) {
    if (what == kButtonNames[size_t(i)]) {
      return pad ? keys::kButtonPadOption[size_t(i)] : keys::kButtonKeyOption[size_t(i)];
    }
  }
  // Directions have keys but no pad buttons, so "pad-up" falls through to nullptr and ends as an
  // unknown option.
  for (int i = 0; i < keys::kDirections && !pad; ++i) {
    if (what == kDirectionNames[size_t(i)]) return keys::kDirectionKeyOption[size_t(i)];
  }
  return nullptr;
}

// kNotThis sends the caller on to the table of settings-file options; kRefused ends the reading.
enum class Taken : uint8_t { kNotThis, kTaken, kRefused };

// The options that go to options.txt: the board, the on-offs, the language,
// the volumes, the keys and pad buttons. kRefused with r.error set.
Taken takeOptionsLine(std::string_view name, bool hasValue, std::string_view value,
                      SettingsRequest& r) {
  if (name == "board") {
    // "--board=" passes with an empty value, which later removes the line from options.txt, while
    // a bare "--board" is refused.
    if (!hasValue || (!value.empty() && !validBoardUrl(std::string(value).c_str()))) {
      r.error = refuse(
          "--board needs https://HOST[:PORT][/PATH] (or http:// for a board on this machine "
          "or a LAN), or nothing to turn it off");
      return Taken::kRefused;
    }
    r.board = std::string(value);
    return Taken::kTaken;
  }
  const auto onOff = std::find_if(kOnOffOptions.begin(), kOnOffOptions.end(),
                                  [&](const OnOffOption& o) { return name == o.key; });
  if (onOff != kOnOffOptions.end()) {
    // A missing value arrives as an empty view and fails both comparisons, so hasValue needs no
    // test here.
    if (value != "on" && value != "off") {
      r.error = refuse("--" + std::string(name) + " needs on or off");
      return Taken::kRefused;
    }
    r.*(onOff->request) = value == "on";
    return Taken::kTaken;
  }
  if (name == "language") {
    // Parsed just to check the value; the text as given is what goes into the request.
    Language language;
    if (!hasValue || !parseLanguage(value, language)) {
      r.error = refuse("--language needs ja or en");
      return Taken::kRefused;
    }
    r.language = std::string(value);
    return Taken::kTaken;
  }
  if (name == "music-volume" || name == "sound-volume") {
    int percent = 0;
    if (!hasValue || !parsePercent(value, percent)) {
      r.error = refuse("--" + std::string(name) + " needs a whole number from 0 to 100");
      return Taken::kRefused;
    }
    (name == "music-volume" ? r.musicVolume : r.soundVolume) = percent;
    return Taken::kTaken;
  }
  bool pad = false;
  if (const char* key = bindingKey(name, pad)) {
    // Escape is refused as a key binding, while "none" is accepted for keys and pad buttons alike.
    const int code = pad ? keys::padButtonCode(value) : keys::keyCode(value);
    if (!hasValue || code == keys::kUnknownName || (!pad && code == plat::kScanEscape)) {
      r.error = refuse("--" + std::string(name) + " needs " +
                       (pad ? "a pad button (A B X Y LB RB Back Start)"
                            : "a key by its name (Z, Space, Return, Up, KP8, ...)") +
                       " or none");
      return Taken::kRefused;
    }
    // The name is looked up again from the code, so options.txt gets the table's own spelling and
    // not the typed one.
    const char* stored = code == keys::kNone ? "none"
                         : pad               ? keys::padButtonName(code)
                                             : keys::keyName(code);
    r.bindings.emplace_back(key, stored);
    return Taken::kTaken;
  }
  return Taken::kNotThis;
}

}  // namespace

// Reads left to right and returns at the first bad argument with r partly filled, so callers must
// test error before using anything else. --help doesn't stop the reading: a bad option after it is
// still an error. main takes out --name= and --new-key beforehand, as they would be unknown here.
SettingsRequest readSettingsOptions(const std::vector<std::string>& args) {
  SettingsRequest r;
  for (const std::string& arg : args) {
    const std::string_view a(arg);
    if (a == "--help" || a == "-h") {
      r.help = true;
      continue;
    }
    if (a == "--version") {
      r.version = true;
      continue;
    }
    if (a == "--defaults") {
      r.defaults = true;
      continue;
    }
    if (a.substr(0, 2) != "--") {
      r.error = refuse("unexpected argument '" + arg + "'");
      return r;
    }
    const size_t eq = a.find('=');
    // For "--speed=Z" eq is 7, so the name is the 5 characters from position 2. The first '='
    // splits, so a value may itself contain one.
    const std::string_view name = a.substr(2, eq == std::string_view::npos ? a.npos : eq - 2);
    const bool hasValue = eq != std::string_view::npos;
    const std::string_view value = hasValue ? a.substr(eq + 1) : std::string_view();

    if (name == "file" || name == "sysdata") {
      if (!hasValue || value.empty()) {
        r.error = refuse("--" + std::string(name) + " needs a value, as in --" + std::string(name) +
                         "=" + (name == "file" ? "PATH" : "DIR"));
        return r;
      }
      (name == "file" ? r.file : r.sysdata) = std::string(value);
      continue;
    }
    if (const Taken t = takeOptionsLine(name, hasValue, value, r); t != Taken::kNotThis) {
      if (t == Taken::kRefused) return r;
      continue;
    }
    const SettingOption* option = findOption(name);
    if (option == nullptr) {
      r.error = refuse("unknown option '" + arg + "'");
      return r;
    }
    // A bare "--speed" stops here; "--speed=" goes on with an empty value for parseValue to judge.
    if (!hasValue) {
      r.error =
          refuse("--" + std::string(name) + " needs a value: " + expectedValues(option->kind));
      return r;
    }
    const auto parsed = parseValue(option->kind, value);
    if (!parsed) {
      r.error = refuse("bad value '" + std::string(value) + "' for --" + std::string(name) +
                       ": expected " + expectedValues(option->kind));
      return r;
    }
    r.changes.push_back({option->kind, option->flag, option->button, *parsed});
  }
  // Checked after the loop so that the order of the two options doesn't matter.
  if (!r.file.empty() && !r.sysdata.empty()) {
    r.error = refuse("--file and --sysdata both name the settings file; give one");
  }
  return r;
}

// Works on its own copy, in command-line order, so the last change to a field wins: --speed=Z
// --button1=X both set buttonAssign[0], and X stays. flag is null for the other kinds and must be
// followed only under Kind::Flag.
GameConfig applyChanges(GameConfig config, const std::vector<SettingChange>& changes) {
  for (const SettingChange& c : changes) {
    switch (c.kind) {
      case Kind::Colour: config.colourDepth = c.value; break;
      case Kind::Flag: config.*c.flag = uint8_t(c.value); break;
      case Kind::Button: config.buttonAssign[size_t(c.button)] = uint8_t(c.value); break;
    }
  }
  return config;
}

// Asks whether a value was given, not what it is: --ghost=off and an empty --board= both count as
// writes. A new options.txt field outside kOnOffOptions must be added here, or main would just
// print the settings when it is the sole option given.
bool SettingsRequest::writesOptions() const {
  const bool anySwitch =
      std::any_of(kOnOffOptions.begin(), kOnOffOptions.end(),
                  [&](const OnOffOption& o) { return (this->*o.request).has_value(); });
  return anySwitch || board.has_value() || language.has_value() || musicVolume.has_value() ||
         soundVolume.has_value() || !bindings.empty();
}
