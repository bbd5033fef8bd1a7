// The program's one UTF-8 decoder, strict: overlong forms, surrogates, code
// points past U+10FFFF and sequences cut short are all malformed. Names,
// board answers and messages for the terminal are read with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace utf8 {

// The character at s[i]: true with i moved past it, false (i unchanged) when
// the bytes there are not one well-formed character.
inline bool decode(std::string_view s, size_t& i, uint32_t& cp) {
  if (i >= s.size()) return false;
  const auto lead = uint8_t(s[i]);
  size_t extra = 0;
  uint32_t least = 0;
  if (lead < 0x80) {
    cp = lead;
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    cp = lead & 0x1FU, extra = 1, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    cp = lead & 0x0FU, extra = 2, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    cp = lead & 0x07U, extra = 3, least = 0x10000;
  } else {
    return false;
  }
  if (s.size() - i - 1 < extra) return false;
  uint32_t value = cp;
  for (size_t k = 1; k <= extra; ++k) {
    const auto c = uint8_t(s[i + k]);
    if ((c & 0xC0) != 0x80) return false;
    value = value << 6 | (c & 0x3FU);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  cp = value;
  i += extra + 1;
  return true;
}

// A control character: C0, DEL and C1. A terminal acts on these instead of
// showing them.
inline bool isControl(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// The text made safe to print on a terminal: every control character and every
// byte that is not part of a well-formed character becomes '?'; a line break
// becomes a blank so the text stays on one line.
template <typename Out>
void copyPrintable(std::string_view text, Out&& put) {
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    uint32_t cp = 0;
    if (!decode(text, i, cp)) {
      put(std::string_view("?"));
      ++i;
    } else if (cp == '\n' || cp == '\r' || cp == '\t') {
      put(std::string_view(" "));
    } else if (isControl(cp)) {
      put(std::string_view("?"));
    } else {
      put(text.substr(start, i - start));
    }
  }
}

}  // namespace utf8
