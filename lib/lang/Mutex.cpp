#include "lib/lang/Mutex.h"

#include <cstdlib>
#include <iostream>

#include "lib/lang/Exception.h"

namespace classlib {

namespace {

// Per thread: how many library Mutexes it holds, and the cancel state to
// give back when it releases the last one.
thread_local int tHeldMutexes = 0;
thread_local int tCancelStateBefore = PTHREAD_CANCEL_ENABLE;

void holdOffCancellation() {
  if (tHeldMutexes++ == 0) pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &tCancelStateBefore);
}

void restoreCancellation() {
  if (--tHeldMutexes > 0) return;
  int ignored;
  pthread_setcancelstate(tCancelStateBefore, &ignored);
}

}  // namespace

Mutex::Mutex() { pthread_mutex_init(&mutex_, nullptr); }

Mutex::~Mutex() {  // NOLINT(bugprone-exception-escape): unlocks only when held
  if (heldByCaller()) unlock();
  if (pthread_mutex_destroy(&mutex_) != 0) {
    std::cerr << "Mutex::~Mutex" << std::endl;
    std::abort();
  }
}

void Mutex::lock() {
  if (pthread_mutex_lock(&mutex_) != 0) throw new Exception("Mutex::lock");
  holdOffCancellation();
  owner_.store(pthread_self(), std::memory_order_relaxed);
}

void Mutex::unlock() {
  if (!heldByCaller()) throw new Exception("Mutex::unlock");
  owner_.store(pthread_t{}, std::memory_order_relaxed);
  const bool released = pthread_mutex_unlock(&mutex_) == 0;
  restoreCancellation();
  if (!released) throw new Exception("Mutex::unlock");
}

bool Mutex::heldByCaller() const {
  return pthread_equal(owner_.load(std::memory_order_relaxed), pthread_self()) != 0;
}

}  // namespace classlib
