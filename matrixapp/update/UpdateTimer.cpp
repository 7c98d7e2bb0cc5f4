/*
 * Keeps one deadline and runs a callback on a private thread when the clock reaches it. start()
 * and stop() change the state under mutex_ and then notify; run() sleeps on the same condition
 * variable and looks at the state afresh after each wake. The first start() creates the thread and
 * the destructor joins it.
 */
#include "matrixapp/update/UpdateTimer.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitClock.h"

UpdateTimer::UpdateTimer(const UnitClock& clock, Expiry expiry)
    : clock_(clock), expiry_(std::move(expiry)) {}

UpdateTimer::~UpdateTimer() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void UpdateTimer::start(uint64_t ms) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    ++arming_;
    state_ = State::ARMED;
    deadlineMs_ = clock_.nowMs() + ms;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_all();
}

void UpdateTimer::stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    ++arming_;
    state_ = State::STOPPED;
  }
  wake_.notify_all();
}

bool UpdateTimer::isCurrent(uint64_t arming) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return state_ == State::EXPIRED && arming_ == arming;
}

void UpdateTimer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (state_ == State::ARMED) state_ = State::WAITING;
    if (state_ != State::WAITING) {
      wake_.wait(lock);
      continue;
    }
    const uint64_t now = clock_.nowMs();
    if (now >= deadlineMs_) {
      expire(lock);
      continue;
    }
    // Woken early (a new arming, a stop, or nothing): look again.
    wake_.wait_for(lock, clock_.realWait(deadlineMs_ - now));
  }
}

void UpdateTimer::expire(std::unique_lock<std::mutex>& lock) {
  state_ = State::EXPIRED;
  // Copied before the unlock: a start() during the callback raises arming_, say from 3 to 4, so
  // isCurrent(3) turns false and run() finds ARMED when the lock is back.
  const uint64_t arming = arming_;
  lock.unlock();
  DIAG_IF(CRITICAL_ERRORS) << "UpdateHandler::TimerThread::run. UPDATE HANDLING TIME EXPIRED.";
  expiry_(arming);
  lock.lock();
}
