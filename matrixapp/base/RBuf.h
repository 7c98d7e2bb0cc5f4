// Fixed-size rings of the link layer. RBuf is a byte ring: the frame
// assembly ring of every link transport, the retry copy of the polling side
// and the last-frame store of the station side. Storage is allocated once;
// nothing is allocated afterwards. No locks: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

enum class RBufStatus : uint8_t { EMPTY = 1, FULL = 2, PARTIAL = 3 };

// Read and write position of a ring of `size` places. They are equal both
// when the ring is empty and when it is full; the status tells the two
// apart, so all places are usable.
class RingIndices {
 public:
  explicit RingIndices(uint16_t size) : size_(size) {}

  uint16_t size() const { return size_; }
  uint16_t writeIndex() const { return write_; }
  uint16_t readIndex() const { return read_; }
  RBufStatus status() const { return status_; }
  bool isEmpty() const { return status_ == RBufStatus::EMPTY; }
  bool isFull() const { return status_ == RBufStatus::FULL; }
  // Places in use.
  uint16_t count() const;

  // Call after storing at writeIndex() / taking from readIndex().
  void advanceWrite();
  void advanceRead();
  void clear();

 private:
  uint16_t next(uint16_t index) const { return index + 1 == size_ ? 0 : index + 1; }

  const uint16_t size_;
  uint16_t write_ = 0;
  uint16_t read_ = 0;
  RBufStatus status_ = RBufStatus::EMPTY;
};

class RBuf {
 public:
  static constexpr uint16_t kDefaultSize = 256;

  // A ring of `size` bytes (at least 1), Empty.
  explicit RBuf(uint16_t size = kDefaultSize);
  RBuf(RBuf&&) = default;
  RBuf& operator=(RBuf&&) = delete;
  ~RBuf();

  // Stores one byte; false when Full.
  bool put(uint8_t byte);
  // The oldest byte; 0 when Empty (check count() first).
  uint8_t get();
  // Stores bytes in order until `n` are stored or the ring is Full; returns
  // how many were stored.
  uint16_t write(const uint8_t* bytes, size_t n);
  // Moves every byte held, oldest first, to `out` (room for count() bytes)
  // and leaves the ring Empty. Returns how many were moved.
  uint16_t readAll(uint8_t* out);

  uint16_t count() const { return indices_.count(); }
  RBufStatus status() const { return indices_.status(); }
  uint16_t getSize() const { return indices_.size(); }
  // Empty again; the stored bytes are not erased.
  void clear() { indices_.clear(); }

 private:
  RingIndices indices_;
  std::unique_ptr<uint8_t[]> storage_;
};
