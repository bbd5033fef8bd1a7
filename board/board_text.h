// Text checks and escaping for the board: player names and HTML.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace board {

// A name the board takes: the game's own rule (files/player_name.h), so the
// board refuses exactly the names the game would never write.
bool validPlayerName(std::string_view name, std::string* why = nullptr);

// Text for one field of a log line or a terminal: printable UTF-8 as it is,
// every other byte (controls, escapes, line breaks, spaces, backslashes,
// broken UTF-8) as \xNN (spaces kept when asked); at most `maxBytes` of the input, "..." after a
// cut.
std::string logEscape(std::string_view text, size_t maxBytes = 512, bool keepSpaces = false);

// Escapes & < > " ' for text and attribute values alike.
std::string htmlEscape(std::string_view text);

// A decimal integer in [lo, hi] with nothing around it, else nothing.
std::optional<int64_t> parseBoundedInt(std::string_view text, int64_t lo, int64_t hi);

}  // namespace board
