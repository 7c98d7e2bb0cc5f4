/*
 * Reads CLOCK_MONOTONIC and converts between its microseconds and unit milliseconds by one fixed
 * scale, so setting the wall clock moves no deadline.
 */
#include "platform/ScaledClock.h"

#include <time.h>

#include <cerrno>
#include <climits>
#include <cmath>

namespace platform {

ScaledClock::ScaledClock(double scale) : scale_(std::isfinite(scale) && scale > 0 ? scale : 1.0) {}

uint64_t ScaledClock::realNowMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

int ScaledClock::millisUntil(uint64_t deadline) {
  const uint64_t now = realNowMicros();
  if (now >= deadline) return 0;
  // Adding 999 rounds up: 1 microsecond left gives 1 ms, 1001 give 2.
  const uint64_t left = (deadline - now + 999) / 1000;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

uint64_t ScaledClock::nowMs() const {
  return static_cast<uint64_t>(static_cast<double>(realNowMicros()) / 1000.0 / scale_);
}

// At scale 0.5, 150 unit milliseconds are 75000 real microseconds.
uint64_t ScaledClock::realMicros(uint64_t unitMs) const {
  return static_cast<uint64_t>(static_cast<double>(unitMs) * 1000.0 * scale_);
}

int64_t ScaledClock::realTimeoutMicros(int unitMs) const {
  return unitMs < 0 ? -1 : static_cast<int64_t>(realMicros(static_cast<uint64_t>(unitMs)));
}

void ScaledClock::sleepMs(uint64_t unitMs) const {
  const uint64_t micros = realMicros(unitMs);
  // An interrupted nanosleep stores the remaining time in left, so the retry does not start the
  // full wait again.
  timespec left{static_cast<time_t>(micros / 1000000u),
                static_cast<long>(micros % 1000000u) * 1000};
  // nanosleep is a cancellation point, so a sleeping thread stays cancellable.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
