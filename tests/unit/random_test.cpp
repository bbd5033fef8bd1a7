// The random generator: its reference sequence, seeding and draw counting.
#include <gtest/gtest.h>

#include <array>

#include "objects/random.h"

namespace {

struct SeedCase {
  int32_t seed;
  std::array<uint32_t, 3> first;
};

// Published check values of the 1998 generator and its seeding.
TEST(Random, FirstOutputsMatchTheReferenceSequence) {
  const SeedCase cases[] = {
      {4357, {2867219139U, 1585203162U, 3113124129U}},
      {77777, {691125652U, 156801070U, 228999715U}},
  };
  for (const SeedCase& c : cases) {
    seedRandom(c.seed);
    for (uint32_t expected : c.first) EXPECT_EQ(nextRandom(), expected) << "seed " << c.seed;
  }
}

TEST(Random, SameSeedGivesSameSequenceAndCountsDraws) {
  seedRandom(777777);
  std::array<uint32_t, 2000> a{};  // past one regeneration of the state
  for (auto& v : a) v = nextRandom();
  EXPECT_EQ(randomDrawCount(), 2000);
  seedRandom(777777);
  EXPECT_EQ(randomDrawCount(), 0);
  for (uint32_t v : a) ASSERT_EQ(nextRandom(), v);
}

TEST(Random, IntAndRealScaleOneOutputEach) {
  seedRandom(77777);
  // randomInt(n) is the top 32 bits of u * (n + 1).
  EXPECT_EQ(randomInt(0), 0);  // consumes 691125652
  EXPECT_EQ(randomInt(99), int32_t((uint64_t(156801070U) * 100) >> 32));
  // randomReal(m) = randomInt(trunc(m * 65536)) / 65535
  EXPECT_EQ(randomReal(2.0), double(int32_t((uint64_t(228999715U) * 131073) >> 32)) / 65535.0);
  EXPECT_EQ(randomDrawCount(), 3);
  EXPECT_EQ(randomReal(0.0), 0.0);
  EXPECT_EQ(randomDrawCount(), 4);
}

// randomInt(n) gives each of 0 ... n and nothing else: n = 0 always gives 0,
// and the top value is reached (a range one too short or too long shows).
TEST(Random, IntGivesEveryValueFromZeroToItsBound) {
  seedRandom(4357);
  for (const int32_t n : {0, 1, 2, 5}) {
    std::array<int, 7> seen{};
    for (int i = 0; i < 6000; ++i) {
      const int32_t v = randomInt(n);
      ASSERT_GE(v, 0) << "randomInt(" << n << ")";
      ASSERT_LE(v, n) << "randomInt(" << n << ")";
      seen[size_t(v)] += 1;
    }
    for (int32_t v = 0; v <= n; ++v)
      EXPECT_GT(seen[size_t(v)], 0) << v << " of randomInt(" << n << ")";
  }
}

TEST(Random, RealReachesSlightlyAboveItsBound) {
  seedRandom(1);
  double most = 0.0;
  for (int i = 0; i < 200000; ++i) {
    const double r = randomReal(1.0);
    ASSERT_GE(r, 0.0);
    ASSERT_LE(r, 65536.0 / 65535.0);
    most = std::max(most, r);
  }
  EXPECT_GT(most, 0.999);
}

}  // namespace
