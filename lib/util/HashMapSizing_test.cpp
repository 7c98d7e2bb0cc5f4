// The hash maps' sizing: truncation below a limit and the limit at and
// beyond it (also where a plain conversion to int would be undefined),
// thresholds, and the refused capacities and load factors.
#include "lib/util/HashMapSizing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace hash_map_sizing_test {
namespace {

using testsupport::throwsExactly;

TEST(HashMapSizing, TruncatesBelowTheLimitAndClampsFromIt) {
  const float infinity = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    int64_t limit;
    int64_t expected;
  } cases[] = {
      {12.9f, 100, 12},
      {0.5f, 100, 0},
      {99.0f, 100, 99},
      {100.0f, 100, 100},
      {1e30f, 1 << 30, 1 << 30},
      {2147483648.0f, INT_MAX, INT_MAX},  // (float) INT_MAX: the int conversion is undefined
      {2147483520.0f, INT_MAX, 2147483520},
      {infinity, INT_MAX, INT_MAX},
      {std::nanf(""), INT_MAX, INT_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(truncateAtMost(c.value, c.limit), c.expected) << c.value << " limit " << c.limit;
  }
}

TEST(HashMapSizing, Thresholds) {
  EXPECT_EQ(thresholdFor(16, 0.75f), 12);
  EXPECT_EQ(thresholdFor(101, 0.75f), 75);
  EXPECT_EQ(thresholdFor(203, 0.75f), 152);
  EXPECT_EQ(thresholdFor(1, 0.1f), 0);
  EXPECT_EQ(thresholdFor(INT_MAX, 1.0f), INT_MAX);
}

TEST(HashMapSizing, RefusedArguments) {
  const char invalid[] = "invalid load factor";
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
      [&] { checkHashMapArguments(0, 0.75f, invalid); }, "HashMap::init: initialCapacity=0"));
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
      [&] { checkHashMapArguments(-5, 0.75f, invalid); }, "HashMap::init: initialCapacity=-5"));
  for (const float loadFactor : {0.0f, -1.0f, 1.5f, std::nanf("")}) {
    EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
        [&] { checkHashMapArguments(16, loadFactor, invalid); }, invalid))
        << loadFactor;
  }
  EXPECT_NO_THROW(checkHashMapArguments(1, 1.0f, invalid));
  EXPECT_NO_THROW(checkHashMapArguments(INT_MAX, 1e-30f, invalid));
}

}  // namespace
}  // namespace hash_map_sizing_test
}  // namespace classlib
