// The unit's monotonic clock in unit time (platform::Env::nowMs): what
// request ages and reply windows are measured with, so a date set by the
// management software neither drops nor stretches them. Objects that wait
// on it take it as a reference; tests pass a clock they move by hand.
#pragma once

#include <chrono>
#include <cstdint>

class UnitClock {
 public:
  virtual ~UnitClock() = default;

  // The platform's clock; lives for the whole process.
  static const UnitClock& platform();

  // Milliseconds of unit time since an arbitrary start; never goes back.
  virtual uint64_t nowMs() const = 0;
  // How long, in real time, a thread waiting for `unitMs` of this clock to
  // pass sleeps before it reads the clock again.
  virtual std::chrono::microseconds realWait(uint64_t unitMs) const = 0;
};
