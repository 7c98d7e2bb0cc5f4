// An rqueue behind a MutexObject: the transmit queue of a user-station port.
// Any thread that sends to the station pushes; the port's link thread pops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrixapp/base/rqueue.h"
#include "matrixapp/sync/MutexObject.h"

class MonitoredQueue {
 public:
  explicit MonitoredQueue(uint16_t slots = rqueue::kDefaultSlots,
                          uint16_t slotSize = rqueue::kDefaultSlotSize);

  // Queues one packet; false (traced) when the queue is full, the packet is
  // longer than a slot, or the lock cannot be taken.
  bool pushBuffer(const uint8_t* bytes, size_t n);
  // Moves the oldest packet to `out` (room for slotSize() bytes); returns
  // its length, 0 when there is none.
  uint16_t popBuffer(uint8_t* out);
  bool hasData();
  void clear();

  uint16_t slotSize() const { return queue_.slotSize(); }

 private:
  MutexObject mutex_;
  rqueue queue_;
};
