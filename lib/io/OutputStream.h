// A target of bytes: files, descriptors, byte arrays, buffers over other
// streams, print streams, the update engine's data links. Writes take a
// buffer and a length (no offset). Failures are thrown (lib/lang/Exception.h),
// never returned.
//
// An interface: no state and not an Object; every concrete stream derives
// from Object as well. A stream is used by one thread at a time.
#pragma once

#include <cstdint>

namespace classlib {

class OutputStream {
 public:
  virtual ~OutputStream() = default;

  // Releases the target.
  virtual void close() = 0;
  // Pushes buffered bytes on and flushes the target.
  virtual void flush() = 0;
  // Writes `length` bytes from `buffer`.
  virtual void write(const uint8_t* buffer, int length) = 0;
  // Writes the low 8 bits of `byte`.
  virtual void write(int byte) = 0;
};

}  // namespace classlib
