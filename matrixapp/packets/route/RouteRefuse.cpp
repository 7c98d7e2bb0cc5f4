/*
 * Builds, writes, parses and prints a refusal, and on receipt passes its fields to the route
 * handler. byteize puts the four body fields behind the header and Uids, and the receiving
 * constructor reads them back from the same offsets, so the two must change together.
 */
#include "matrixapp/packets/route/RouteRefuse.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/route/RouteActions.h"
#include "matrixapp/packets/route/RouteCodes.h"

RouteRefuse::RouteRefuse(const Uid& destination, int32_t keymse, int32_t reason, const Uid& kiv,
                         const Uid& cip)
    : UidPacket(kApplicationAddress, kCommand),
      keymse_(keymse),
      reason_(reason),
      kiv_(kiv),
      cip_(cip) {
  setLength(kSize);
  setUids(destination);
}

// The body fields are read in the initializer list, each with its own offset and the received
// size; the header and Uids follow in the constructor body.
RouteRefuse::RouteRefuse(const uint8_t* bytes, size_t size)
    : keymse_(receivedByte(bytes, size, kKeymseOffset)),
      reason_(receivedByte(bytes, size, kReasonOffset)),
      kiv_(receivedUidAt(bytes, size, kKivOffset)),
      cip_(receivedUidAt(bytes, size, kCipOffset)) {
  parseHeaderAndUids(bytes, size);
}

void RouteRefuse::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  // Only the low 8 bits of mode and reason travel: 256 would go out as 0.
  out[kKeymseOffset] = static_cast<uint8_t>(keymse_);
  out[kReasonOffset] = static_cast<uint8_t>(reason_);
  kiv_.toBytes(out + kKivOffset);
  cip_.toBytes(out + kCipOffset);
}

void RouteRefuse::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " RouteRefuse    : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO)
    out << " Info: Keymse[" << RouteMode::name(keymse_) << "] Reason["
        << RouteRefuseReason::name(reason_) << "]"
        << " Kiv " << kiv_ << " Cip " << cip_;
  out << "\n";
}

int RouteRefuseZor::process() {
  // Without a handler the refusal is dropped, and the result is still 1.
  if (RouteActions* actions = RouteActions::handler("RouteRefuseZor"))
    actions->routeRefuse(port(), kiv(), cip(), keymse(), reason());
  return 1;
}
