// The library's lock: one POSIX mutex with default attributes (not
// recursive: a thread that locks it twice blocks itself for ever).
//
// While a thread holds any library Mutex its cancellation is disabled, so
// a thread never ends holding a lock; a cancellation requested meanwhile
// acts at the thread's first cancellation point after its last Mutex is
// released (locks nest per thread). lock() itself is no cancellation point.
//
// Failures throw Exception "Mutex::lock" / "Mutex::unlock" by pointer
// (lib/lang/Exception.h). Lock order is the callers' business.
#pragma once

#include <pthread.h>

#include <atomic>

#include "lib/lang/Object.h"

namespace classlib {

class Mutex : public Object {
 public:
  Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  // Releases the lock when the destroying thread holds it. No other thread
  // may hold it: a destructor cannot throw, so a mutex that refuses to be
  // destroyed ends the process (abort, "Mutex::~Mutex" on standard error).
  ~Mutex() override;  // NOLINT(bugprone-exception-escape): unlocks only when held

  // Blocks until the calling thread holds the lock.
  void lock();
  // Releases the lock; Exception "Mutex::unlock" when the calling thread
  // does not hold it (the mutex is then left as it was).
  void unlock();

 private:
  bool heldByCaller() const;

  pthread_mutex_t mutex_;
  // The thread holding the lock, 0 for none (glibc never gives a thread the
  // id 0); set and cleared only by the holder, so a thread reading its own
  // id here holds the lock.
  std::atomic<pthread_t> owner_{};
};

// Holds a Mutex for a scope.
class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() { mutex_.unlock(); }  // NOLINT(bugprone-exception-escape): it holds it

 private:
  Mutex& mutex_;
};

}  // namespace classlib
