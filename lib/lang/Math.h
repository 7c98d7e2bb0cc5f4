// Static arithmetic helpers; no instances, no state.
#pragma once

#include "lib/lang/Build.h"

namespace classlib {

class Math {
 public:
  Math() = delete;

  static int min(int a, int b) { return a < b ? a : b; }
  static int max(int a, int b) { return a > b ? a : b; }
#if CLASSLIB_MENU
  // IllegalArgumentException "Math::sqrt" for x < 0; NaN gives NaN.
  static double sqrt(double x);
  // IllegalArgumentException "Math::log" for x <= 0; NaN gives NaN.
  static double log(double x);
#endif
};

}  // namespace classlib
