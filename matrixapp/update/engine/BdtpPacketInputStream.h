// Reads BDTP frames and hands out their content: a raw frame
// (BdtpRawPacketInputStream.h) is unescaped and its checksum tested. The
// content is a packet's bytes (BdtpPacket::readFrom reads them).
//
// Used by one thread at a time; after any failure the next read seeks the
// next leader.
#pragma once

#include "matrixapp/update/engine/BdtpFrame.h"
#include "matrixapp/update/engine/BdtpRawPacketInputStream.h"

class BdtpPacketInputStream : public BdtpRawPacketInputStream {
 public:
  // NullPointerException "BdtpRawPacketInputStream<init>" for nullptr.
  explicit BdtpPacketInputStream(classlib::InputStream* source);
  ~BdtpPacketInputStream() override;

  using BdtpRawPacketInputStream::read;
  // Reads one frame of at most min(length, 259) bytes as received and
  // stores its unescaped content in buffer[0..length), followed by the
  // checksum byte; returns the content's byte count. A frame of 2 or 3 bytes
  // gives IllegalArgumentException "...: bytesRead=<n>", an escape as the
  // last byte IoException "...: invalid escape sequence", a checksum that
  // does not add up BdtpInvalidChecksumException with the header's sequence
  // number.
  int read(uint8_t* buffer, int length) override;

 private:
  uint8_t frame_[BdtpFrame::kMaxUnescapedFrameLength];
};
