// The game's own sine and cosine: correctly rounded against values worked
// out in 140-digit decimal arithmetic, the compiled-in table of the headings
// the plays so far rounded the other way, and the table's packing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "objects/trig.h"

namespace {

uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(Trig, RoundsCorrectlyAcrossTheRange) {
  // sin and cos correctly rounded, from scripts' 140-digit arithmetic: small,
  // large, negative, the game's 90, 180 and 450 degrees (just off a multiple
  // of pi/2, where reduction loses most), and the edge of the range.
  const struct {
    double x, sin, cos;
  } cases[] = {
      {0x1.0000000000000p-1, 0x1.eaee8744b05f0p-2, 0x1.c1528065b7d50p-1},
      {0x1.0000000000000p+0, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1},
      {0x1.921fb544486e0p+0, 0x1.0000000000000p+0, -0x1.671ee59d9ccecp-38},
      {0x1.921fb544486e0p+1, -0x1.671ee59d9ccecp-37, -0x1.0000000000000p+0},
      {0x1.f6a7a2955a898p+2, 0x1.0000000000000p+0, -0x1.c0e69f0504027p-36},
      {0x1.56e1fc2f8f359p-997, 0x1.56e1fc2f8f359p-997, 0x1.0000000000000p+0},
      {-0x1.4000000000000p+1, -0x1.326af0dcfcab1p-1, -0x1.9a2f7ef858b7dp-1},
      {0x1.312d000000000p+23, 0x1.aea414a8a3352p-2, -0x1.d085be7a8f4a1p-1},
      {0x1.ffffff0000000p+24, -0x1.62a40725b6bf4p-2, -0x1.e0505ed05495ep-1},
      {0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
      {0.0, 0.0, 1.0},
  };
  for (const auto& c : cases) {
    const SinCos r = roundedSinCos(c.x);
    EXPECT_EQ(bitsOf(r.sin), bitsOf(c.sin))
        << std::hexfloat << c.x << ": sin " << r.sin << ", not " << c.sin;
    EXPECT_EQ(bitsOf(r.cos), bitsOf(c.cos))
        << std::hexfloat << c.x << ": cos " << r.cos << ", not " << c.cos;
  }
  EXPECT_EQ(bitsOf(roundedSinCos(-0.0).sin), bitsOf(-0.0));
}

TEST(Trig, OutsideTheRangeIsNaN) {
  for (const double x : {33554432.0, -1e300, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    const SinCos r = headingSinCos(x);
    EXPECT_TRUE(std::isnan(r.sin) && std::isnan(r.cos)) << x;
  }
}

TEST(Trig, HeadingsTheTableMovesComeOutAsThePlaysHadThem) {
  // Headings from the table, with the sine and cosine glibc 2.36 gave them on
  // x86-64 with FMA (the machine every play so far was made on): a sine moved
  // up, one moved down, a cosine moved up, one from the top of the table.
  const struct {
    int offset;
    int32_t k;
    double sin, cos;
  } cases[] = {
      {0, 94746, 0x1.9d5eaeb458473p-6, 0x1.ffd646a29b0cep-1},
      {0, 96224, 0x1.a3d11d9d89e72p-6, 0x1.ffd4f6cdde04p-1},
      {0, 596013, 0x1.43b75cfc48c12p-3, 0x1.f99043ba0f9f5p-1},
      {1, 7195342, -0x1.5ac3c5bdb284dp-2, -0x1.e1bfdd719b3ccp-1},
      {3, 11790650, 0x1.ffffda038e4ap-1, 0x1.8a73452c58715p-10},
  };
  for (const auto& c : cases) {
    const double a = trig_exceptions::headingRadians(c.offset, c.k);
    const SinCos h = headingSinCos(a), r = roundedSinCos(a);
    EXPECT_EQ(bitsOf(h.sin), bitsOf(c.sin)) << c.offset << " " << c.k;
    EXPECT_EQ(bitsOf(h.cos), bitsOf(c.cos)) << c.offset << " " << c.k;
    EXPECT_TRUE(r.sin != h.sin || r.cos != h.cos) << "not in the table: " << c.offset << " " << c.k;
  }
  // A heading next to them is left as rounded.
  const double plain = trig_exceptions::headingRadians(0, 94747);
  EXPECT_EQ(bitsOf(headingSinCos(plain).sin), bitsOf(roundedSinCos(plain).sin));
}

TEST(Trig, EveryTableEntryMovesItsHeadingByOneUlp) {
  using namespace trig_exceptions;
  ASSERT_EQ(entryCount(), 88698u);
  const uint32_t* e = entries();
  for (size_t i = 0; i < entryCount(); ++i) {
    if (i > 0) {
      ASSERT_LT(e[i - 1], e[i]) << "unsorted at " << i;
    }
    const int offset = int((e[i] >> 4) & 3);
    const int32_t k = int32_t(e[i] >> 6) - offset * 90 * 65535;
    ASSERT_TRUE(k >= 0 && k <= kMaxK) << i;
    const double a = headingRadians(offset, k);
    const SinCos h = headingSinCos(a), r = roundedSinCos(a);
    const int sinMove = int((e[i] >> 2) & 3), cosMove = int(e[i] & 3);
    ASSERT_TRUE(sinMove != 0 || cosMove != 0) << i;
    const auto moved = [](double from, double to, int move) {
      if (move == 0) return from == to;
      return to == std::nextafter(from, move == 1 ? INFINITY : -INFINITY);
    };
    ASSERT_TRUE(moved(r.sin, h.sin, sinMove)) << i;
    ASSERT_TRUE(moved(r.cos, h.cos, cosMove)) << i;
  }
}

TEST(Trig, PackedEntriesUnpackAndDamageUnpacksToNothing) {
  const std::vector<uint32_t> sorted = {5u << 6 | 4u, 5u << 6 | 0x11u, 300u << 6 | 8u,
                                        29490750u << 6 | 2u};
  const std::vector<uint8_t> bytes = trig_exceptions::pack(sorted);
  uint32_t out[8];
  ASSERT_EQ(trig_exceptions::unpack(bytes.data(), bytes.size(), out, 8), sorted.size());
  EXPECT_EQ(std::vector<uint32_t>(out, out + sorted.size()), sorted);
  // Cut inside the last varint, or more entries than room for.
  EXPECT_EQ(trig_exceptions::unpack(bytes.data(), bytes.size() - 1, out, 8), 0u);
  EXPECT_EQ(trig_exceptions::unpack(bytes.data(), bytes.size(), out, 3), 0u);
  const uint8_t endless[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01};
  EXPECT_EQ(trig_exceptions::unpack(endless, sizeof endless, out, 8), 0u);
}

}  // namespace
