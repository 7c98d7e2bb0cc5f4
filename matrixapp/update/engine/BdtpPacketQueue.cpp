/*
 * Hands packets from putters to takers under one mutex and one condition variable. Each change is
 * made under the lock and signalled after its release, so a woken thread need not wait for the
 * signaller. take() rechecks the state after each wake-up, which also covers spurious ones.
 */
#include "matrixapp/update/engine/BdtpPacketQueue.h"

BdtpPacketQueue::BdtpPacketQueue(const UnitClock& clock) : clock_(clock) {}

bool BdtpPacketQueue::put(std::unique_ptr<BdtpPacket> packet) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    packets_.push_back(std::move(packet));
  }
  changed_.notify_one();
  return true;
}

std::unique_ptr<BdtpPacket> BdtpPacketQueue::take(std::optional<uint64_t> deadlineMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A count, unlike a flag, needs no reset: takes already waiting see it differ, later ones start
  // from the new value.
  const uint64_t interruptionsAtStart = interruptions_;
  while (packets_.empty()) {
    if (closed_ || interruptions_ != interruptionsAtStart) return nullptr;
    if (!deadlineMs) {
      changed_.wait(lock);
      continue;
    }
    const uint64_t now = clock_.nowMs();
    if (now >= *deadlineMs) return nullptr;
    changed_.wait_for(lock, clock_.realWait(*deadlineMs - now));
  }
  // Closing wins over a filled queue: packets left behind are withheld here, though poll() still
  // hands them out.
  if (closed_) return nullptr;
  std::unique_ptr<BdtpPacket> head = std::move(packets_.front());
  packets_.pop_front();
  return head;
}

std::unique_ptr<BdtpPacket> BdtpPacketQueue::poll() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (packets_.empty()) return nullptr;
  std::unique_ptr<BdtpPacket> head = std::move(packets_.front());
  packets_.pop_front();
  return head;
}

bool BdtpPacketQueue::isEmpty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return packets_.empty();
}

void BdtpPacketQueue::interruptWaiters() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++interruptions_;
  }
  changed_.notify_all();
}

void BdtpPacketQueue::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}
