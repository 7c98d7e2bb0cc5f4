// A ring of RBuf slots that holds whole packets, one per slot, so packet
// boundaries survive without length fields. All slots are allocated at
// construction; push and pop copy. No locks: one thread at a time (see
// MonitoredQueue for the locked form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "matrixapp/base/RBuf.h"

class rqueue {
 public:
  static constexpr uint16_t kDefaultSlots = 64;
  static constexpr uint16_t kDefaultSlotSize = 256;

  // `slots` slots (at least 1) of `slotSize` bytes, Empty.
  explicit rqueue(uint16_t slots = kDefaultSlots, uint16_t slotSize = kDefaultSlotSize);
  rqueue(const rqueue&) = delete;
  rqueue& operator=(const rqueue&) = delete;
  ~rqueue();

  // Stores one packet in the next slot. False, and nothing changes, when
  // the queue is Full or `n` exceeds the slot size.
  bool push(const uint8_t* bytes, size_t n);
  // Moves the oldest packet to `out` (room for slotSize() bytes); returns
  // its length, 0 when Empty.
  uint16_t pop(uint8_t* out);

  // Slots in use.
  uint16_t count() const { return indices_.count(); }
  uint16_t slotSize() const { return slotSize_; }
  // Drops every packet.
  void clear();

 private:
  RingIndices indices_;
  const uint16_t slotSize_;
  std::vector<RBuf> slots_;
};
