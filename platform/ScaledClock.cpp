#include "platform/ScaledClock.h"

#include <time.h>

#include <cerrno>
#include <cmath>

namespace platform {

ScaledClock::ScaledClock(double scale)
    : scale_(std::isfinite(scale) && scale > 0 ? scale : 1.0) {}

uint64_t ScaledClock::realNowMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

uint64_t ScaledClock::nowMs() const {
  return static_cast<uint64_t>(static_cast<double>(realNowMicros()) / 1000.0 / scale_);
}

uint64_t ScaledClock::realMicros(uint64_t unitMs) const {
  return static_cast<uint64_t>(static_cast<double>(unitMs) * 1000.0 * scale_);
}

void ScaledClock::sleepMs(uint64_t unitMs) const {
  const uint64_t micros = realMicros(unitMs);
  timespec left{static_cast<time_t>(micros / 1000000u), static_cast<long>(micros % 1000000u) * 1000};
  // nanosleep is a cancellation point, so a sleeping thread stays cancellable.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
