// Cuts raw BDTP frames out of a byte stream: each read() of a buffer skips
// to the next leader 0x9B and returns the frame up to its trailer 0x9C,
// escapes still in place. A leader inside a frame starts the frame again.
//
// The source (not owned, never closed here) is read a byte at a time; put a
// buffering stream under it. Its exceptions (a read time-out of the data
// link) pass through unchanged and lose the frame begun. After any failure
// the next read seeks the next leader. Used by one thread at a time.
#pragma once

#include "lib/io/InputStream.h"
#include "lib/lang/Object.h"

class BdtpRawPacketInputStream : public classlib::Object, public classlib::InputStream {
 public:
  // NullPointerException "BdtpRawPacketInputStream<init>" for nullptr.
  explicit BdtpRawPacketInputStream(classlib::InputStream* source);
  BdtpRawPacketInputStream(const BdtpRawPacketInputStream&) = delete;
  BdtpRawPacketInputStream& operator=(const BdtpRawPacketInputStream&) = delete;
  ~BdtpRawPacketInputStream() override;

  // Unsupported (after the closed test).
  int available() override;
  // Marks the stream closed; the source stays open.
  void close() override;
  // Unsupported: frames are read whole.
  int read() override;
  // One raw frame into buffer[0..length); returns its byte count. A frame
  // longer than `length` fails with IoException "ByteArrayOutputStream::write"
  // before a byte is stored past the end. The end of the source's input
  // ends the read with IoException "BdtpRawPacketInputStream::seekLeaderCode"
  // (before a leader) or "BdtpRawPacketInputStream::read(Ubyte[],int)".
  int read(uint8_t* buffer, int length) override;

 protected:
  // IoException "BdtpRawPacketInputStream::checkStatus: stream closed".
  void checkStatus() const;

 private:
  void seekLeaderCode();

  classlib::InputStream* source_;
  bool closed_ = false;
};
