// Sine and cosine in double-double arithmetic, rounded once, and the table of
// headings where the plays so far rounded the other way.
#include "objects/trig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "objects/geometry.h"
#include "objects/trig_tables.h"

namespace {

using namespace trig_tables;

// A value hi + lo with |lo| <= ulp(hi) / 2: about 106 bits.
struct Dd {
  double hi;
  double lo;
};

// Exact a + b as a double-double (Knuth).
Dd twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
// Exact a + b where |a| >= |b| (Dekker).
Dd fastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}
// Exact a * b without fused multiply-add: Veltkamp's split into 26-bit halves.
Dd twoProd(double a, double b) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double ta = kSplit * a, tb = kSplit * b;
  const double ah = ta - (ta - a), al = a - ah;
  const double bh = tb - (tb - b), bl = b - bh;
  const double p = a * b;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}
Dd add(Dd x, Dd y) {
  Dd s = twoSum(x.hi, y.hi);
  const Dd t = twoSum(x.lo, y.lo);
  s = fastTwoSum(s.hi, s.lo + t.hi);
  return fastTwoSum(s.hi, s.lo + t.lo);
}
Dd add(Dd x, double y) {
  const Dd s = twoSum(x.hi, y);
  return fastTwoSum(s.hi, s.lo + x.lo);
}
Dd mul(Dd x, Dd y) {
  const Dd p = twoProd(x.hi, y.hi);
  return fastTwoSum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}
Dd neg(Dd x) { return {-x.hi, -x.lo}; }
Dd pair(const double (&v)[2]) { return {v[0], v[1]}; }

// Whole part of a non-negative double below 2^52: exact.
double wholePart(double v) { return double(int64_t(v)); }

// sin and cos of r, |r| <= pi/4 and a little: r = t + u with t = i/64 from
// the tables and |u| <= 1/128, where Taylor's series needs 7 and 8 terms.
void kernel(Dd r, Dd& s, Dd& c) {
  const double scaled = r.hi * kStepsPerRadian;
  const int i = int(scaled >= 0 ? scaled + 0.5 : scaled - 0.5);
  const int at = i < 0 ? -i : i;
  const Dd u = add(r, -double(i) / kStepsPerRadian);
  const Dd u2 = mul(u, u);
  Dd ps = pair(kSinTaylor[6]);
  for (int k = 5; k >= 0; --k) ps = add(mul(ps, u2), pair(kSinTaylor[k]));
  const Dd sinU = mul(ps, u);
  Dd cosU = pair(kCosTaylor[7]);
  for (int k = 6; k >= 0; --k) cosU = add(mul(cosU, u2), pair(kCosTaylor[k]));
  const Dd sinT = i < 0 ? neg(pair(kSinSteps[at])) : pair(kSinSteps[at]);
  const Dd cosT = pair(kCosSteps[at]);
  s = add(mul(sinT, cosU), mul(cosT, sinU));
  c = add(mul(cosT, cosU), neg(mul(sinT, sinU)));
}

// The next double away from zero (+1) or towards it (-1) in magnitude, as
// bits: exact and the same everywhere.
double stepUlp(double v, int towardsPlusInfinity) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const bool up = (v > 0) == (towardsPlusInfinity > 0);
  bits = up ? bits + 1 : bits - 1;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

SinCos roundedSinCos(double x) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const bool negative = std::signbit(x);  // -0 too: sin(-0) is -0
  const double ax = negative ? -x : x;
  if (!(ax < 33554432.0)) return {nan, nan};  // also NaN and infinity
  // x = n * pi/2 + r; each n * part is exact, the rest is summed in
  // double-double, so r keeps its bits even where x is near n * pi/2.
  const double n = wholePart(ax * kTwoOverPi + 0.5);
  Dd r = twoSum(ax, -n * kHalfPi[0]);
  for (int k = 1; k < 5; ++k) r = add(r, -n * kHalfPi[k]);
  r = add(r, neg(twoProd(n, kHalfPi[5])));
  Dd s, c;
  kernel(r, s, c);
  double sinX = 0, cosX = 0;
  switch (int64_t(n) & 3) {
    case 0: sinX = s.hi, cosX = c.hi; break;
    case 1: sinX = c.hi, cosX = -s.hi; break;
    case 2: sinX = -s.hi, cosX = -c.hi; break;
    case 3: sinX = -c.hi, cosX = s.hi; break;
  }
  return {negative ? -sinX : sinX, cosX};
}

