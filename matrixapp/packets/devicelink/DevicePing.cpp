/*
 * Answers a ping with the unit's own echo, then pings back when the port is on the station side.
 * Ports that answersOn() turns down get no packet, and both paths return 1.
 */
#include "matrixapp/packets/devicelink/DevicePing.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/devicelink/DeviceLinkSends.h"

int DevicePingZor::process() {
  DynamicDB& db = DynamicDB::instance();
  const PortNumber from = port();
  if (!answersOn(from)) {
    DIAG_IF(PAXON_LEVEL1) << " DevicePingZor::process() - ping on port 0x" << std::hex << from
                          << " not answered";
    return 1;
  }
  DeviceLinkSends& sender = DeviceLinkSends::instance();
  sender.sendDeviceEcho(from);
  if (db.isKivSidePort(from)) sender.sendDevicePing(from);
  return 1;
}
