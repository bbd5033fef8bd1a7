// Name checks, HTML escaping and strict number parsing for the board.
#include "board/board_text.h"

#include <charconv>

#include "files/player_name.h"

namespace board {
namespace {

// Decodes one UTF-8 sequence at s[i]; false on anything malformed
// (overlong forms, surrogates, past U+10FFFF, cut short).
bool decodeOne(std::string_view s, size_t& i, uint32_t& cp) {
  uint8_t b = uint8_t(s[i]);
  int extra;
  // The smallest code point this length may carry: c0 af decodes to 0x2f, below 0x80, so the range
  // check refuses it as overlong.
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
  // i + extra is the index of the last byte, so it must lie inside s before the loop reads it.
  if (i + extra >= s.size()) return false;  // cut short
  for (int k = 1; k <= extra; ++k) {
    uint8_t c = uint8_t(s[i + k]);
    if ((c & 0xc0) != 0x80) return false;
    // Each continuation byte adds six bits: e2 82 ac goes 0x2, 0x82, 0x20ac.
    cp = (cp << 6) | (c & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
  // Only a success moves i; on failure the caller must step forward itself.
  i += extra + 1;
  return true;
}

bool printable(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0)) return false;  // controls
  if (cp == 0x2028 || cp == 0x2029) return false;            // line/paragraph breaks
  if ((cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069)) return false;  // bidi
  if (cp == 0x200e || cp == 0x200f || cp == 0xfeff) return false;                      // marks, BOM
  // The mask ignores the plane, so U+FFFE, U+FFFF, U+1FFFE and U+1FFFF all match.
  if ((cp & 0xfffe) == 0xfffe || (cp >= 0xfdd0 && cp <= 0xfdef)) return false;  // noncharacters
  return true;
}

}  // namespace

std::string logEscape(std::string_view text, size_t maxBytes, bool keepSpaces) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  auto escapeByte = [&](uint8_t b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  for (size_t i = 0; i < text.size() && i < maxBytes;) {
    size_t start = i;
    uint32_t cp = 0;
    // A character that would run past maxBytes fails the last test, so its bytes up to the limit
    // come out as \xNN. Backslash is escaped too, so a literal "\x41" in the input can't pass for
    // an escape written here.
    if (decodeOne(text, i, cp) && printable(cp) && cp != '\\' && (cp != ' ' || keepSpaces) &&
        i <= maxBytes) {
      out.append(text.substr(start, i - start));
    } else {
      // decodeOne may have moved i past a whole character refused here; going back to start + 1
      // escapes it one byte at a time.
      i = start + 1;
      escapeByte(uint8_t(text[start]));
    }
  }
  if (text.size() > maxBytes) out += "...";
  return out;
}

bool validPlayerName(std::string_view name, std::string* why) {
  return names::validName(name, why);
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  // One pass over the input, so the & of an entity just written is not escaped again. UTF-8 bytes
  // pass through unchanged.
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
  // from_chars skips no spaces, takes no plus sign and stops at the first non-digit: "12x" gives
  // 12 with end at the x, which the next line refuses.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace board
