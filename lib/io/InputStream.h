// A source of bytes: files, descriptors, byte arrays, buffers over other
// streams, the update engine's data links. Reads take a buffer and a length
// (no offset). Failures are thrown (lib/lang/Exception.h), never returned.
//
// An interface: no state and not an Object; every concrete stream derives
// from Object as well. A stream is used by one thread at a time.
#pragma once

#include <cstdint>

namespace classlib {

class InputStream {
 public:
  virtual ~InputStream() = default;

  // The bytes the stream reports as readable now; each class says what it
  // reports (it may be 0 or negative).
  virtual int available() = 0;
  // Releases the source.
  virtual void close() = 0;
  // The next byte as 0..255, or -1 at the end of the stream.
  virtual int read() = 0;
  // Reads up to `length` bytes into `buffer`; returns the count, or -1 at
  // the end of the stream.
  virtual int read(uint8_t* buffer, int length) = 0;
};

}  // namespace classlib
