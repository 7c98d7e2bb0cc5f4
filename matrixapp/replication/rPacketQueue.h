// The bounded queue of replicated packets in front of one peer. get()
// waits at most once: for an item, a wake(), or, with a timed wait set,
// until that much unit time passed on the unit clock.
//
// `mutex_` guards every field; any thread may call any operation.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "matrixapp/base/UnitClock.h"
#include "matrixapp/replication/rPacket.h"

class rPacketQueue {
 public:
  // `clock` must outlive the queue.
  rPacketQueue(size_t capacity, const UnitClock& clock);

  // False, the item left to the caller, when `capacity` items wait.
  [[nodiscard]] bool put(rPacketRef item);
  // The front item; null after a wake(), a time-out or a spurious wake-up.
  rPacketRef get();
  void setTimedWait(uint64_t unitMs);
  bool isEmpty() const;
  size_t size() const;
  // Ends one wait of get() (or the next one) with null.
  void wake();
  // Takes every waiting item out.
  std::deque<rPacketRef> drain();

 private:
  bool waitTimed(std::unique_lock<std::mutex>& hold);

  const size_t capacity_;
  const UnitClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<rPacketRef> items_;
  bool timedWait_ = false;
  uint64_t waitMs_ = 0;
  bool woken_ = false;
};
