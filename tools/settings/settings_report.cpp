// The settings in words, one line each.
#include "tools/settings/settings_report.h"

#include <array>
#include <cstdio>
#include <span>
#include <string>

#include "files/config_file.h"
#include "files/le_bytes.h"
#include "tools/settings/button_names.h"

namespace {

// Nine fields of four bytes make up the 36-byte file. kFieldWords needs an entry for each one: a
// shorter list would still compile, but leave null pointers that describeSettings then uses.
constexpr int kFields = kConfigFileSize / 4;

const char* onOff(uint8_t v) { return v != 0 ? "on" : "off"; }

// A plain function pointer, so the lambdas in the table cannot capture anything; they get the
// whole config instead.
struct FieldWords {
  const char* label;
  std::string (*words)(const GameConfig&);
};

// In file order.
const std::array<FieldWords, kFields> kFieldWords{{
    {"colour depth", [](const GameConfig& c) { return std::to_string(c.colourDepth) + "-bit"; }},
    {"vsync", [](const GameConfig& c) { return std::string(onOff(c.waitVsync)); }},
    {"windowed", [](const GameConfig& c) { return std::string(onOff(c.windowed)); }},
    {"page flip",
     [](const GameConfig& c) { return std::string(onOff(c.pageFlip)) + " (kept; not used)"; }},
    {"split images", [](const GameConfig& c) { return std::string(onOff(c.divideImages)); }},
    {"button 1 (speed up)",
     [](const GameConfig& c) { return describeRawButton(c.buttonAssign[0]); }},
    {"button 2 (halo)", [](const GameConfig& c) { return describeRawButton(c.buttonAssign[1]); }},
    {"button 3 (fast-forward)",
     [](const GameConfig& c) { return describeRawButton(c.buttonAssign[2]); }},
    {"button 4 (pause)", [](const GameConfig& c) { return describeRawButton(c.buttonAssign[3]); }},
}};

// The caller makes sure that 4 * (i + 1) bytes are there. Field 2, for example, is bytes 8 to 11.
int32_t field(std::span<const uint8_t> bytes, int i) {
  return readLe32(bytes.subspan(size_t(4 * i), 4));
}

// The values this tool writes: 0 or 1 for the first five fields, the raw
// button minus one or -1 for none for the rest. The game reads anything else
// too, but someone made it by hand, and it is worth pointing out.
bool plainValue(int i, int32_t stored) {
  // A stored vsync of 2 reads as odd here, while a button value of 7 (raw button 8) is plain and 8
  // is not.
  return i < 5 ? stored == 0 || stored == 1 : stored >= -1 && stored <= 7;
}

std::string heading(const std::string& path, const SettingsFile& file) {
  if (!file.found) return path + " is not there (or cannot be read); the game uses the defaults:\n";
  if (file.longer) return path + " is longer than 36 bytes; the game reads the first 36:\n";
  if (file.bytes.size() < size_t(kConfigFileSize)) {
    return path + " has only " + std::to_string(file.bytes.size()) +
           " of 36 bytes; the settings past its end keep their defaults:\n";
  }
  return path + ":\n";
}

}  // namespace

std::string describeSettings(const std::string& path, const SettingsFile& file) {
  // The words come from this decoded config, and the raw bytes only decide the notes after them.
  // So a missing file still gives all nine lines.
  const GameConfig config = settingsOf(file);
  std::string out = heading(path, file);
  for (int i = 0; i < kFields; ++i) {
    char label[32];
    std::snprintf(label, sizeof label, "%s:", kFieldWords[size_t(i)].label);
    char line[96];
    // The width is a minimum: a label longer than 22 characters is printed whole and moves its
    // value to the right.
    std::snprintf(line, sizeof line, "  %-22s %s", label,
                  kFieldWords[size_t(i)].words(config).c_str());
    out += line;
    // A field counts as stored only when all four of its bytes are there. A 10-byte file holds
    // fields 0 and 1; field 2 would need 12 bytes, so it gets the default note. A missing file
    // gets no notes, as the heading has said it.
    if (file.found && file.bytes.size() >= size_t(4 * (i + 1))) {
      const int32_t stored = field(file.bytes, i);
      if (!plainValue(i, stored)) out += "  (stored as " + std::to_string(stored) + ")";
    } else if (file.found) {
      out += "  (default: past the end of the file)";
    }
    out += '\n';
  }
  return out;
}
