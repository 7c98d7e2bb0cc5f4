/*
 * Range checks before the standard square root and logarithm; NaN fails both comparisons and so
 * passes through.
 */
#include "lib/lang/Math.h"

#if CLASSLIB_MENU
#include <cmath>

#include "lib/lang/Exception.h"

namespace classlib {

double Math::sqrt(double x) {
  if (x < 0) throw new IllegalArgumentException("Math::sqrt");
  return std::sqrt(x);
}

double Math::log(double x) {
  if (x <= 0) throw new IllegalArgumentException("Math::log");
  return std::log(x);
}

}  // namespace classlib
#endif
