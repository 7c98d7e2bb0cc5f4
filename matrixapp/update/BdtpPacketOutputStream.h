// Writes BDTP frames: each write() of a buffer sends it as the content of
// one frame (leader, escaped content, escaped checksum, trailer) and
// flushes it to the target. The frame is assembled in the 512-byte buffer
// of BufferedOutputStream, so it reaches the target in one write when it
// fits (in two when escapes make it longer).
//
// The target is not owned; close() closes it. Used by one thread at a time.
#pragma once

#include "lib/BufferedOutputStream.h"

class BdtpPacketOutputStream : public classlib::BufferedOutputStream {
 public:
  // NullPointerException "BufferedOutputStream<init>" for nullptr.
  explicit BdtpPacketOutputStream(classlib::OutputStream* out);
  ~BdtpPacketOutputStream() override;

  // Marks the stream closed and closes the target.
  void close() override;
  // The closed test, then the buffered bytes go to the target and it is
  // flushed.
  void flush() override;
  // Sends buffer[0..length) as one frame. Content longer than one packet
  // (256 bytes) is refused with IllegalArgumentException
  // "BdtpPacketOutputStream::write: content too long" before anything is
  // buffered.
  void write(const uint8_t* buffer, int length) override;
  // Unsupported: frames are written whole.
  void write(int byte) override;

 protected:
  // IoException "BdtpPacketOutputStream::checkStatus: data link closed".
  void checkStatus() const;

 private:
  void put(uint8_t byte) { BufferedOutputStream::write(static_cast<int>(byte)); }

  bool closed_ = false;
};
