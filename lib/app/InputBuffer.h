// The buffer of the buffered input streams (BufferedInputStream,
// BlockingBufferedInputStream): bytes read from a source, handed out in
// order. Holds at most size() bytes; count() are not yet handed out.
#pragma once

#include <memory>

#include "lib/InputStream.h"

namespace classlib {

class InputBuffer {
 public:
  // `size` must be above 0.
  explicit InputBuffer(int size);

  int size() const { return size_; }
  int count() const { return count_; }
  // Replaces the contents by one source->read() of up to `wanted` bytes
  // (at most size()); returns what the read returned (an end of input
  // leaves the buffer empty).
  int fill(InputStream* source, int wanted);
  // The next byte as 0..255; count() must be above 0.
  int take();
  // Copies the next `length` bytes (at most count()) to `to`.
  void take(uint8_t* to, int length);

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  int size_;
  int position_ = 0;
  int count_ = 0;
};

}  // namespace classlib
