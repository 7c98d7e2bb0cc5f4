/*
 * Extends the path packet with four Uids: the base handles everything up to byte 29, and the code
 * here continues from byte 30.
 */
#include "matrixapp/packets/route/RouteAddDone.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/packets/ReceivedFields.h"

RouteAddDone::RouteAddDone(const Uid& destination, const RoutePath& path, int32_t keymse,
                           int32_t video, const SwitchUids& switches, const Uid& cip)
    : RoutePathPacket(kCommand, destination, UnitIdentity::instance().uid(), path, keymse, video),
      switches_(switches),
      cip_(cip) {
  // Sets the length for the whole packet: 62 bytes give a length byte of 59.
  setLength(kSize);
}

RouteAddDone::RouteAddDone(const uint8_t* bytes, size_t size)
    : RoutePathPacket(bytes, size), cip_(receivedUidAt(bytes, size, kCipOffset)) {
  for (size_t i = 0; i < switches_.size(); ++i)
    switches_[i] = receivedUidAt(bytes, size, kSwitchesOffset + i * Uid::kSize);
}

void RouteAddDone::byteize(uint8_t* out) const {
  // The base writes first; `out` must have room for all 62 bytes.
  RoutePathPacket::byteize(out);
  for (size_t i = 0; i < switches_.size(); ++i)
    switches_[i].toBytes(out + kSwitchesOffset + i * Uid::kSize);
  cip_.toBytes(out + kCipOffset);
}

void RouteAddDone::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " RouteAddDone : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) {
    printInfo(out);
    out << " Zor Uids" << switches_[0] << " " << switches_[1] << " " << switches_[2] << "] Cip Uid"
        << cip_;
  }
  out << "\n";
}
