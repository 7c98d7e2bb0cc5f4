// The bounded blocking first-in-first-out queue of messages that hands work
// from thread to thread: producers wait while it is full, consumers while it
// is empty, so a fast producer slows to its consumer's pace and nothing is
// lost. The queue owns what it holds: put() takes a message, get() hands it
// to the consumer, and messages still stored when the queue is destroyed
// are freed with it.
//
// Any number of producers and consumers may use one queue. A thread blocked
// in put() or get() can be cancelled; the lock is held only for the short
// update of the sequence, which has no cancellation point.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "matrixapp/base/QueuedMessage.h"

class ControllerQueue {
 public:
  // A negative size is traced and gives a queue that refuses every put.
  explicit ControllerQueue(int32_t maxQueueSize);
  ControllerQueue(const ControllerQueue&) = delete;
  ControllerQueue& operator=(const ControllerQueue&) = delete;
  // shutdown(), then frees the queue and the messages still stored.
  ~ControllerQueue();

  // Waits for a free place and appends `message`. Above 50 stored items
  // every put prints the queue size. False only when the queue is shut down
  // or unusable; the message is then freed.
  bool put(std::unique_ptr<QueuedMessage> message);
  // Waits for a message and takes the oldest. Null when the queue is shut
  // down (or unusable) and empty; consumers skip a null result.
  std::unique_ptr<QueuedMessage> get();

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
  std::deque<std::unique_ptr<QueuedMessage>> items_;
  int users_ = 0;  // threads inside put() or get()
  bool shutDown_ = false;
};
