// The 10-byte header of a message on the pipes to the main application,
// big-endian: header length (4 bytes) = 10, version (1) = 1, protocol (1),
// data length (4). Protocol 2: one application packet follows; 3: an
// extended header with a source port follows (the menu never sends it).
// A new header is not valid; setParameters() or readFrom() makes it so.
//
// Failures throw (by pointer): IllegalArgumentException
// "PipePacketHeader::setParameters: protocolId" / "...: dataLength";
// NullPointerException "PipePacketHeader::writeTo" / "...::readFrom" for no
// stream; RuntimeException "PipePacketHeader::writeTo" for a header not
// valid; IoException "PipePacketHeader::readFrom" for a header length other
// than 10 or a version other than 1 (the fields then keep what was read,
// the valid flag its earlier value); RuntimeException
// "PipePacketHeader::getDataLength" / "...::getProtocolId" on a header not
// valid; and what the streams throw.
//
// A value used by one thread; no lock.
#pragma once

#include "lib/io/InputStream.h"
#include "lib/io/OutputStream.h"
#include "lib/lang/Object.h"

class PipePacketHeader : public classlib::Object {
 public:
  static constexpr int kHeaderLength = 10;
  static constexpr int kVersion = 1;
  static constexpr int kPacketProtocol = 2;
  static constexpr int kExtendedProtocol = 3;

  PipePacketHeader() = default;
  ~PipePacketHeader() override;

  // Protocol 2 or 3 and a data length above 0; the header is then valid.
  void setParameters(int protocolId, int dataLength);
  // The 10 bytes in four writes (4, 1, 1 and 4 bytes).
  void writeTo(classlib::OutputStream* out) const;
  void readFrom(classlib::InputStream* in);

  int getDataLength() const;
  int getProtocolId() const;
  bool isValid() const { return valid_; }

  static bool isValidProtocolId(int protocolId) {
    return protocolId == kPacketProtocol || protocolId == kExtendedProtocol;
  }
  static bool isSupportedVersion(int version) { return version == kVersion; }

 private:
  int headerLength_ = 0;
  int dataLength_ = 0;
  int version_ = 0;
  int protocolId_ = 0;
  bool valid_ = false;
};
