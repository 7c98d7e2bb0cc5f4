/*
 * Keeps bytes in a fixed ring: RBuf moves the data and RingIndices tracks positions and status.
 * Each access tests the status, touches the byte, then advances the index.
 */
#include "matrixapp/base/RBuf.h"

#include "matrixapp/base/Debug.h"

uint16_t RingIndices::count() const {
  if (write_ > read_) return write_ - read_;
  // Wrapped: size 255, read 200, write 45 gives 55 + 45 = 100.
  if (write_ < read_) return size_ - read_ + write_;
  return status_ == RBufStatus::FULL ? size_ : 0;
}

void RingIndices::advanceWrite() {
  write_ = next(write_);
  // Equal indexes after a write can only mean full; after a read they mean empty.
  status_ = write_ == read_ ? RBufStatus::FULL : RBufStatus::PARTIAL;
}

void RingIndices::advanceRead() {
  read_ = next(read_);
  status_ = read_ == write_ ? RBufStatus::EMPTY : RBufStatus::PARTIAL;
}

void RingIndices::clear() {
  write_ = 0;
  read_ = 0;
  status_ = RBufStatus::EMPTY;
}

// Size 0 becomes 1, since next() could never wrap at 0. indices_ must be declared before storage_,
// which takes its size from it.
RBuf::RBuf(uint16_t size)
    : indices_(size == 0 ? 1 : size), storage_(new uint8_t[indices_.size()]()) {}

RBuf::~RBuf() {
  if (storage_) DIAG_IF(QUEUES) << "...RBuf destroyed...";
}

bool RBuf::put(uint8_t byte) {
  if (indices_.isFull()) return false;
  storage_[indices_.writeIndex()] = byte;
  indices_.advanceWrite();
  return true;
}

uint8_t RBuf::get() {
  if (indices_.isEmpty()) return 0;
  const uint8_t byte = storage_[indices_.readIndex()];
  indices_.advanceRead();
  return byte;
}

uint16_t RBuf::write(const uint8_t* bytes, size_t n) {
  DIAG_IF(QUEUES) << "Start write to ringbuffer: numbytes=" << n
                  << " :Status=" << static_cast<unsigned>(indices_.status());
  uint16_t stored = 0;
  while (stored < n && put(bytes[stored])) ++stored;
  return stored;
}

uint16_t RBuf::readAll(uint8_t* out) {
  // Taken before the loop because each get() lowers count().
  const uint16_t held = count();
  for (uint16_t i = 0; i < held; ++i) out[i] = get();
  return held;
}
