// Writes into a caller's array of fixed capacity; it never grows. The array
// is neither copied nor owned and must outlive the stream. A write that
// does not fit throws IoException "ByteArrayOutputStream::write" and writes
// nothing. Closing is final: every later use but close() throws IoException
// "ByteArrayOutputStream::checkStatus: stream closed".
//
// Constructors throw NullPointerException "ByteArrayOutputStream<init>" for
// a null array and IllegalArgumentException "ByteArrayOutputStream<init>"
// for a negative capacity.
#pragma once

#include "lib/io/OutputStream.h"
#include "lib/lang/Object.h"

namespace classlib {

class ByteArrayOutputStream : public Object, public OutputStream {
 public:
  ByteArrayOutputStream(uint8_t* bytes, int capacity);
  ByteArrayOutputStream(const ByteArrayOutputStream&) = delete;
  ByteArrayOutputStream& operator=(const ByteArrayOutputStream&) = delete;
  // Closes; never throws.
  ~ByteArrayOutputStream() override;

  void close() override;
  // Only checks that the stream is open.
  void flush() override;
  // IllegalArgumentException "ByteArrayOutputStream::write" for a negative
  // length.
  void write(const uint8_t* buffer, int length) override;
  void write(int byte) override;
  // The bytes written since construction or the last reset().
  int size();
  // Writes from the start of the array again.
  void reset();

 private:
  void checkStatus() const;

  uint8_t* start_;
  uint8_t* position_;
  int capacity_;
  int room_;
  bool closed_ = false;
};

}  // namespace classlib
