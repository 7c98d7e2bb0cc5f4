// A first-in first-out queue of owned link packets between the device
// socket's thread and its callers, with waits bounded on the unit's
// monotonic clock: a taker gives up at its deadline whatever else the link
// does.
//
// Any number of threads may put and take. interruptWaiters() ends the takes
// blocked at that moment; close() ends every take, now and later, and
// refuses every put. The queue owns the packets it holds and deletes those
// left at destruction; nobody may be blocked in it then.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "matrixapp/base/UnitClock.h"
#include "matrixapp/update/engine/BdtpPacket.h"

class BdtpPacketQueue {
 public:
  // `clock` must outlive the queue.
  explicit BdtpPacketQueue(const UnitClock& clock = UnitClock::platform());
  BdtpPacketQueue(const BdtpPacketQueue&) = delete;
  BdtpPacketQueue& operator=(const BdtpPacketQueue&) = delete;

  // Appends the packet; false, and the packet deleted, once closed.
  bool put(std::unique_ptr<BdtpPacket> packet);
  // Waits for the head until the clock reaches `deadlineMs` (for ever
  // without one); nothing when the deadline passes, the wait is
  // interrupted or the queue is closed.
  std::unique_ptr<BdtpPacket> take(std::optional<uint64_t> deadlineMs);
  // The head, or nothing at once when the queue is empty.
  std::unique_ptr<BdtpPacket> poll();
  bool isEmpty() const;

  void interruptWaiters();
  void close();

 private:
  const UnitClock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_.
  std::deque<std::unique_ptr<BdtpPacket>> packets_;
  uint64_t interruptions_ = 0;  // counts interruptWaiters() calls
  bool closed_ = false;
};
