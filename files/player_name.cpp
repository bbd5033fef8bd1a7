// The player-name rule and the player's name.
#include "files/player_name.h"

#include <array>
#include <cstring>

#include "platform/common/utf8.h"

namespace names {

namespace {

bool fail(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

}  // namespace

// Spaces other than U+0020 (and the blank Braille pattern, shown as one):
// each passes for U+0020 or for nothing.
bool otherSpace(uint32_t cp) {
  return cp == 0x00A0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == 0x2800;
}

bool allowedInName(uint32_t cp) {
  if (utf8::isControl(cp)) return false;
  if (cp == 0x00AD || cp == 0x034F || cp == 0x061C)
    return false;                                  // soft hyphen, joiner, Arabic mark
  if (cp >= 0x115F && cp <= 0x1160) return false;  // Hangul fillers
  if (cp >= 0x180B && cp <= 0x180F) return false;  // Mongolian selectors
  if (otherSpace(cp)) return false;
  if (cp >= 0x200B && cp <= 0x200F) return false;    // zero-width space/joiners, LRM, RLM
  if (cp >= 0x2028 && cp <= 0x202E) return false;    // line/paragraph separators, embeddings
  if (cp >= 0x2060 && cp <= 0x206F) return false;    // word joiner, invisible operators, isolates
  if (cp == 0x3164 || cp == 0xFFA0) return false;    // Hangul fillers
  if (cp >= 0xFE00 && cp <= 0xFE0F) return false;    // variation selectors
  if (cp == 0xFEFF) return false;                    // byte-order mark
  if (cp >= 0xFFF0 && cp <= 0xFFFC) return false;    // specials (U+FFFD, shown as such, stays)
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;    // private use
  if (cp >= 0xF0000) return false;                   // private-use planes
  if (cp >= 0xE0000 && cp <= 0xE0FFF) return false;  // tags and selectors
  if (cp >= 0x1D173 && cp <= 0x1D17A) return false;  // musical formatting
  if ((cp & 0xFFFE) == 0xFFFE) return false;         // noncharacters ending FFFE/FFFF
  if (cp >= 0xFDD0 && cp <= 0xFDEF) return false;    // noncharacters
  return true;
}

namespace {

// A space at either end or two together cannot be seen, so a name with
// one would show as another name.
bool spacedAsShown(std::string_view name) {
  return name.front() != ' ' && name.back() != ' ' && name.find("  ") == std::string_view::npos;
}

}  // namespace

bool validName(std::string_view name, std::string* why) {
  if (name.empty()) return fail(why, "the name is empty");
  if (name.size() > kMaxNameBytes) return fail(why, "the name is longer than 63 bytes");
  if (!spacedAsShown(name)) {
    return fail(why, "the name begins or ends with a space, or holds two spaces together");
  }
  int chars = 0;
  for (size_t i = 0; i < name.size();) {
    uint32_t cp = 0;
    if (!utf8::decode(name, i, cp)) return fail(why, "the name is not valid UTF-8");
    if (utf8::isControl(cp)) return fail(why, "the name holds a control character");
    if (otherSpace(cp)) return fail(why, "the name holds a space other than U+0020");
    if (!allowedInName(cp)) {
      return fail(why, "the name holds an invisible, direction-changing or unassigned character");
    }
    if (++chars > kMaxNameChars) return fail(why, "the name is longer than 16 characters");
  }
  if (why != nullptr) why->clear();
  return true;
}

std::string_view fittedName(std::string_view name) {
  if (name.empty() || !spacedAsShown(name)) return {};
  size_t end = 0;
  int chars = 0;
  for (size_t i = 0; i < name.size();) {
    uint32_t cp = 0;
    if (!utf8::decode(name, i, cp) || !allowedInName(cp) || ++chars > kMaxNameChars) return {};
    if (i <= kMaxNameBytes) end = i;
  }
  const std::string_view fitted = name.substr(0, end);
  return spacedAsShown(fitted) ? fitted : std::string_view();
}

}  // namespace names

namespace {

std::array<char, names::kMaxNameBytes + 1> enteredName{"player1"};

}  // namespace

void setPlayerName(const char* name) {
  // Never half a character nor a character the rule refuses: the name goes
  // into every replay, and a replay with a broken name cannot be read.
  const std::string_view fitted = names::fittedName(std::string_view(name, strnlen(name, 256)));
  if (fitted.empty()) return;
  enteredName.fill('\0');
  std::memcpy(enteredName.data(), fitted.data(), fitted.size());
}

const char* playerName() { return enteredName.data(); }
