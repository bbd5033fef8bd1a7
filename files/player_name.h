// The one rule for a player's name, used by everything that takes, writes,
// reads, sends or shows one: the settings tool, the recorder, the replay
// reader, the board and the ranking's board page; and the player's name
// itself, as options.txt sets it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace names {

inline constexpr int kMaxNameChars = 16;
// What a ranking entry's name field and the board client's hold beside their
// NUL: sixteen four-byte characters (64 bytes) do not fit.
inline constexpr size_t kMaxNameBytes = 63;

// Characters a name may hold: printable, not a bidirectional control, a line
// or paragraph separator, a zero-width or joining character, a space other
// than U+0020 (or the blank Braille pattern), a byte-order mark, a
// private-use or noncharacter code point. Each of those would let one name
// change how the text around it is shown, show nothing at all, or pass for
// another name.
bool allowedInName(uint32_t cp);
bool otherSpace(uint32_t cp);

// True when the name can be stored, sent and shown: well-formed UTF-8, 1 to
// 16 characters, at most kMaxNameBytes bytes, each allowed, its only space
// U+0020 and that never at either end nor two together. Says why not in
// `why`.
bool validName(std::string_view name, std::string* why = nullptr);

// A stored name as the rule allows it: one too long in bytes (sixteen
// four-byte characters) cut on a character boundary; empty for any other
// name that breaks the rule (the caller keeps its default, player1).
std::string_view fittedName(std::string_view name);

}  // namespace names

// The name a play's entry and replay get: "player1" until the player sets
// one. A name the rule refuses is passed over; one too long is cut.
void setPlayerName(const char* name);
const char* playerName();
