/*
 * Puts one lock around each operation on the rqueue and turns a failed lock into a refusal: false,
 * 0, or a clear that does nothing. hasData() is only a snapshot, since another thread may pop
 * before its caller does, so consumers must go by the result of popBuffer().
 */
#include "matrixapp/sync/MonitoredQueue.h"

#include "matrixapp/base/Debug.h"

MonitoredQueue::MonitoredQueue(uint16_t slots, uint16_t slotSize) : queue_(slots, slotSize) {}

bool MonitoredQueue::pushBuffer(const uint8_t* bytes, size_t n) {
  ScopedLock lock(mutex_);
  if (!lock.locked()) {
    DIAG_IF(CRITICAL_ERRORS)
        << "MonitoredQueue::pushBuffer  ERROR in pushBuffer, Could not acquire lock";
    return false;
  }
  if (queue_.push(bytes, n)) return true;
  DIAG_IF(CRITICAL_ERRORS) << "MonitoredQueue::pushBuffer Could not push data on to queue";
  return false;
}

uint16_t MonitoredQueue::popBuffer(uint8_t* out) {
  ScopedLock lock(mutex_);
  if (!lock.locked()) return 0;
  // Tested first so that an empty queue is traced under QUEUES as a normal state; a 0 from pop()
  // with packets stored is then a critical error.
  if (queue_.count() == 0) {
    DIAG_IF(QUEUES) << "MonitoredQueue::popBuffer() No Data on Queue";
    return 0;
  }
  const uint16_t length = queue_.pop(out);
  if (length == 0)
    DIAG_IF(CRITICAL_ERRORS) << "MonitoredQueue::popBuffer FAILED to get data off QUEUE!";
  return length;
}

bool MonitoredQueue::hasData() {
  ScopedLock lock(mutex_);
  return lock.locked() && queue_.count() > 0;
}

void MonitoredQueue::clear() {
  ScopedLock lock(mutex_);
  if (lock.locked()) queue_.clear();
}
