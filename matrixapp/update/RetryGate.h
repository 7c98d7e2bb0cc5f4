// Keeps the retries of a list update of user stations from competing with
// the stations still in their attempts: a station that failed waits at the
// gate before its next attempt while others of the same update are still
// at work, and each station that finishes lets one waiting station go. When
// every other station waits or is done, a failed station retries at once;
// so it does in single and sequential updates, where one station is active.
//
// A wait lasts at most kMaxWaitMs of unit time: a station whose others
// never finish still gets its retries.
//
// Locking: mutex_ guards every field and is held only inside the four
// operations; waitForOthers() waits on released_ without holding it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "matrixapp/base/UnitClock.h"

class RetryGate {
 public:
  static constexpr uint64_t kMaxWaitMs = 600000;

  // `clock` must outlive the gate.
  explicit RetryGate(const UnitClock& clock = UnitClock::platform()) : clock_(clock) {}
  RetryGate(const RetryGate&) = delete;
  RetryGate& operator=(const RetryGate&) = delete;

  // At the start of every update: nobody waits, nobody is active. Stations
  // of an earlier update still waiting go on.
  void reset();
  // A station starts its attempts.
  void enter();
  // Before a station's next attempt: waits while fewer stations wait than
  // others are active.
  void waitForOthers();
  // A station is done: one waiting station goes on.
  void leave();

  int32_t waiting() const;
  int32_t active() const;

 private:
  const UnitClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  int32_t waiting_ = 0;
  int32_t active_ = -1;   // stations that entered and have not left, minus one
  int32_t releases_ = 0;  // stations let go by leave() that have not woken yet
};
