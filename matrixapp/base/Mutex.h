// A std::mutex the compiler's lock analysis knows (ThreadAnnotations.h):
// members marked GUARDED_BY(a Mutex) are touched only under it, functions
// marked REQUIRES(it) are called only with it held. Not recursive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "matrixapp/base/ThreadAnnotations.h"

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex for a scope. The waits release it while they block and
// hold it again when they return, as the analysis assumes: a caller tests
// its condition in a loop around the wait, in its own code, where the
// analysis sees the lock held (a predicate lambda would be checked as a
// function of its own, without it).
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() RELEASE() {}

  // Until `condition` is notified (or a spurious wake-up).
  void wait(std::condition_variable& condition) { condition.wait(lock_); }
  // Until `condition` is notified or `timeout` has passed.
  template <class Rep, class Period>
  std::cv_status waitFor(std::condition_variable& condition,
                         const std::chrono::duration<Rep, Period>& timeout) {
    return condition.wait_for(lock_, timeout);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};
