// Collects writes in a buffer of its own and passes them to another stream
// (not owned) a full buffer at a time: each time the buffer fills, the
// virtual flush() writes it in one write of the target and flushes the
// target. Subclasses (the update engine's frame writer) may override
// flush() and see every full buffer go through it.
//
// There is no closed state: writing after close() goes on as far as the
// target accepts it. The destructor discards unflushed bytes and neither
// flushes nor closes the target; callers flush or close first.
//
// The target's exceptions pass through, except an IoException of the flush
// inside close(), which is dropped. When the target's write throws, the
// buffer keeps its bytes.
#pragma once

#include <memory>

#include "lib/io/OutputStream.h"
#include "lib/lang/Object.h"

namespace classlib {

class BufferedOutputStream : public Object, public OutputStream {
 public:
  static constexpr int kDefaultSize = 512;

  // NullPointerException "BufferedOutputStream<init>" for a null target,
  // IllegalArgumentException "BufferedOutputStream<init>" for a size below 1.
  explicit BufferedOutputStream(OutputStream* target, int size = kDefaultSize);
  BufferedOutputStream(const BufferedOutputStream&) = delete;
  BufferedOutputStream& operator=(const BufferedOutputStream&) = delete;
  ~BufferedOutputStream() override;

  // Flushes (dropping an IoException of that), then closes the target.
  void close() override;
  // Writes the buffered bytes, if any, in one write; then flushes the target.
  void flush() override;
  void write(const uint8_t* buffer, int length) override;
  void write(int byte) override;

 private:
  OutputStream* target_;
  std::unique_ptr<uint8_t[]> buffer_;
  int position_ = 0;  // next free byte of buffer_
  int size_;
  int room_;
};

}  // namespace classlib
