// The monotonic clock in unit time. With scale s one real millisecond is
// 1/s unit milliseconds: s = 0.1 makes every wait ten times shorter.
#pragma once

#include <cstdint>

namespace platform {

class ScaledClock {
 public:
  // A scale that is not a positive finite number counts as 1.
  explicit ScaledClock(double scale = 1.0);

  uint64_t nowMs() const;
  void sleepMs(uint64_t unitMs) const;
  uint64_t realMicros(uint64_t unitMs) const;
  // realMicros for a time-out where a negative one means no limit (-1).
  int64_t realTimeoutMicros(int unitMs) const;
  double scale() const { return scale_; }

  // Real monotonic microseconds (no scaling), for deadlines of real waits.
  static uint64_t realNowMicros();
  // Milliseconds for poll() until `deadline` (a realNowMicros value),
  // rounded up so a wait never ends early; 0 once it has passed.
  static int millisUntil(uint64_t deadline);

 private:
  double scale_;
};

}  // namespace platform
