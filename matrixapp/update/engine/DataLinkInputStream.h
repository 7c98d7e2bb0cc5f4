// Reads a data-link device (BdtpSocket.h) through platform::Env, with the
// driver's read time-out: a read that receives nothing in time is an
// InterruptedIoException, so a read never returns 0 and a reader above it
// never spins on an empty line.
//
// The descriptor is a copy of the socket's and is never closed here;
// close() only marks the stream closed. Used by one thread at a time.
#pragma once

#include "lib/io/FileDescriptor.h"
#include "lib/io/InputStream.h"
#include "lib/lang/Object.h"

class DataLinkInputStream : public classlib::Object, public classlib::InputStream {
 public:
  // IoException "DataLinkInputStream<init>" for a descriptor that is not valid.
  explicit DataLinkInputStream(const classlib::FileDescriptor& descriptor);
  DataLinkInputStream(const DataLinkInputStream&) = delete;
  DataLinkInputStream& operator=(const DataLinkInputStream&) = delete;
  ~DataLinkInputStream() override;

  // The bytes received and waiting (driver request; no closed test).
  int available() override;
  void close() override;
  // One byte, 0..255.
  int read() override;
  // Up to `length` bytes; returns the count, always above 0.
  int read(uint8_t* buffer, int length) override;

 private:
  // IoException "DataLinkInputStream::checkStatus: data link closed".
  void checkStatus() const;

  classlib::FileDescriptor descriptor_;
  bool closed_ = false;
};
