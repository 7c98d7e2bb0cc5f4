/*
 * Decides from the port database whether a packet's arrival port is on the side its receive action
 * expects. Both checks share one helper, which reports a mismatch and returns the verdict
 * unchanged, so the caller must do the dropping itself.
 */
#include "matrixapp/packets/route/RoutePortChecks.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/Packet.h"

namespace {

bool acceptedFromSide(bool fromSide, const Packet& packet, const char* who, const char* side) {
  if (!fromSide)
    DIAG_IF(CRITICAL_ERRORS) << who << "::process() - not from a " << side
                             << " port, dropped from Port 0x" << std::hex << packet.port();
  return fromSide;
}

}  // namespace

bool fromStationPort(const Packet& packet, const char* who) {
  return acceptedFromSide(DynamicDB::instance().isKivSidePort(packet.port()), packet, who,
                          "KivSide");
}

bool fromServerPort(const Packet& packet, const char* who) {
  return acceptedFromSide(DynamicDB::instance().isCipSidePort(packet.port()), packet, who,
                          "CipSide");
}
