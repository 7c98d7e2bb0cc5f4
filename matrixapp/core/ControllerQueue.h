// The bounded blocking first-in-first-out queue of pointers that hands work
// from thread to thread: producers wait while it is full, consumers while it
// is empty, so a fast producer slows to its consumer's pace and nothing is
// lost. The queue never owns, copies or frees what the pointers point to:
// once put() succeeds the consumer owns the item.
//
// Any number of producers and consumers may use one queue. A thread blocked
// in put() or get() can be cancelled; the lock is held only for the short
// update of the sequence, which has no cancellation point.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

class ControllerQueue {
 public:
  // A negative size is traced and gives a queue that refuses every put.
  explicit ControllerQueue(int32_t maxQueueSize);
  ControllerQueue(const ControllerQueue&) = delete;
  ControllerQueue& operator=(const ControllerQueue&) = delete;
  // shutdown(), then frees the queue. Pointers still stored are not freed.
  ~ControllerQueue();

  // Waits for a free place and appends `item`. Above 50 stored items every
  // put prints the queue size. False only when the queue is shut down or
  // unusable; the item then stays the caller's.
  bool put(void* item);
  // Waits for an item and takes the oldest. Null when the queue is shut
  // down (or unusable) and empty; consumers skip a null result.
  void* get();

  // Wakes every waiting thread and waits until all have left put() and
  // get(), so the queue may be destroyed. Later puts are refused and gets
  // return null once the queue is empty.
  void shutdown();

  int32_t maxQueueSize() const { return maxQueueSize_; }
  size_t size() const;

 private:
  bool usable() const { return maxQueueSize_ >= 0 && !shutDown_; }
  void leave();

  const int32_t maxQueueSize_;
  mutable std::mutex mutex_;
  std::condition_variable notFull_;
  std::condition_variable notEmpty_;
  std::condition_variable drained_;
  std::deque<void*> items_;
  int users_ = 0;  // threads inside put() or get()
  bool shutDown_ = false;
};
