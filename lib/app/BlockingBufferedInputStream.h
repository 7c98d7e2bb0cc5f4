// Buffers another stream (not owned) by reads of up to a whole buffer,
// which block in the source until it delivers (the update engine's data
// link: it delivers at least one byte or throws InterruptedIoException at
// its time-out, which passes through unchanged). A multi-byte read returns
// as soon as it has any byte and refills only while it has none, so a byte
// is never handed out twice; at the end of the source's input it returns
// what the source returned (-1 or 0), the one-byte read -1.
//
// No closed state: close() closes the source. The destructor leaves the
// source open.
#pragma once

#include "lib/app/InputBuffer.h"
#include "lib/lang/Object.h"

namespace classlib {

class BlockingBufferedInputStream : public Object, public InputStream {
 public:
  static constexpr int kDefaultSize = 512;

  // NullPointerException "BlockingBufferedInputStream<init>" for a null
  // source, IllegalArgumentException "BlockingBufferedInputStream<init>" for
  // a size below 1.
  explicit BlockingBufferedInputStream(InputStream* source, int size = kDefaultSize);
  BlockingBufferedInputStream(const BlockingBufferedInputStream&) = delete;
  BlockingBufferedInputStream& operator=(const BlockingBufferedInputStream&) = delete;
  ~BlockingBufferedInputStream() override;

  // The source's count plus the bytes buffered.
  int available() override;
  void close() override;
  int read(uint8_t* buffer, int length) override;
  int read() override;

 private:
  InputBuffer buffer_;
};

}  // namespace classlib
