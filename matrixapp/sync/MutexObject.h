// The non-recursive lock most components embed. While a thread holds any
// MutexObject it cannot be cancelled: cancellation stays deferred until its
// last MutexObject is released (locks nest per thread), so no thread dies
// holding a lock. A cancellation requested meanwhile acts at the thread's
// next cancellation point after that release.
#pragma once

#include <pthread.h>

class MutexObject {
 public:
  MutexObject();
  MutexObject(const MutexObject&) = delete;
  MutexObject& operator=(const MutexObject&) = delete;
  ~MutexObject();

  // Blocks until the lock is taken; false (traced) when locking failed.
  // A thread that acquires a lock it holds blocks for ever.
  bool acquireLock();
  // Releases a lock the calling thread holds; false (traced) on failure.
  // Pair every successful acquireLock() with one releaseLock().
  bool releaseLock();

 private:
  pthread_mutex_t mutex_;
  bool initialised_ = false;
};

// Holds a MutexObject for a scope, so every path releases it.
class ScopedLock {
 public:
  explicit ScopedLock(MutexObject& mutex) : mutex_(mutex), locked_(mutex.acquireLock()) {}
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  ~ScopedLock() {
    if (locked_) mutex_.releaseLock();
  }
  bool locked() const { return locked_; }

 private:
  MutexObject& mutex_;
  const bool locked_;
};
