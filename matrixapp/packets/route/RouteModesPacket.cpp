/*
 * Reads, writes and prints the two mode bytes for the packets that have no path.
 */
#include "matrixapp/packets/route/RouteModesPacket.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/route/RouteCodes.h"

RouteModesPacket::RouteModesPacket(uint8_t command, const Uid& destination, const Uid& source,
                                   int32_t keymse, int32_t video)
    : UidPacket(kApplicationAddress, command), keymse_(keymse), video_(video) {
  // 22 bytes give a length byte of 19.
  setLength(kSize);
  setUids(destination, source);
}

RouteModesPacket::RouteModesPacket(const uint8_t* bytes, size_t size)
    : keymse_(receivedByte(bytes, size, kKeymseOffset)),
      video_(receivedByte(bytes, size, kVideoOffset)) {
  parseHeaderAndUids(bytes, size);
}

void RouteModesPacket::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  // Only the low byte is sent, so codes without a name, such as 0x17, go out as they came.
  out[kKeymseOffset] = static_cast<uint8_t>(keymse_);
  out[kVideoOffset] = static_cast<uint8_t>(video_);
}

void RouteModesPacket::printWith(std::ostream& out, uint32_t mask, const char* prefix,
                                 const char* infoHead) const {
  if (!printPrefix(out, mask, prefix)) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) {
    // The modes bring their own leading space, so a head that ends in a space, as RouteInfoCip's
    // does, prints two.
    out << infoHead;
    printModes(out, keymse_, video_);
  }
  out << "\n";
}
