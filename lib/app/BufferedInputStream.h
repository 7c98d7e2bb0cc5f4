// Buffers another stream (not owned) without ever blocking in it: a refill
// reads only what the source reports as available, and nothing when it
// reports 0 or less. A read returns what it could get: 0 bytes (or -1 for
// the one-byte read) when nothing is available.
//
// No closed state: close() closes the source. The destructor leaves the
// source open. The source's exceptions pass through unchanged.
#pragma once

#include "lib/app/InputBuffer.h"
#include "lib/lang/Object.h"

namespace classlib {

class BufferedInputStream : public Object, public InputStream {
 public:
  // NullPointerException "BufferedInputStream<init>" for a null source,
  // IllegalArgumentException "BufferedInputStream<init>" for a size below 1.
  BufferedInputStream(InputStream* source, int size);
  BufferedInputStream(const BufferedInputStream&) = delete;
  BufferedInputStream& operator=(const BufferedInputStream&) = delete;
  ~BufferedInputStream() override;

  // The source's count plus the bytes buffered.
  int available() override;
  void close() override;
  int read(uint8_t* buffer, int length) override;
  int read() override;

 private:
  void refill();

  InputBuffer buffer_;
};

}  // namespace classlib
