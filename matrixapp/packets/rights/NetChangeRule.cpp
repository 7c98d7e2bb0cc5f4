/*
 * Turns away a user station whose packet came in on a KIV-side port, and leaves the decision on
 * other packets to ChangeRule.
 */
#include "matrixapp/packets/rights/NetChangeRule.h"

#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/UidPacket.h"

bool NetChangeRule::allows(const UidPacket& packet, const char* who) {
  if (packet.source().family() == DeviceFamily::USER_STATION &&
      DynamicDB::instance().isKivSidePort(packet.port()))
    return false;
  return ChangeRule::allows(packet, who);
}
