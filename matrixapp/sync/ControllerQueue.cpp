#include "matrixapp/sync/ControllerQueue.h"

#include "matrixapp/base/Debug.h"

namespace {

constexpr size_t kReportAbove = 50;

// The waits below are plain loops: a cancellation that unwinds out of the
// predicate form of wait() trips AddressSanitizer builds of g++.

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

 private:
  int& users_;
  std::condition_variable& drained_;
};

}  // namespace

ControllerQueue::ControllerQueue(int32_t maxQueueSize) : maxQueueSize_(maxQueueSize) {
  if (maxQueueSize_ < 0)
    Diag() << "ControllerQueue::ControllerQueue: maxQueueSize=" << maxQueueSize_;
}

ControllerQueue::~ControllerQueue() { shutdown(); }

bool ControllerQueue::put(std::unique_ptr<QueuedMessage> message) {
  size_t stored = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    Visit visit(users_, drained_);
    while (usable() && items_.size() >= static_cast<size_t>(maxQueueSize_)) notFull_.wait(lock);
    if (usable()) {
      items_.push_back(std::move(message));
      stored = items_.size();
      notEmpty_.notify_one();
    }
  }
  if (stored == 0) {
    writeDiagLine("ControllerQueue::put() - queue full");
    return false;
  }
  if (stored > kReportAbove) Diag() << "ControllerQueue::put() - queue size() is " << stored;
  return true;
}

std::unique_ptr<QueuedMessage> ControllerQueue::get() {
  std::unique_lock<std::mutex> lock(mutex_);
  Visit visit(users_, drained_);
  while (usable() && items_.empty()) notEmpty_.wait(lock);
  if (items_.empty()) return nullptr;
  std::unique_ptr<QueuedMessage> item = std::move(items_.front());
  items_.pop_front();
  notFull_.notify_one();
  return item;
}

void ControllerQueue::shutdown() {
  std::unique_lock<std::mutex> lock(mutex_);
  shutDown_ = true;
  notFull_.notify_all();
  notEmpty_.notify_all();
  drained_.wait(lock, [this] { return users_ == 0; });
}

size_t ControllerQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.size();
}
