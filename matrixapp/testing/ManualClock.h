// Test helper: a unit clock that moves only when the test moves it, so ages
// and time-outs fall exactly where a test puts them. A thread waiting on it
// looks again every millisecond of real time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "matrixapp/base/UnitClock.h"

class ManualClock : public UnitClock {
 public:
  uint64_t nowMs() const override { return now_.load(); }
  std::chrono::microseconds realWait(uint64_t /*unitMs*/) const override {
    return std::chrono::milliseconds(1);
  }

  void set(uint64_t ms) { now_.store(ms); }
  void advance(uint64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<uint64_t> now_{0};
};
