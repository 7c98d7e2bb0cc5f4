/*
 * Copies whole packets into and out of preallocated slots. indices_ picks the slot for both sides,
 * and push and pop advance it only after the copy, so a refused push leaves the ring as it was.
 */
#include "matrixapp/base/rqueue.h"

#include "matrixapp/base/Debug.h"

rqueue::rqueue(uint16_t slots, uint16_t slotSize)
    : indices_(slots == 0 ? 1 : slots), slotSize_(slotSize) {
  // indices_ is declared before slots_ and already holds the corrected count, so 0 requested slots
  // still give one.
  slots_.reserve(indices_.size());
  for (uint16_t i = 0; i < indices_.size(); ++i) slots_.emplace_back(slotSize_);
}

rqueue::~rqueue() { DIAG_IF(QUEUES) << "rqueue deleted... "; }

bool rqueue::push(const uint8_t* bytes, size_t n) {
  if (indices_.isFull()) {
    DIAG_IF(CRITICAL_ERRORS) << "rQueue FULL!! Write Index == " << indices_.writeIndex();
    return false;
  }
  DIAG_IF(QUEUES) << " SOQ:" << 0 << " EOQ:" << indices_.size() - 1
                  << " wIx:" << indices_.writeIndex() << " rIx:" << indices_.readIndex()
                  << " Status:" << static_cast<unsigned>(indices_.status());
  // Tested before the slot is touched, so an oversized packet changes nothing.
  if (n > slotSize_) return false;
  RBuf& slot = slots_[indices_.writeIndex()];
  slot.clear();
  slot.write(bytes, n);
  indices_.advanceWrite();
  return true;
}

uint16_t rqueue::pop(uint8_t* out) {
  if (indices_.isEmpty()) return 0;
  const uint16_t length = slots_[indices_.readIndex()].readAll(out);
  indices_.advanceRead();
  return length;
}

void rqueue::clear() {
  indices_.clear();
  for (RBuf& slot : slots_) slot.clear();
}
