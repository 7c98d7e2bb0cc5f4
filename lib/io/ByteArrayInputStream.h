// Reads the bytes of a caller's array. The array is neither copied nor
// owned and must outlive the stream. The stream can mark a place and go
// back to it. Closing is final: every later use but close() and a refused
// mark() throws IoException "ByteArrayInputStream::checkStatus: stream
// closed".
//
// Constructors throw NullPointerException "ByteArrayInputStream<init>" for
// a null array and IllegalArgumentException "ByteArrayInputStream<init>"
// for a negative length. Negative counts read or skip nothing.
#pragma once

#include "lib/io/InputStream.h"
#include "lib/lang/Object.h"

namespace classlib {

class ByteArrayInputStream : public Object, public InputStream {
 public:
  ByteArrayInputStream(const uint8_t* bytes, int length);
  ByteArrayInputStream(const ByteArrayInputStream&) = delete;
  ByteArrayInputStream& operator=(const ByteArrayInputStream&) = delete;
  // Closes; never throws.
  ~ByteArrayInputStream() override;

  // The bytes left.
  int available() override;
  void close() override;
  // -1 once no byte is left.
  int read() override;
  // The smaller of `length` and the bytes left; -1 once no byte is left.
  int read(uint8_t* buffer, int length) override;
  // Skips the smaller of `n` and the bytes left; returns that count.
  int skip(int n);
  // Remembers the current place for reset(); the limit is not used, but
  // a negative one throws IllegalArgumentException
  // "ByteArrayInputStream::mark: readAheadLimit < 0" (also once closed).
  void mark(int readAheadLimit);
  bool markSupported();
  // Back to the marked place, or to the start when nothing was marked.
  void reset();

 private:
  void checkStatus() const;

  const uint8_t* position_;
  const uint8_t* markPosition_;
  int remaining_;
  int markRemaining_;
  bool closed_ = false;
};

}  // namespace classlib
