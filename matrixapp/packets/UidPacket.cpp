/*
 * Adds the two Uids to the plain packet: they are read, written and printed right behind the
 * 4-byte header, destination first. The byte work itself is left to free helper functions of the
 * same names.
 */
#include "matrixapp/packets/UidPacket.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UidPacketHelpers.h"
#include "matrixapp/base/UnitIdentity.h"

void UidPacket::parseUids(const uint8_t* wire, size_t available) {
  ::parseUids(wire, available, destination_, source_);
}

void UidPacket::byteizeUids(uint8_t* out) const { ::byteizeUids(destination_, source_, out); }

void UidPacket::parseHeaderAndUids(const uint8_t* bytes, size_t size) {
  parseHeader(bytes);
  // The size must be at least 4, or the subtraction wraps and the helper is told of far too many
  // bytes. With 10 received bytes, 6 are available.
  parseUids(bytes + kHeaderSize, size - kHeaderSize);
}

void UidPacket::writeHeaderAndUids(uint8_t* out) const {
  writeHeader(out);
  byteizeUids(out + kHeaderSize);
}

void UidPacket::setUids(const Uid& destination) {
  setUids(destination, UnitIdentity::instance().uid());
}

void UidPacket::setUids(const Uid& destination, const Uid& source) {
  destination_ = destination;
  source_ = source;
}

void UidPacket::printUids(std::ostream& out, uint32_t mask) const {
  if (mask & PacketPrintMask::DEST_UID) out << " Dest" << destination_;
  if (mask & PacketPrintMask::SOURCE_UID) out << " Src" << source_;
}
