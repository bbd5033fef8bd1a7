// The shortest text that reads back as the same double, as std::to_chars(v)
// writes it: the fewest significant digits that round-trip (the nearest such
// number to v), in fixed or exponent form, whichever is shorter (fixed on a
// tie). Traces are compared byte for byte across machines, so every build
// must write exactly these characters.
#pragma once

#include <cstddef>

namespace sim {

// Writes the text (no terminating NUL) to out and returns its length; out
// holds at least kShortestDoubleChars.
inline constexpr size_t kShortestDoubleChars = 32;
size_t shortestDouble(double v, char* out);

// The same, built from the C library's printf and strtod alone, for C++
// libraries without floating-point to_chars (emscripten's); shortestDouble
// uses it there. Kept callable everywhere so a test holds it to to_chars.
size_t shortestDoubleFromPrintf(double v, char* out);

}  // namespace sim
