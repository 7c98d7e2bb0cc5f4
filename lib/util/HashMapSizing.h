// Sizing rules both builds' hash maps share: their argument checks, and
// bucket counts and thresholds computed in float and converted back to
// whole numbers. Converting a float at or beyond the range of the target
// type is undefined, so such a value is held against a limit in 64 bits
// first.
#pragma once

#include <cstdint>

#include "lib/lang/Exception.h"

namespace classlib {

// `value` truncated toward zero, or `limit` when `value` is not below
// `limit` (NaN included). `limit` is at most 2^62.
inline int64_t truncateAtMost(float value, int64_t limit) {
  return value < static_cast<float>(limit) ? static_cast<int64_t>(value) : limit;
}

// float(n) * loadFactor, truncated: the number of mappings at which a map
// of n buckets (or asked for n) grows.
inline int thresholdFor(int n, float loadFactor) {
  return static_cast<int>(truncateAtMost(static_cast<float>(n) * loadFactor, INT32_MAX));
}

// IllegalArgumentException "HashMap::init: initialCapacity=<n>" for an
// initial capacity below 1, and `invalidLoadFactor` unless
// 0 < loadFactor <= 1 (NaN is refused too).
inline void checkHashMapArguments(int initialCapacity, float loadFactor,
                                  const char* invalidLoadFactor) {
  if (initialCapacity <= 0) {
    throw new IllegalArgumentException(String("HashMap::init: initialCapacity=") + initialCapacity);
  }
  const auto widened = static_cast<double>(loadFactor);
  if (!(widened > 0.0 && widened <= 1.0)) throw new IllegalArgumentException(invalidLoadFactor);
}

}  // namespace classlib
