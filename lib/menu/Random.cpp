/*
 * Every draw goes through next, which steps the 48-bit seed_ and hands back its top bits. nextInt
 * fits one or more such draws to a bound, and nextDouble joins two. nextGaussian builds on
 * nextDouble and keeps the second result of each pair for the following call.
 */
#include "lib/menu/Random.h"

#include "lib/lang/Exception.h"
#include "lib/lang/Math.h"
#include "lib/lang/Sys.h"

namespace classlib {

namespace {

constexpr uint64_t kRandomMultiplier = 0x5DEECE66DULL;
constexpr uint64_t kRandomAddend = 11;
constexpr uint64_t kRandomMask = (uint64_t{1} << 48) - 1;

}  // namespace

Random::Random() { setSeed(static_cast<int32_t>(Sys::currentTimeMillis())); }

Random::~Random() = default;

void Random::setSeed(int64_t seed) {
  // Unsigned arithmetic: the wrap-around of the generator is the intended one.
  seed_ = (static_cast<uint64_t>(seed) ^ kRandomMultiplier) & kRandomMask;
  haveNextNextGaussian_ = false;
}

int Random::next(int bits) {
  seed_ = (seed_ * kRandomMultiplier + kRandomAddend) & kRandomMask;
  return static_cast<int32_t>(static_cast<uint32_t>(seed_ >> (48 - bits)));
}

int Random::nextInt(int n) {
  if (n < 1) throw new IllegalArgumentException("Random::nextInt");
  if ((n & -n) == n) return static_cast<int>((static_cast<int64_t>(n) * next(31)) >> 31);
  // Draws whose range would end past 2^31 - 1 are rejected, so every value
  // is equally likely; the test wraps in 32 bits.
  for (;;) {
    const int bits = next(31);
    const int value = bits % n;
    // With n = 2^30 + 1, draw 1569741360 gives value 495999535 and end 2147483649, negative as a
    // signed number, so another is drawn.
    const uint32_t end = static_cast<uint32_t>(bits - value) + static_cast<uint32_t>(n - 1);
    if (static_cast<int32_t>(end) >= 0) return value;
  }
}

double Random::nextDouble() {
  // Separate statements fix which draw supplies the high bits.
  const int64_t high = next(26);
  const int64_t low = next(27);
  return static_cast<double>((high << 27) + low) / static_cast<double>(int64_t{1} << 53);
}

double Random::nextGaussian() {
  if (haveNextNextGaussian_) {
    haveNextNextGaussian_ = false;
    return nextNextGaussian_;
  }
  double x = 0;
  double y = 0;
  double s = 0;
  // The point must lie inside the unit circle but not at its centre, where the logarithm and
  // division below break down.
  do {
    x = 2 * nextDouble() - 1;
    y = 2 * nextDouble() - 1;
    s = x * x + y * y;
  } while (s >= 1 || s == 0);
  const double m = Math::sqrt(-2 * Math::log(s) / s);
  nextNextGaussian_ = y * m;
  haveNextNextGaussian_ = true;
  return x * m;
}

}  // namespace classlib
