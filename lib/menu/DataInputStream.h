// Reads booleans, bytes and big-endian 16- and 32-bit integers from another
// stream (not owned; close() closes it, the destructor leaves it alone).
// The plain stream operations are passed to the source unchanged, and so
// are its exceptions.
//
// An end of stream inside a value throws EofException: "...::readBoolean"
// and "...::readByte" for one byte, "DataInputStream::readFully" for more.
// A source that delivers no byte without being at its end counts as ended,
// so a read never spins on it.
#pragma once

#include "lib/io/InputStream.h"
#include "lib/lang/Object.h"

namespace classlib {

class DataInputStream : public Object, public InputStream {
 public:
  // NullPointerException "DataInputStream<init>" for a null source.
  explicit DataInputStream(InputStream* source);
  DataInputStream(const DataInputStream&) = delete;
  DataInputStream& operator=(const DataInputStream&) = delete;
  ~DataInputStream() override;

  int available() override { return source_->available(); }
  void close() override { source_->close(); }
  int read(uint8_t* buffer, int length) override { return source_->read(buffer, length); }
  int read() override { return source_->read(); }

  // True for any byte but 0.
  virtual bool readBoolean();
  virtual uint8_t readByte();
  // Four bytes, most significant first.
  virtual int readInt();
  // Two bytes, most significant first: 0..65535 (not sign-extended).
  virtual int readShort();
  // Exactly `length` bytes into `buffer`; bytes read before an end of
  // stream stay there. readShort() and readInt() read through this one.
  virtual void readFully(uint8_t* buffer, int length);
  virtual void readFully(uint8_t* buffer, int offset, int length);

 private:
  InputStream* source_;
};

}  // namespace classlib
