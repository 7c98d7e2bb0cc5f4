/*
 * Carries one time byte behind the usual header and Uids.
 */
#include "matrixapp/packets/route/RouteInfoPending.h"

#include "matrixapp/base/Debug.h"

RouteInfoPending::RouteInfoPending(const Uid& destination, uint8_t time)
    : UidPacket(kApplicationAddress, kCommand), time_(time) {
  // 21 bytes give a length byte of 18.
  setLength(kSize);
  setUids(destination);
}

RouteInfoPending::RouteInfoPending(const uint8_t* bytes, size_t size)
    : time_(receivedByte(bytes, size, kTimeOffset)) {
  // The time is read in the initializer list, header and Uids here; both stay within `size`, so a
  // short packet has time 0.
  parseHeaderAndUids(bytes, size);
}

void RouteInfoPending::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kTimeOffset] = time_;
}

void RouteInfoPending::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " RouteInfoPending : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) out << " Info: Time[" << unsigned{time_} << "]";
}
