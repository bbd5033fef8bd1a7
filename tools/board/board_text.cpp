// Name checks, HTML escaping and strict number parsing for the board.
#include "tools/board/board_text.h"

#include <charconv>

namespace board {
namespace {

// Decodes one UTF-8 sequence at s[i]; false on anything malformed
// (overlong forms, surrogates, past U+10FFFF, cut short).
bool decodeOne(std::string_view s, size_t& i, uint32_t& cp) {
  uint8_t b = uint8_t(s[i]);
  int extra;
  uint32_t min;
  if (b < 0x80) {
    cp = b;
    ++i;
    return true;
  } else if ((b & 0xe0) == 0xc0) {
    extra = 1, cp = b & 0x1f, min = 0x80;
  } else if ((b & 0xf0) == 0xe0) {
    extra = 2, cp = b & 0x0f, min = 0x800;
  } else if ((b & 0xf8) == 0xf0) {
    extra = 3, cp = b & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (i + extra >= s.size()) return false;  // cut short
  for (int k = 1; k <= extra; ++k) {
    uint8_t c = uint8_t(s[i + k]);
    if ((c & 0xc0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
  i += extra + 1;
  return true;
}

bool printable(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return false;  // controls
  if (cp == 0x2028 || cp == 0x2029) return false;            // line/paragraph breaks
  if ((cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069)) return false;  // bidi
  if (cp == 0x200e || cp == 0x200f || cp == 0xfeff) return false;                      // marks, BOM
  if ((cp & 0xfffe) == 0xfffe || (cp >= 0xfdd0 && cp <= 0xfdef)) return false;  // noncharacters
  return true;
}

}  // namespace

bool validPlayerName(std::string_view name, std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (name.empty()) return fail("empty name");
  int chars = 0;
  for (size_t i = 0; i < name.size();) {
    uint32_t cp;
    if (!decodeOne(name, i, cp)) return fail("name is not UTF-8");
    if (!printable(cp)) return fail("name has a character that is not printable");
    if (++chars > kMaxNameChars) return fail("name longer than 16 characters");
  }
  return true;
}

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
  if (text.empty() || text.size() > 19) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace board
