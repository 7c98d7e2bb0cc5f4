/*
 * Builds, parses and prints the packet that gives up a route request, and on receipt tells the
 * route handler.
 */
#include "matrixapp/packets/route/RouteUnlock.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/route/RouteActions.h"

RouteUnlock::RouteUnlock(const Uid& destination) : UidPacket(kApplicationAddress, kCommand) {
  setLength(kSize);
  setUids(destination);
}

// The reserved byte 20 is not kept, as the class has no field for it.
RouteUnlock::RouteUnlock(const uint8_t* bytes, size_t size) { parseHeaderAndUids(bytes, size); }

void RouteUnlock::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " RouteUnlock     : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) out << " Info: None";
}

int RouteUnlockZor::process() {
  // The handler gets the port but neither Uid, so the port alone must tell it which request is
  // given up.
  if (RouteActions* actions = RouteActions::handler("RouteUnlockZor")) actions->routeUnlock(port());
  return 1;
}
