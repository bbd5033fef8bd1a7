// Text checks and escaping for the board: player names and HTML.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace board {

inline constexpr int kMaxNameChars = 16;

// A name the board shows: well-formed UTF-8, 1 ... 16 characters, none a
// control, separator-of-lines or direction-override character (those would
// let one entry rearrange the text around it). Says why not in `why`.
bool validPlayerName(std::string_view name, std::string* why = nullptr);

// Escapes & < > " ' for text and attribute values alike.
std::string htmlEscape(std::string_view text);

// A decimal integer in [lo, hi] with nothing around it, else nothing.
std::optional<int64_t> parseBoundedInt(std::string_view text, int64_t lo, int64_t hi);

}  // namespace board
