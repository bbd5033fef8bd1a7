// Shortest round-trip text of a double: std::to_chars where the C++ library
// has it, else the same characters from printf and strtod.
#include "tools/sim/shortest_double.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sim {

namespace {

// A decimal as its significant digits and the power of ten of the first.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// The correctly rounded p-digit decimal of v, from "%.*e".
Decimal rounded(double v, int p) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*e", p - 1, v);
  Decimal d;
  const char* c = text;
  if (*c == '-') {
    d.negative = true;
    ++c;
  }
  for (; *c != 'e'; ++c) {
    if (*c != '.') d.digits += *c;
  }
  d.exponent = std::atoi(c + 1);
  return d;
}

std::string scientific(const Decimal& d) {
  std::string s = d.digits.substr(0, 1);
  if (d.digits.size() > 1) s += "." + d.digits.substr(1);
  char e[16];
  std::snprintf(e, sizeof e, "e%c%02d", d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
  return s + e;
}

std::string fixed(const Decimal& d) {
  const int n = int(d.digits.size());
  if (d.exponent < 0) return "0." + std::string(size_t(-d.exponent - 1), '0') + d.digits;
  if (n <= d.exponent + 1) return d.digits + std::string(size_t(d.exponent + 1 - n), '0');
  return d.digits.substr(0, size_t(d.exponent + 1)) + "." + d.digits.substr(size_t(d.exponent + 1));
}

bool readsBack(const Decimal& d, double v) {
  const std::string text = (d.negative ? "-" : "") + scientific(d);
  return std::strtod(text.c_str(), nullptr) == v;
}

// The p-digit decimal one unit in the last place away (up: larger magnitude).
Decimal step(Decimal d, bool up) {
  int i = int(d.digits.size()) - 1;
  if (up) {
    while (i >= 0 && d.digits[size_t(i)] == '9') d.digits[size_t(i--)] = '0';
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.digits.pop_back();
      ++d.exponent;
    } else {
      ++d.digits[size_t(i)];
    }
  } else {
    while (i >= 0 && d.digits[size_t(i)] == '0') d.digits[size_t(i--)] = '9';
    --d.digits[size_t(i)];
    if (d.digits[0] == '0' && d.digits.size() > 1) {
      d.digits.erase(d.digits.begin());
      d.digits.push_back('9');
      --d.exponent;
    }
  }
  return d;
}

}  // namespace

size_t shortestDoubleFromPrintf(double v, char* out) {
  std::string text;
  if (std::isnan(v)) {
    text = std::signbit(v) ? "-nan" : "nan";
  } else if (std::isinf(v)) {
    text = v < 0 ? "-inf" : "inf";
  } else if (v == 0) {
    text = std::signbit(v) ? "-0" : "0";
  } else {
    Decimal best;
    for (int p = 1; p <= 17; ++p) {
      best = rounded(v, p);
      if (readsBack(best, v)) break;
      // Beside a power of two the doubles' spacing changes, so the range
      // that reads back as v is wider on one side: the p-digit decimal next
      // to the nearest one, on v's other side, may read back where it does not.
      const double nearest =
          std::strtod(((best.negative ? "-" : "") + scientific(best)).c_str(), nullptr);
      const Decimal other = step(best, std::fabs(nearest) < std::fabs(v));
      if (other.digits.size() == size_t(p) && readsBack(other, v)) {
        best = other;
        break;
      }
    }
    // Shortest digits carry no trailing zero but the first.
    while (best.digits.size() > 1 && best.digits.back() == '0') best.digits.pop_back();
    std::string f = fixed(best);
    const std::string e = scientific(best);
    // A whole number in fixed form is as long whatever its last digits, so
    // to_chars writes it exactly (the nearest of that length) rather than
    // padding the shortest digits with zeros.
    if (best.exponent + 1 >= int(best.digits.size())) {
      char whole[320];
      std::snprintf(whole, sizeof whole, "%.0f", std::fabs(v));
      f = whole;
    }
    text = (best.negative ? "-" : "") + (f.size() <= e.size() ? f : e);
  }
  std::memcpy(out, text.data(), text.size());
  return text.size();
}

size_t shortestDouble(double v, char* out) {
#if defined(__cpp_lib_to_chars)
  const std::to_chars_result r = std::to_chars(out, out + kShortestDoubleChars, v);
  return size_t(r.ptr - out);
#else
  return shortestDoubleFromPrintf(v, out);
#endif
}

}  // namespace sim
