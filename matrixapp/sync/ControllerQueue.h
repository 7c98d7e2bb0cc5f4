// The bounded blocking first-in-first-out queue that hands work from thread
// to thread: producers wait while it is full, consumers while it is empty,
// so a fast producer slows to its consumer's pace and nothing is lost. The
// queue owns what it holds: put() takes an item, get() hands it to the
// consumer, and items still stored when the queue is destroyed are freed
// with it.
//
// ControllerQueue carries received messages; ControllerQueueOf<Item> is the
// same queue for other items (route requests).
//
// Any number of producers and consumers may use one queue. A thread blocked
// in put() or get() can be cancelled; the lock is held only for the short
// update of the sequence, which has no cancellation point.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "matrixapp/base/QueuedMessage.h"

namespace controller_queue {

constexpr size_t kReportAbove = 50;

void reportUnusableSize(int32_t maxQueueSize);
void reportFull();
void reportSize(size_t stored);

// Counts a thread in put()/get() for as long as it is there, including
// when it leaves by cancellation (the unwinding runs the destructor with
// the lock held again).
class Visit {
 public:
  Visit(int& users, std::condition_variable& drained) : users_(users), drained_(drained) {
    ++users_;
  }
  ~Visit() {
    if (--users_ == 0) drained_.notify_all();
  }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

 private:
  int& users_;
  std::condition_variable& drained_;
};

}  // namespace controller_queue

template <class Item>
class ControllerQueueOf {
 public:
  // A negative size is traced and gives a queue that refuses every put.
  explicit ControllerQueueOf(int32_t maxQueueSize) : maxQueueSize_(maxQueueSize) {
    if (maxQueueSize_ < 0) controller_queue::reportUnusableSize(maxQueueSize_);
  }
  ControllerQueueOf(const ControllerQueueOf&) = delete;
  ControllerQueueOf& operator=(const ControllerQueueOf&) = delete;
  // shutdown(), then frees the queue and the items still stored.
  ~ControllerQueueOf() { shutdown(); }

  // Waits for a free place and appends `item`. Above 50 stored items every
  // put prints the queue size. False only when the queue is shut down or
  // unusable; the item is then freed.
  bool put(std::unique_ptr<Item> item) {
    size_t stored = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      controller_queue::Visit visit(users_, drained_);
      // A plain loop: a cancellation that unwinds out of the predicate form
      // of wait() trips AddressSanitizer builds of g++.
      while (usable() && full()) notFull_.wait(lock);
      if (usable()) stored = append(item, lock);
    }
    return reported(stored);
  }

  // Appends `item` only when a place is free now, never waiting. False when
  // the queue is full, shut down or unusable; `item` then stays the
  // caller's.
  bool tryPut(std::unique_ptr<Item>& item) {
    size_t stored = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      controller_queue::Visit visit(users_, drained_);
      if (usable() && !full()) stored = append(item, lock);
    }
    return stored == 0 ? false : reported(stored);
  }

  // Waits for an item and takes the oldest. Null when the queue is shut
  // down (or unusable) and empty; consumers skip a null result.
  std::unique_ptr<Item> get() {
    std::unique_lock<std::mutex> lock(mutex_);
    controller_queue::Visit visit(users_, drained_);
    while (usable() && items_.empty()) notEmpty_.wait(lock);
    if (items_.empty()) return nullptr;
    std::unique_ptr<Item> item = std::move(items_.front());
    items_.pop_front();
    notFull_.notify_one();
    return item;
  }

  // Wakes every waiting thread and waits until all have left put() and
  // get(), so the queue may be destroyed. Later puts are refused and gets
  // return null once the queue is empty.
  void shutdown() {
    std::unique_lock<std::mutex> lock(mutex_);
    shutDown_ = true;
    notFull_.notify_all();
    notEmpty_.notify_all();
    drained_.wait(lock, [this] { return users_ == 0; });
  }

  // Test hook: the threads inside put() or get() now.
  int usersForTesting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return users_;
  }

  int32_t maxQueueSize() const { return maxQueueSize_; }
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }

 private:
  // Each of these expects mutex_ to be held.
  bool usable() const { return maxQueueSize_ >= 0 && !shutDown_; }
  bool full() const { return items_.size() >= static_cast<size_t>(maxQueueSize_); }
  // Stores `item` and wakes a consumer with `lock` let go meanwhile (the
  // caller's visit keeps the queue alive): woken under the lock, the
  // consumer would at once wait for it again.
  size_t append(std::unique_ptr<Item>& item, std::unique_lock<std::mutex>& lock) {
    items_.push_back(std::move(item));
    const size_t stored = items_.size();
    lock.unlock();
    notEmpty_.notify_one();
    lock.lock();
    return stored;
  }

  // Reports a put that stored nothing (0) or a long queue; the put's result.
  static bool reported(size_t stored) {
    if (stored == 0) {
      controller_queue::reportFull();
      return false;
    }
    if (stored > controller_queue::kReportAbove) controller_queue::reportSize(stored);
    return true;
  }

  const int32_t maxQueueSize_;
  mutable std::mutex mutex_;
  std::condition_variable notFull_;
  std::condition_variable notEmpty_;
  std::condition_variable drained_;
  std::deque<std::unique_ptr<Item>> items_;
  int users_ = 0;  // threads inside put() or get()
  bool shutDown_ = false;
};

// The receive queue and the event queue: messages with their source port.
class ControllerQueue : public ControllerQueueOf<QueuedMessage> {
 public:
  using ControllerQueueOf<QueuedMessage>::ControllerQueueOf;
};
