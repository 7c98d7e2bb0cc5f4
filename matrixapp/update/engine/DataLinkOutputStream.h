// Writes a data-link device (BdtpSocket.h) through platform::Env, with the
// driver's write time-out. A write of a buffer makes one write call and
// does not retry what the driver did not take in time (the frame's
// checksum and the link protocol's repeats cover a cut frame).
//
// The descriptor is a copy of the socket's and is never closed here;
// close() only marks the stream closed. Used by one thread at a time.
#pragma once

#include "lib/io/FileDescriptor.h"
#include "lib/io/OutputStream.h"
#include "lib/lang/Object.h"

class DataLinkOutputStream : public classlib::Object, public classlib::OutputStream {
 public:
  // IoException "DataLinkOutputStream<init>" for a descriptor that is not valid.
  explicit DataLinkOutputStream(const classlib::FileDescriptor& descriptor);
  DataLinkOutputStream(const DataLinkOutputStream&) = delete;
  DataLinkOutputStream& operator=(const DataLinkOutputStream&) = delete;
  ~DataLinkOutputStream() override;

  void close() override;
  // Nothing is buffered: only the closed test.
  void flush() override;
  // One write call; a failed one is an InterruptedIoException with the
  // system's error text.
  void write(const uint8_t* buffer, int length) override;
  // The low 8 bits as one byte; InterruptedIoException when it cannot go
  // out within the write time-out.
  void write(int byte) override;

 private:
  // IoException "DataLinkOutputStream::checkStatus: data link closed".
  void checkStatus() const;

  classlib::FileDescriptor descriptor_;
  bool closed_ = false;
};
