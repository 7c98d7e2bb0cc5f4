/*
 * Forwards both clock calls to the platform environment through one object without state.
 */
#include "matrixapp/base/UnitClock.h"

#include "platform/Env.h"

namespace {

class PlatformClock : public UnitClock {
 public:
  uint64_t nowMs() const override { return platform::env().nowMs(); }
  std::chrono::microseconds realWait(uint64_t unitMs) const override {
    return std::chrono::microseconds(platform::env().realMicros(unitMs));
  }
};

}  // namespace

const UnitClock& UnitClock::platform() {
  // Built on the first call; C++ makes that initialization thread-safe.
  static const PlatformClock clock;
  return clock;
}
