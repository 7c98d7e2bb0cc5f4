/*
 * Checks, writes and reads the ten-byte header that precedes a message on the pipes. Setting the
 * valid flag is the last step of both setParameters() and readFrom(), and writeTo() and the
 * getters throw until one of them has succeeded.
 */
#include "menu/pipe/PipePacketHeader.h"

#include "lib/lang/Exception.h"
#include "lib/menu/DataInputStream.h"
#include "lib/menu/DataOutputStream.h"

PipePacketHeader::~PipePacketHeader() = default;

void PipePacketHeader::setParameters(int protocolId, int dataLength) {
  // Both checks come before the first assignment, so a refused call leaves earlier parameters in
  // force.
  if (!isValidProtocolId(protocolId))
    throw new classlib::IllegalArgumentException("PipePacketHeader::setParameters: protocolId");
  if (dataLength <= 0)
    throw new classlib::IllegalArgumentException("PipePacketHeader::setParameters: dataLength");
  protocolId_ = protocolId;
  dataLength_ = dataLength;
  valid_ = true;
}

void PipePacketHeader::writeTo(classlib::OutputStream* out) const {
  if (out == nullptr) throw new classlib::NullPointerException("PipePacketHeader::writeTo");
  if (!valid_) throw new classlib::RuntimeException("PipePacketHeader::writeTo");
  classlib::DataOutputStream data(out);
  data.writeInt(kHeaderLength);
  data.writeByte(kVersion);
  data.writeByte(protocolId_);
  // A data length of 21 goes out as 00 00 00 15.
  data.writeInt(dataLength_);
}

void PipePacketHeader::readFrom(classlib::InputStream* in) {
  if (in == nullptr) throw new classlib::NullPointerException("PipePacketHeader::readFrom");
  classlib::DataInputStream data(in);
  headerLength_ = data.readInt();
  // Refused before more is read, so just four bytes are consumed. Reading from the wrong place
  // shows up here: the text "1234" gives 0x31323334, not 10.
  if (headerLength_ != kHeaderLength) throw new classlib::IoException("PipePacketHeader::readFrom");
  version_ = data.readByte();
  if (!isSupportedVersion(version_)) throw new classlib::IoException("PipePacketHeader::readFrom");
  protocolId_ = data.readByte();
  dataLength_ = data.readInt();
  valid_ = true;
}

int PipePacketHeader::getDataLength() const {
  if (!valid_) throw new classlib::RuntimeException("PipePacketHeader::getDataLength");
  return dataLength_;
}

int PipePacketHeader::getProtocolId() const {
  if (!valid_) throw new classlib::RuntimeException("PipePacketHeader::getProtocolId");
  return protocolId_;
}
