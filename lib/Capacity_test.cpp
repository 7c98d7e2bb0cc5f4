// truncateAtMost: truncation below the limit, the limit at and beyond it,
// also where a plain conversion to int would be undefined.
#include "lib/Capacity.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace classlib {
namespace capacity_test {
namespace {

TEST(TruncateAtMost, TruncatesBelowTheLimitAndClampsFromIt) {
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

}  // namespace
}  // namespace capacity_test
}  // namespace classlib
