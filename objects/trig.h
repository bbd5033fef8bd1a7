// The game's own sine and cosine, the same bits on every IEEE-754 machine.
//
// The C library's sine and cosine differ between machines (by CPU, by
// library), and a bullet's heading goes through them, so a play recorded on
// one machine could desync on another. These are written with + - * / only,
// in double-double arithmetic, and round correctly; a compiled-in table then
// moves the few results where the plays made so far (glibc 2.36 on x86-64
// with FMA) rounded the other way, so every replay ever made keeps verifying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SinCos {
  double sin = 0.0;
  double cos = 0.0;
};

// Sine and cosine of a heading in radians, as the rules use them. Outside
// |x| < 2^25 (no heading comes near) both are NaN, as for NaN and infinity.
SinCos headingSinCos(double radians);

// The correctly rounded sine and cosine, before the table: for the table's
// generator and the tests.
SinCos roundedSinCos(double radians);

// The table's entries: which headings it moves, and which way. A heading is
// named by its offset (0, 90, 180 or 270 degrees) and k, for the angle
// (offset + k / 65535.0) degrees, the only ones the rules make.
namespace trig_exceptions {
inline constexpr int32_t kMaxK = 11796480;  // randomReal(180)'s top draw
// Entry bits: the degree index offset * 65535 + k (25 bits) << 6, the offset
// (0..3) << 4, the sine's move << 2, the cosine's move: 0 none, 1 up, 2 down.
const uint32_t* entries();
size_t entryCount();
// The angle in radians exactly as a launch makes it.
double headingRadians(int offsetIndex, int32_t k);

// The compiled-in form of the sorted entries: per entry a LEB128 varint of
// (its degree index minus the previous one) << 6 | its low six bits.
std::vector<uint8_t> pack(const std::vector<uint32_t>& sortedEntries);
// Unpacks into out (at most capacity entries); the count, or 0 if the bytes
// are damaged or too many.
size_t unpack(const uint8_t* bytes, size_t size, uint32_t* out, size_t capacity);
}  // namespace trig_exceptions
