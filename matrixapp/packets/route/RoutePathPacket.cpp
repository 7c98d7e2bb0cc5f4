/*
 * Carries a path and two modes between the packet objects and their wire bytes. One constructor
 * fills the fields from values, the other reads them at the same fixed offsets byteize writes to.
 * Printing is split so that a derived class supplies just its prefix.
 */
#include "matrixapp/packets/route/RoutePathPacket.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/route/RouteCodes.h"

RoutePathPacket::RoutePathPacket(uint8_t command, const Uid& destination, const Uid& source,
                                 const RoutePath& path, int32_t keymse, int32_t video)
    : UidPacket(kApplicationAddress, command), path_(path), keymse_(keymse), video_(video) {
  setLength(kSize);
  setUids(destination, source);
}

// The size test comes before the subtraction because size_t is unsigned: 19 - 20 would wrap to a
// huge readable length.
RoutePathPacket::RoutePathPacket(const uint8_t* bytes, size_t size)
    : path_(size > kPathOffset ? RoutePath(bytes + kPathOffset, size - kPathOffset) : RoutePath()),
      keymse_(receivedByte(bytes, size, kKeymseOffset)),
      video_(receivedByte(bytes, size, kVideoOffset)) {
  parseHeaderAndUids(bytes, size);
}

void RoutePathPacket::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  path_.toBytes(out + kPathOffset);
  // One byte goes out, so a mode of 256 would be sent as 0.
  out[kKeymseOffset] = static_cast<uint8_t>(keymse_);
  out[kVideoOffset] = static_cast<uint8_t>(video_);
}

void RoutePathPacket::printInfo(std::ostream& out) const {
  out << " Info: ";
  path_.print(out);
  printModes(out, keymse_, video_);
}

void RoutePathPacket::printWith(std::ostream& out, uint32_t mask, const char* prefix) const {
  if (!printPrefix(out, mask, prefix)) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) printInfo(out);
  out << "\n";
}
