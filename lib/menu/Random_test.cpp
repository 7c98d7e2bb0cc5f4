// Random: the generator's sequence from known seeds (values worked out from
// the generator's formulas by hand-written arbitrary-precision arithmetic),
// the power-of-two and rejecting paths of nextInt, doubles, Gaussian pairs,
// refused bounds and the clock seed.
#include "lib/menu/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lib/lang/Sys.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib::random_test {
namespace {

using testsupport::throwsExactly;

Random seeded(int64_t seed) {
  Random random;
  random.setSeed(seed);
  return random;
}

TEST(RandomTest, SequenceFollowsTheGeneratorFromTheSeed) {
  EXPECT_EQ(seeded(0).next(32), -1155484576);
  Random zero = seeded(0);
  EXPECT_EQ(zero.next(31), 1569741360);
  EXPECT_EQ(zero.next(31), 1785505948);
  EXPECT_EQ(zero.next(31), 516548029);
  // The whole 64-bit seed is taken, its high bits masked away.
  Random minusOne = seeded(-1);
  EXPECT_EQ(minusOne.next(32), 1155099827);
  EXPECT_EQ(minusOne.next(32), 1887904451);
  EXPECT_EQ(minusOne.next(32), 52699159);
  EXPECT_EQ(seeded(-1).next(16), 17625);
  EXPECT_EQ(seeded(INT64_MIN).next(32), -1155484576);
  EXPECT_EQ(seeded(INT64_MAX).next(32), 1155099827);
}

TEST(RandomTest, NextIntDrawsWithinTheBound) {
  EXPECT_EQ(seeded(0).nextInt(64), 46);
  Random fortyTwo = seeded(42);
  std::vector<int> draws;
  for (int i = 0; i < 6; ++i) draws.push_back(fortyTwo.nextInt(10));
  EXPECT_EQ(draws, (std::vector<int>{0, 3, 8, 4, 0, 5}));

  Random one = seeded(5);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(one.nextInt(1), 0);

  // A power of two takes the top bits of next(31).
  Random bounded = seeded(99);
  Random twin = seeded(99);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(bounded.nextInt(64), twin.next(31) >> 25);

  EXPECT_TRUE(
      throwsExactly<IllegalArgumentException>([] { seeded(0).nextInt(0); }, "Random::nextInt"));
  EXPECT_TRUE(
      throwsExactly<IllegalArgumentException>([] { seeded(0).nextInt(-5); }, "Random::nextInt"));
}

TEST(RandomTest, NextIntJustAboveTwoToTheThirtyRejectsUntilADrawPasses) {
  // From seed 0 the first two draws of next(31) would end past 2^31 - 1;
  // the third, 516548029, is taken.
  EXPECT_EQ(seeded(0).nextInt((1 << 30) + 1), 516548029);
}

TEST(RandomTest, DoublesAndGaussianPairs) {
  Random doubles = seeded(1234);
  EXPECT_EQ(doubles.nextDouble(), 0.6465821602909256);
  EXPECT_EQ(doubles.nextDouble(), 0.9513577109193919);

  Random gaussian = seeded(1234);
  EXPECT_DOUBLE_EQ(gaussian.nextGaussian(), 0.14115907833078006);
  EXPECT_DOUBLE_EQ(gaussian.nextGaussian(), 0.4346588858045114);
  // The second of the pair came from the store: the generator moved as for one.
  Random twin = seeded(1234);
  twin.nextGaussian();
  EXPECT_EQ(gaussian.next(32), twin.next(32));
  Random third = seeded(1234);
  third.nextGaussian();
  third.nextGaussian();
  EXPECT_DOUBLE_EQ(third.nextGaussian(), 1.1384720144986948);

  // A new seed drops the value kept back.
  Random reseeded = seeded(1234);
  reseeded.nextGaussian();
  reseeded.setSeed(1234);
  EXPECT_DOUBLE_EQ(reseeded.nextGaussian(), 0.14115907833078006);
}

TEST(RandomTest, NewGeneratorIsSeededFromTheClockAsASignedValue) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint32_t before = Sys::currentTimeMillis();
    Random clocked;
    if (Sys::currentTimeMillis() != before) continue;  // the clock moved on: try again
    EXPECT_EQ(clocked.next(32), seeded(static_cast<int32_t>(before)).next(32));
    return;
  }
  FAIL() << "the clock never stood still for a construction";
}

}  // namespace
}  // namespace classlib::random_test
