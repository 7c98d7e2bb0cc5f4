// The non-recursive lock most components embed. While a thread holds any
// MutexObject it cannot be cancelled: cancellation stays deferred until its
// last MutexObject is released (locks nest per thread), so no thread dies
// holding a lock. A cancellation requested meanwhile acts at the thread's
// next cancellation point after that release.
// The lock analysis (matrixapp/base/ThreadAnnotations.h) knows it as a lock.
#pragma once

#include <pthread.h>

#include "matrixapp/base/ThreadAnnotations.h"

class CAPABILITY("mutex") MutexObject {
 public:
  MutexObject();
  MutexObject(const MutexObject&) = delete;
  MutexObject& operator=(const MutexObject&) = delete;
  ~MutexObject();

  // Blocks until the lock is taken; false (traced) when locking failed.
  // A thread that acquires a lock it holds blocks for ever.
  bool acquireLock() TRY_ACQUIRE(true);
  // Releases a lock the calling thread holds; false (traced) on failure.
  // Pair every successful acquireLock() with one releaseLock().
  bool releaseLock() RELEASE();

 private:
  pthread_mutex_t mutex_;
  bool initialised_ = false;
};

// Holds a MutexObject for a scope, so every path releases it.
class SCOPED_CAPABILITY ScopedLock {
 public:
  // The analysis counts the lock held for the scope, also when taking it
  // failed (traced; locked() then says false).
  explicit ScopedLock(MutexObject& mutex) ACQUIRE(mutex) NO_THREAD_SAFETY_ANALYSIS
      : mutex_(mutex),
        locked_(mutex.acquireLock()) {}
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  // Releases only a lock it took.
  ~ScopedLock() RELEASE() NO_THREAD_SAFETY_ANALYSIS {
    if (locked_) mutex_.releaseLock();
  }
  bool locked() const { return locked_; }

 private:
  MutexObject& mutex_;
  const bool locked_;
};
