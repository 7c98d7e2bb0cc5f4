#include "lib/app/Semaphore.h"

#include <climits>

#include "lib/lang/Exception.h"
#include "platform/NoCancel.h"

namespace classlib {

namespace {

// Holds a native mutex for a scope.
class NativeMutexLock {
 public:
  explicit NativeMutexLock(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
  NativeMutexLock(const NativeMutexLock&) = delete;
  NativeMutexLock& operator=(const NativeMutexLock&) = delete;
  ~NativeMutexLock() { pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t& mutex_;
};

}  // namespace

// A thread's stay in wait(), with the semaphore's mutex held (the native
// wait gives it back meanwhile). Leaving, also by the unwinding of a
// cancellation, settles the counts and lets a waiting destructor go on.
class Semaphore::Wait {
 public:
  explicit Wait(Semaphore& semaphore) : semaphore_(semaphore), lock_(semaphore.mutex_) {
    ++semaphore_.inside_;
  }
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;
  ~Wait() {
    if (blocked_) giveUpPlace();
    if (--semaphore_.inside_ == 0) pthread_cond_broadcast(&semaphore_.waitersLeft_);
  }

  // Waits for a unit handed over by signal() or releaseAll(), and takes it.
  void block() {
    ++semaphore_.blocked_;
    blocked_ = true;
    while (semaphore_.handedOver_ == 0)
      pthread_cond_wait(&semaphore_.unitHandedOver_, &semaphore_.mutex_);
    --semaphore_.handedOver_;
    blocked_ = false;
  }

 private:
  // A cancelled waiter takes nothing: its place among the blocked goes, or,
  // when every blocked waiter already has a unit, one unit goes back.
  void giveUpPlace() {
    if (semaphore_.blocked_ > 0) {
      --semaphore_.blocked_;
    } else {
      --semaphore_.handedOver_;
      ++semaphore_.count_;
    }
  }

  Semaphore& semaphore_;
  NativeMutexLock lock_;
  bool blocked_ = false;
};

Semaphore::Semaphore(const String& name, int startCount) : name_(name), count_(startCount) {
  if (startCount < 0)
    throw new Exception(String("Semaphore(int , int ): startCount=") + startCount);
  const bool made = pthread_mutex_init(&mutex_, nullptr) == 0;
  if (made && pthread_cond_init(&unitHandedOver_, nullptr) == 0) {
    if (pthread_cond_init(&waitersLeft_, nullptr) == 0) return;
    pthread_cond_destroy(&unitHandedOver_);
  }
  if (made) pthread_mutex_destroy(&mutex_);
  throw new Exception(name_ + " Semaphore::init failed!");
}

Semaphore::~Semaphore() {
  {
    platform::NoCancel whole;  // the wait below must not unwind out of a destructor
    NativeMutexLock lock(mutex_);
    // Woken again each round: a thread that came in meanwhile is let out too.
    for (wakeEveryWaiter(); inside_ > 0; wakeEveryWaiter())
      pthread_cond_wait(&waitersLeft_, &mutex_);
  }
  pthread_cond_destroy(&waitersLeft_);
  pthread_cond_destroy(&unitHandedOver_);
  pthread_mutex_destroy(&mutex_);
}

void Semaphore::wait() {
  Wait stay(*this);
  if (count_ > 0) {
    --count_;
    return;
  }
  stay.block();
}

void Semaphore::signal() {
  NativeMutexLock lock(mutex_);
  if (blocked_ > 0) {
    --blocked_;
    ++handedOver_;
    pthread_cond_signal(&unitHandedOver_);
    return;
  }
  if (count_ == INT_MAX) throw new Exception(name_ + " Semaphore::signal");
  ++count_;
}

void Semaphore::releaseAll() {
  NativeMutexLock lock(mutex_);
  wakeEveryWaiter();
}

void Semaphore::wakeEveryWaiter() {
  handedOver_ += blocked_;
  blocked_ = 0;
  if (count_ == 0) count_ = 1;
  pthread_cond_broadcast(&unitHandedOver_);
}

}  // namespace classlib
