/*
 * Holds the packets waiting for one peer, refusing new ones when full and letting the reader sleep
 * until there is something to do.
 */
#include "matrixapp/replication/rPacketQueue.h"

#include "matrixapp/base/Debug.h"

rPacketQueue::rPacketQueue(size_t capacity, const UnitClock& clock)
    : capacity_(capacity), clock_(clock) {}

bool rPacketQueue::put(rPacketRef item) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (items_.size() >= capacity_) {
    DIAG_IF(CRITICAL_ERRORS) << "rPacketQueue::put() - queue full";
    return false;
  }
  items_.push_back(std::move(item));
  changed_.notify_one();
  return true;
}

rPacketRef rPacketQueue::get() {
  std::unique_lock<std::mutex> hold(mutex_);
  // A wake() that came before this call is still seen through `woken_`, so it is not lost.
  if (items_.empty() && !woken_) {
    if (timedWait_) {
      waitTimed(hold);
    } else {
      changed_.wait(hold, [this] { return !items_.empty() || woken_; });
    }
  }
  // Cleared whether or not an item is returned, so one wake() ends at most one wait.
  woken_ = false;
  if (items_.empty()) return nullptr;
  rPacketRef item = std::move(items_.front());
  items_.pop_front();
  return item;
}

bool rPacketQueue::waitTimed(std::unique_lock<std::mutex>& hold) {
  // The end is fixed once in unit time and checked again after every wake-up, so an early or
  // spurious one does not shorten the wait.
  const uint64_t end = clock_.nowMs() + waitMs_;
  for (;;) {
    const uint64_t now = clock_.nowMs();
    if (now >= end) return false;
    changed_.wait_for(hold, clock_.realWait(end - now));
    if (!items_.empty() || woken_) return true;
  }
}

void rPacketQueue::setTimedWait(uint64_t unitMs) {
  std::lock_guard<std::mutex> hold(mutex_);
  timedWait_ = true;
  waitMs_ = unitMs;
}

bool rPacketQueue::isEmpty() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return items_.empty();
}

size_t rPacketQueue::size() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return items_.size();
}

void rPacketQueue::wake() {
  std::lock_guard<std::mutex> hold(mutex_);
  woken_ = true;
  changed_.notify_all();
}

std::deque<rPacketRef> rPacketQueue::drain() {
  std::lock_guard<std::mutex> hold(mutex_);
  std::deque<rPacketRef> taken;
  // The swap empties the queue in one step, and the caller handles the items without the lock.
  taken.swap(items_);
  return taken;
}
