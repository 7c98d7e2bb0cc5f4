// Math: min and max, and in the console menu's build the checked square
// root and logarithm.
#include "lib/lang/Math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "lib/lang/Exception.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace {

using testsupport::throwsExactly;

// The row with INT_MIN and INT_MAX needs a true comparison: deciding by the sign of a - b would
// overflow int.
TEST(Math, MinAndMax) {
  const struct {
    int a;
    int b;
    int min;
    int max;
  } cases[] = {{1, 2, 1, 2},
               {2, 1, 1, 2},
               {5, 5, 5, 5},
               {INT_MIN, INT_MAX, INT_MIN, INT_MAX},
               {-1, 0, -1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Math::min(c.a, c.b), c.min);
    EXPECT_EQ(Math::max(c.a, c.b), c.max);
  }
}

#if CLASSLIB_MENU
// Zero is the edge for both functions but falls on different sides: sqrt refuses only x < 0, while
// log refuses zero as well.
TEST(Math, SquareRootAndLogarithmRefuseTheirDomainsEdges) {
  EXPECT_DOUBLE_EQ(Math::sqrt(16.0), 4.0);
  EXPECT_DOUBLE_EQ(Math::sqrt(0.0), 0.0);
  EXPECT_DOUBLE_EQ(Math::log(1.0), 0.0);
  EXPECT_DOUBLE_EQ(Math::log(std::exp(2.0)), 2.0);
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([] { Math::sqrt(-1.0); }, "Math::sqrt"));
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([] { Math::log(0.0); }, "Math::log"));
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([] { Math::log(-2.0); }, "Math::log"));
  // NaN compares false with every number, so neither range check throws and the standard functions
  // hand it on.
  EXPECT_TRUE(std::isnan(Math::sqrt(NAN)));
  EXPECT_TRUE(std::isnan(Math::log(NAN)));
}
#endif

}  // namespace
}  // namespace classlib
