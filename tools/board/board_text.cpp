// Name checks, HTML escaping and strict number parsing for the board.
#include "tools/board/board_text.h"

#include <charconv>

#include "files/player_name.h"

namespace board {
// Name checks pass straight through to names::validName, while escaping and number parsing work
// here on their arguments alone.
bool validPlayerName(std::string_view name, std::string* why) {
  return names::validName(name, why);
}

// Not idempotent: text already escaped gets its ampersands escaped again.
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<int64_t> parseBoundedInt(std::string_view text, int64_t lo, int64_t hi) {
  // INT64_MAX has 19 digits; longer text is refused even when only leading zeros pad it.
  if (text.empty() || text.size() > 19) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops quietly at the first non-digit, so "12x" parses as 12 and only the end check
  // refuses it.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace board
