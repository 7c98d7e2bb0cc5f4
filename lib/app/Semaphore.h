// A counting semaphore: wait() takes a unit, blocking while there is none;
// signal() gives one, handing it straight to a blocked waiter when there is
// one. releaseAll() wakes every waiter at once, which is how the blocking
// queues are interrupted (lib/app/SynchronizedQueue.h).
//
// Built on a mutex and a condition variable with a count of the blocked
// waiters, so that releaseAll() reaches every one of them and a wait that a
// signal handler interrupts simply goes on waiting.
//
// Any number of threads may use one semaphore. wait() is a cancellation
// point (unless the thread holds a library Mutex); a cancelled waiter takes
// no unit. The destructor wakes the waiters and waits until each has left
// wait() before the semaphore goes; nobody may start a wait meanwhile.
#pragma once

#include <pthread.h>

#include "lib/lang/Object.h"

namespace classlib {

class Semaphore : public Object {
 public:
  // `name` appears in failure messages only. Exception
  // "Semaphore(int , int ): startCount=<n>" for a negative start count,
  // Exception "<name> Semaphore::init failed!" when the system refuses.
  Semaphore(const String& name, int startCount);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  ~Semaphore() override;

  // Blocks until a unit is there (or releaseAll() is called) and takes it.
  void wait();
  // Adds a unit, waking one blocked waiter. Exception "<name>
  // Semaphore::signal" when the count is already 2147483647.
  void signal();
  // Wakes every thread blocked in wait() now; afterwards a count of 0 is
  // 1 and a positive count is unchanged.
  void releaseAll();

 private:
  class Wait;

  // Under mutex_: what releaseAll() does.
  void wakeEveryWaiter();

  const String name_;
  pthread_mutex_t mutex_;
  pthread_cond_t unitHandedOver_;
  pthread_cond_t waitersLeft_;
  // Guarded by mutex_.
  int count_;
  int blocked_ = 0;     // waiters blocked without a unit yet
  int handedOver_ = 0;  // units given to blocked waiters, not yet taken
  int inside_ = 0;      // threads in wait()
};

}  // namespace classlib
