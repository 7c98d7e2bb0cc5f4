#include "lib/app/SynchronizedQueue.h"

#include <chrono>
#include <climits>
#include <memory>

#include "lib/lang/Exception.h"
#include "platform/NoCancel.h"

namespace classlib {

namespace {

int checkedMaxQueueSize(int maxQueueSize) {
  if (maxQueueSize < 0)
    throw new IllegalArgumentException(String("SynchronizedQueue<init>: maxQueueSize=") +
                                       maxQueueSize);
  return maxQueueSize;
}

}  // namespace

// A caller's stay in put() or get(), counted until it has left, also by
// the unwinding of a cancellation; first in and last out of either, so
// nothing of the queue is touched once it is gone.
class SynchronizedQueue::Call {
 public:
  explicit Call(SynchronizedQueue& queue) : queue_(queue) {
    std::lock_guard<std::mutex> lock(queue_.callsMutex_);
    ++queue_.calls_;
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() {
    std::lock_guard<std::mutex> lock(queue_.callsMutex_);
    if (--queue_.calls_ == 0) queue_.callsLeft_.notify_all();
  }

 private:
  SynchronizedQueue& queue_;
};

SynchronizedQueue::SynchronizedQueue() : SynchronizedQueue(INT_MAX) {}

SynchronizedQueue::SynchronizedQueue(int maxQueueSize)
    : maxQueueSize_(checkedMaxQueueSize(maxQueueSize)),
      emptySemaphore_("SynchronizedQueue::emptySemaphore", 0),
      fullSemaphore_("SynchronizedQueue::fullSemaphore", maxQueueSize_) {}

SynchronizedQueue::~SynchronizedQueue() {
  platform::NoCancel whole;  // the wait below must not unwind out of a destructor
  std::unique_lock<std::mutex> lock(callsMutex_);
  // Woken again each round: a caller that had not reached its wait at the
  // first round may block there after it.
  do {
    releaseWaiters();
  } while (
      !callsLeft_.wait_for(lock, std::chrono::milliseconds(10), [this] { return calls_ == 0; }));
}

void SynchronizedQueue::put(Object* element) {
  Call call(*this);
  fullSemaphore_.wait();
  {
    MutexLock hold(lock_);
    if (StandardQueue::size() >= maxQueueSize_)
      throw new InterruptedException("SynchronizedQueue::put");
    LinkedList::addLast(element);
  }
  emptySemaphore_.signal();
}

Object* SynchronizedQueue::get() {
  Call call(*this);
  emptySemaphore_.wait();
  Object* head = nullptr;
  {
    MutexLock hold(lock_);
    if (StandardQueue::size() == 0) throw new InterruptedException("SynchronizedQueue::get");
    head = LinkedList::removeFirst();
  }
  fullSemaphore_.signal();
  return head;
}

bool SynchronizedQueue::isEmpty() const {
  MutexLock hold(lock_);
  return StandardQueue::isEmpty();
}

int SynchronizedQueue::size() const {
  MutexLock hold(lock_);
  return StandardQueue::size();
}

String SynchronizedQueue::toString() const {
  MutexLock hold(lock_);
  // Over the stored list (StandardQueue's iterator): the queue's own are refused.
  const std::unique_ptr<ListIterator> it(StandardQueue::listIterator(0));
  String text("[");
  for (bool first = true; it->hasNext(); first = false) {
    if (!first) text.append(", ");
    const Object* element = it->next();
    text.append(element == nullptr ? String("null") : element->toString());
  }
  return text.append("]");
}

Iterator* SynchronizedQueue::iterator() const {
  throw new RuntimeException("SynchronizedQueue::iterator: unsupported method!");
}

ListIterator* SynchronizedQueue::listIterator() const {
  throw new RuntimeException("SynchronizedQueue::listIterator: unsupported method!");
}

ListIterator* SynchronizedQueue::listIterator(int) const {
  throw new RuntimeException("SynchronizedQueue::listIterator: unsupported method!");
}

void SynchronizedQueue::releaseWaiters() {
  emptySemaphore_.releaseAll();
  fullSemaphore_.releaseAll();
}

}  // namespace classlib
