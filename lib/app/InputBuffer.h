// The source and the buffer of the buffered input streams
// (BufferedInputStream, BlockingBufferedInputStream): bytes read from the
// source (not owned), handed out in order. Holds at most size() bytes;
// count() are not yet handed out.
#pragma once

#include <memory>

#include "lib/io/InputStream.h"

namespace classlib {

class InputBuffer {
 public:
  // NullPointerException `owner` + "<init>" for a null source,
  // IllegalArgumentException `owner` + "<init>" for a size below 1.
  InputBuffer(InputStream* source, int size, const char* owner);

  InputStream* source() const { return source_; }
  int size() const { return size_; }
  int count() const { return count_; }
  // The source's count plus the bytes buffered.
  int available() const { return source_->available() + count_; }
  // Replaces the contents by one read of the source for up to `wanted`
  // bytes (at most size()); returns what the read returned (an end of input
  // leaves the buffer empty).
  int fill(int wanted);
  // The next byte as 0..255; count() must be above 0.
  int take();
  // Copies the next `length` bytes (at most count()) to `to`.
  void take(uint8_t* to, int length);

 private:
  InputStream* source_;
  std::unique_ptr<uint8_t[]> bytes_;
  int size_;
  int position_ = 0;
  int count_ = 0;
};

}  // namespace classlib
