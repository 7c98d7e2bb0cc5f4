/*
 * Each parked station is counted once: leave() and reset() move it from waiting_ to releases_, and
 * waitForOthers() takes one release on its way out, so waiting_ already leaves out a station that
 * may go but has not woken.
 */
#include "matrixapp/update/RetryGate.h"

void RetryGate::reset() {
  std::lock_guard<std::mutex> hold(mutex_);
  releases_ += waiting_;
  waiting_ = 0;
  active_ = -1;
  released_.notify_all();
}

void RetryGate::enter() {
  std::lock_guard<std::mutex> hold(mutex_);
  ++active_;
}

void RetryGate::waitForOthers() {
  std::unique_lock<std::mutex> hold(mutex_);
  // With three stations entered active_ is 2: two wait, the third returns here.
  if (waiting_ >= active_) return;
  ++waiting_;
  const uint64_t deadline = clock_.nowMs() + kMaxWaitMs;
  while (releases_ == 0) {
    if (clock_.nowMs() >= deadline) {
      --waiting_;
      return;
    }
    released_.wait_for(hold, clock_.realWait(deadline - clock_.nowMs()));
  }
  --releases_;
}

void RetryGate::leave() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (waiting_ > 0) {
    --waiting_;
    ++releases_;
    released_.notify_one();
  }
  if (active_ > -1) --active_;
}

int32_t RetryGate::waiting() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return waiting_;
}

int32_t RetryGate::active() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return active_;
}
