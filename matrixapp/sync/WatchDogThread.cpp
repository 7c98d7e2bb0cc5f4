/*
 * Times one deadline on a thread that the constructor starts and the destructor ends. Callers
 * change the armed flag, deadline and argument under mutex_; the thread looks at them again after
 * each wake-up and makes the call-back itself.
 */
#include "matrixapp/sync/WatchDogThread.h"

#include <chrono>

#include "matrixapp/base/Debug.h"
#include "platform/Env.h"

WatchDogThread::WatchDogThread(int32_t timeoutMs, Callback callback, size_t stackSize)
    : SimpleThread(stackSize), timeoutMs_(timeoutMs < 0 ? 0 : timeoutMs), callback_(callback) {
  // Qualified, since plain start() here would arm the timer instead.
  SimpleThread::start();
}

WatchDogThread::~WatchDogThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    changed_.notify_all();
  }
  // run() uses mutex_ and changed_ until it ends, so they must outlive it.
  waitForRunToEnd();
}

void WatchDogThread::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (armed_) return;
  armed_ = true;
  deadlineMs_ = platform::env().nowMs() + static_cast<uint64_t>(timeoutMs_);
  changed_.notify_all();
}

void WatchDogThread::start(uint32_t argument) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    argument_ = argument;
  }
  start();
}

void WatchDogThread::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = false;
  changed_.notify_all();
}

void WatchDogThread::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    if (waitForExpiry(lock)) expire(lock);
  }
}

bool WatchDogThread::waitForExpiry(std::unique_lock<std::mutex>& lock) {
  if (!armed_) {
    changed_.wait(lock);
    return false;
  }
  const platform::Env& env = platform::env();
  const uint64_t now = env.nowMs();
  if (now >= deadlineMs_) return true;
  // Woken early by stop, a new arming or the end: the caller looks again.
  changed_.wait_for(lock, std::chrono::microseconds(env.realMicros(deadlineMs_ - now)));
  return false;
}

void WatchDogThread::expire(std::unique_lock<std::mutex>& lock) {
  // Disarmed before the call-back, so a start() made during it sets a new deadline that stays
  // armed.
  armed_ = false;
  const uint32_t argument = argument_;
  // Unlocked, so the call-back can itself call start() or stop() without deadlocking on mutex_.
  lock.unlock();
  writeDiagLine("Timer Elapsed!");
  if (callback_) callback_(argument);
  lock.lock();
}
