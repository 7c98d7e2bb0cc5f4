/*
 * Decides from port, sender family, commissioning state and cluster list whether a change is
 * permitted, taking the cases that need no peer address first.
 */
#include "matrixapp/packets/ChangeRule.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/comms/Transmitter.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/UidPacket.h"

bool ChangeRule::allows(const UidPacket& packet, const char* who) {
  return allows(packet.source(), packet.port(), who);
}

bool ChangeRule::allows(const Uid& source, PortNumber port, const char* who) {
  if (port == kConsolePort || port == kSnmpPort) return true;
  DynamicDB& db = DynamicDB::instance();
  const bool commissioning = db.isCommissioning();
  const DeviceFamily family = source.family();
  // Decided before the address lookup, since a directly linked station has no TCP peer address.
  if (family == DeviceFamily::USER_STATION && db.isKivSidePort(port)) return !commissioning;
  uint32_t address = 0;
  // The short-circuit order matters: the peer lookup runs only for TCP, and address is tested only
  // after it succeeded.
  if (port != kTcpPort || !Transmitter::instance().peerAddress(source, address) || address == 0) {
    DIAG_IF(CRITICAL_ERRORS) << who
                             << " - Not processing packet from ip address not on cluster list";
    return false;
  }
  const bool inCluster = PersistDB::instance().isPartOfClusterList(address);
  if (family == DeviceFamily::USER_STATION || family == DeviceFamily::SWITCH)
    return inCluster && !commissioning;
  // While commissioning, a known peer address suffices even if the list lacks it.
  return inCluster || commissioning;
}
