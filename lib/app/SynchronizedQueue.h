// The bounded blocking queue that hands objects from thread to thread: put()
// waits for a free place, get() for an element, first in first out. Any
// number of threads may put and get.
//
// Interruption: releaseWaiters() (and destruction) wakes every caller
// blocked in put() or get(); a woken caller whose condition still does not
// hold fails with InterruptedException "SynchronizedQueue::put" /
// "SynchronizedQueue::get" and leaves the elements as they were. A
// semaphore that had no unit gets one, so on a queue that is empty (for
// put(): full) the next call fails at once too, and the calls after that
// block again.
//
// Locking: the semaphore waits come before the queue's Mutex is taken and
// the signals after it is released; the list is read and changed only under
// it, so a caller cancelled in its wait (a cancellation point) holds no
// lock. isEmpty(), size() and toString() take it too. The list is a
// protected base: users reach only the queue's operations.
//
// Destruction wakes the callers still in put() or get() and waits until
// each has left before anything of the queue goes (a caller that comes in
// meanwhile is woken too). Owners still stop the threads that use the queue
// first where they can. The elements are not owned.
#pragma once

#include <condition_variable>
#include <mutex>

#include "lib/app/Semaphore.h"
#include "lib/app/StandardQueue.h"
#include "lib/lang/Mutex.h"

namespace classlib {

class SynchronizedQueue : public StandardQueue {
 public:
  // At most 2147483647 elements.
  SynchronizedQueue();
  // IllegalArgumentException "SynchronizedQueue<init>: maxQueueSize=<n>"
  // for a negative size.
  explicit SynchronizedQueue(int maxQueueSize);
  SynchronizedQueue(const SynchronizedQueue&) = delete;
  SynchronizedQueue& operator=(const SynchronizedQueue&) = delete;
  ~SynchronizedQueue() override;

  // Waits for a free place, appends. The element is not stored when the
  // call fails.
  void put(Object* element) override;
  // Waits for an element, removes and returns the head.
  Object* get() override;
  bool isEmpty() const override;
  int size() const override;
  // "[a, b]" of the elements in order.
  String toString() const override;
  // RuntimeException "SynchronizedQueue::iterator: unsupported method!" /
  // "SynchronizedQueue::listIterator: unsupported method!".
  Iterator* iterator() const override;
  ListIterator* listIterator() const override;
  ListIterator* listIterator(int index) const override;

  // Wakes every caller blocked in put() or get() (see above).
  void releaseWaiters();

 private:
  class Call;

  const int maxQueueSize_;
  mutable Mutex lock_;        // guards the list
  Semaphore emptySemaphore_;  // counts the elements get() may take
  Semaphore fullSemaphore_;   // counts the places put() may fill
  // The callers in put() or get(), guarded by callsMutex_.
  std::mutex callsMutex_;
  std::condition_variable callsLeft_;
  int calls_ = 0;
};

}  // namespace classlib
