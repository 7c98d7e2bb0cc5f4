/*
 * Holds what the route packets with a station and pod Uid as body have in common. Derived classes
 * pass in their command when sending and their labels when printing, while the layout, size and
 * parsing stay here.
 */
#include "matrixapp/packets/route/RouteUidPairPacket.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"

RouteUidPairPacket::RouteUidPairPacket(uint8_t command, const Uid& destination, const Uid& kiv,
                                       const Uid& cip)
    : UidPacket(kApplicationAddress, command), kiv_(kiv), cip_(cip) {
  setLength(kSize);
  setUids(destination);
}

RouteUidPairPacket::RouteUidPairPacket(const uint8_t* bytes, size_t size)
    : kiv_(receivedUidAt(bytes, size, kKivOffset)), cip_(receivedUidAt(bytes, size, kCipOffset)) {
  parseHeaderAndUids(bytes, size);
}

void RouteUidPairPacket::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  // The two 8-byte Uids fill the body without a gap: 20 + 8 = 28 for the second, and 28 + 8 = 36,
  // which is kSize.
  kiv_.toBytes(out + kKivOffset);
  cip_.toBytes(out + kCipOffset);
}

void RouteUidPairPacket::printWith(std::ostream& out, uint32_t mask, const char* prefix,
                                   const char* infoHead) const {
  // When the prefix is declined nothing more is written, not even the line end.
  if (!printPrefix(out, mask, prefix)) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) out << infoHead << kiv_ << " Cip " << cip_;
  out << "\n";
}
