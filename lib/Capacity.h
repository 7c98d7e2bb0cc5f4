// Bucket counts and thresholds that the maps compute in float, converted
// back to whole numbers. Converting a float at or beyond the range of the
// target type is undefined, so the value is held against a limit in 64 bits
// first.
#pragma once

#include <cstdint>

namespace classlib {

// `value` truncated toward zero, or `limit` when `value` is not below
// `limit` (NaN included). `limit` is at most 2^62.
inline int64_t truncateAtMost(float value, int64_t limit) {
  return value < static_cast<float>(limit) ? static_cast<int64_t>(value) : limit;
}

}  // namespace classlib
