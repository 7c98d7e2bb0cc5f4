/*
 * Converts the one-byte purpose to and from the wire and hands a received packet to the route
 * handler. Request and answer share one format, so process tells them apart by the side of the
 * port they came in on.
 */
#include "matrixapp/packets/route/RoutePod.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/route/RouteActions.h"
#include "matrixapp/packets/route/RouteCodes.h"

RoutePod::RoutePod(const Uid& destination, const Uid& source, int32_t purpose)
    : UidPacket(kApplicationAddress, kCommand), purpose_(purpose) {
  setLength(kSize);
  setUids(destination, source);
}

RoutePod::RoutePod(const uint8_t* bytes, size_t size)
    : purpose_(receivedByte(bytes, size, kPurposeOffset)) {
  parseHeaderAndUids(bytes, size);
}

void RoutePod::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  // Just the low 8 bits are sent.
  out[kPurposeOffset] = static_cast<uint8_t>(purpose_);
}

void RoutePod::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " RoutePod: ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO)
    out << " Info: Purpose[" << RoutePodPurpose::name(purpose_) << "]";
  out << "\n";
}

// Returns 1 whether or not a handler took the packet. The Uids pass on in packet order, which
// means pod then station for a request and station then pod for an answer. A request's purpose is
// not handed on.
int RoutePodZor::process() {
  RouteActions* actions = RouteActions::handler("RoutePodZor");
  if (!actions) return 1;
  if (DynamicDB::instance().isKivSidePort(port())) {
    actions->routePodRequest(port(), destination(), source());
  } else {
    actions->routePodReply(port(), destination(), source(), purpose() != 0);
  }
  return 1;
}
