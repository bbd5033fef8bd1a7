// The raw buttons' names as players know them.
#include "tools/settings/button_names.h"

#include <array>
#include <cctype>

namespace {

// Translates between raw button numbers 1 to 8 and their keyboard and pad names, in both
// directions, through one constant table. Numbers are indexed directly to get a name, while names
// are searched for without regard to case. The position in the table is the number minus one, so
// reordering rows would change what each number means. parseRawButton first settles "none", then
// an explicit prefix, then tries keys before pad names.
struct RawButtonNames {
  const char* key;
  const char* pad;
  const char* padAlias;  // SDL's own name for the shoulders
};

constexpr std::array<RawButtonNames, 8> kNames{{
    {"Z", "A", nullptr},
    {"X", "B", nullptr},
    {"C", "X", nullptr},
    {"V", "Y", nullptr},
    {"A", "LB", "leftshoulder"},
    {"S", "RB", "rightshoulder"},
    {"D", "Back", nullptr},
    {"F", "Start", nullptr},
}};

// Compares ASCII names ignoring case. A null b matches nothing, which lets findPad pass a missing
// padAlias without a check of its own. The casts matter because std::tolower is undefined for
// negative char values, which UTF-8 bytes can be.
bool sameName(std::string_view a, const char* b) {
  if (b == nullptr || a.size() != std::string_view(b).size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Shortens name only on a match; otherwise it is left whole for the next attempt. The prefix must
// be NUL-terminated, as the literals used here are, since sameName takes its data as a C string.
bool dropPrefix(std::string_view& name, std::string_view prefix) {
  if (name.size() < prefix.size() || !sameName(name.substr(0, prefix.size()), prefix.data())) {
    return false;
  }
  name.remove_prefix(prefix.size());
  return true;
}

std::optional<uint8_t> findKey(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (sameName(name, kNames[i].key)) return uint8_t(i + 1);
  }
  return std::nullopt;
}

std::optional<uint8_t> findPad(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (sameName(name, kNames[i].pad) || sameName(name, kNames[i].padAlias)) return uint8_t(i + 1);
  }
  return std::nullopt;
}

}  // namespace

// The range test comes before the subtraction and indexing, so 0 and negative numbers never reach
// the table. The 8 has to agree with the size of kNames.
const char* rawButtonKey(int raw) {
  return raw >= 1 && raw <= 8 ? kNames[size_t(raw - 1)].key : nullptr;
}
const char* rawButtonPad(int raw) {
  return raw >= 1 && raw <= 8 ? kNames[size_t(raw - 1)].pad : nullptr;
}

std::string describeRawButton(int raw) {
  // Needed before the lines below: both lookups return nullptr out of range, and a std::string
  // must not be built from that. In range, 5 gives "A key / pad LB".
  if (raw < 1 || raw > 8) return "none";
  return std::string(rawButtonKey(raw)) + " key / pad " + rawButtonPad(raw);
}

// Zero and no value differ here: "none" gives a present 0, an unknown name gives nullopt, so
// callers must test for presence rather than for a non-zero number. "A" gives 5 by its key,
// "pad:a" gives 1, and "B", which is no key, falls through to the pad and gives 2.
std::optional<uint8_t> parseRawButton(std::string_view name) {
  if (sameName(name, "none")) return uint8_t(0);
  // A prefix settles the list for good: "key:LB" gives nullopt instead of going on to the pad
  // names, and so does "key:none", because "none" is matched only without a prefix.
  if (dropPrefix(name, "key:")) return findKey(name);
  if (dropPrefix(name, "pad:")) return findPad(name);
  if (const auto key = findKey(name)) return key;
  return findPad(name);
}