// The table's bytes, compiled in from objects/trig_exceptions.bin.
extern const uint8_t kTrigExceptionBytes[];
extern const size_t kTrigExceptionBytesSize;

namespace trig_exceptions {

namespace {

// Room for the table's 88,698 entries and a few more; a table that does not
// fit unpacks to none, and every heading test fails.
constexpr size_t kCapacity = 90112;

struct Unpacked {
  uint32_t entries[kCapacity];
  size_t count;
};

const Unpacked& unpacked() {
  // Unpacked once, on first use (thread-safe), into static storage.
  static const Unpacked table = [] {
    Unpacked t{};
    t.count = unpack(kTrigExceptionBytes, kTrigExceptionBytesSize, t.entries, kCapacity);
    return t;
  }();
  return table;
}

}  // namespace

const uint32_t* entries() { return unpacked().entries; }
size_t entryCount() { return unpacked().count; }

double headingRadians(int offsetIndex, int32_t k) {
  return degToRad(offsetIndex * 90 + k / 65535.0);
}

}  // namespace trig_exceptions

SinCos headingSinCos(double x) {
  SinCos v = roundedSinCos(x);
  using namespace trig_exceptions;
  // The heading's degree index, if it is one: x * 65535 / kDegToRad lands
  // within 1e-6 of the index the angle was made from.
  if (!(x >= 0 && x < 8.0)) return v;
  const double degreeSteps = x * (65535.0 / kDegToRad);
  const uint32_t index = uint32_t(degreeSteps + 0.5);
  const uint32_t* first = entries();
  const uint32_t* last = first + entryCount();
  const uint32_t* e = std::lower_bound(first, last, index << 6);
  for (; e != last && (*e >> 6) == index; ++e) {
    const int offsetIndex = int((*e >> 4) & 3);
    const int32_t k = int32_t(index) - offsetIndex * 90 * 65535;
    if (headingRadians(offsetIndex, k) != x) continue;
    const int sinMove = int((*e >> 2) & 3), cosMove = int(*e & 3);
    if (sinMove != 0) v.sin = stepUlp(v.sin, sinMove == 1 ? 1 : -1);
    if (cosMove != 0) v.cos = stepUlp(v.cos, cosMove == 1 ? 1 : -1);
    break;
  }
  return v;
}

namespace trig_exceptions {

std::vector<uint8_t> pack(const std::vector<uint32_t>& sorted) {
  std::vector<uint8_t> out;
  uint32_t previous = 0;
  for (const uint32_t e : sorted) {
    uint64_t v = uint64_t((e >> 6) - previous) << 6 | (e & 63);
    previous = e >> 6;
    do {
      out.push_back(uint8_t((v & 127) | (v > 127 ? 128 : 0)));
      v >>= 7;
    } while (v != 0);
  }
  return out;
}

size_t unpack(const uint8_t* bytes, size_t size, uint32_t* out, size_t capacity) {
  size_t count = 0, at = 0;
  uint64_t index = 0;
  while (at < size) {
    uint64_t v = 0;
    int shift = 0;
    for (;;) {
      if (at == size || shift > 35) return 0;
      const uint8_t b = bytes[at++];
      v |= uint64_t(b & 127) << shift;
      shift += 7;
      if (!(b & 128)) break;
    }
    index += v >> 6;
    if (count == capacity || index >= (uint64_t(1) << 26)) return 0;
    out[count++] = uint32_t(index << 6 | (v & 63));
  }
  return count;
}

}  // namespace trig_exceptions
