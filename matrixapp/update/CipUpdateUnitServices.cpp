/*
 * Passes each request of a running pod update on to the unit's singletons: bytes leave through the
 * communications controller, scanning and plug state belong to the port scanner, and discovery
 * carries the announcements. Nothing is kept here between calls.
 */
#include "matrixapp/update/CipUpdateUnitServices.h"

#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/comms/CommsController.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/switching/DeviceDiscovery.h"
#include "matrixapp/switching/PortScanner.h"

bool CipUpdateUnitServices::sendToPod(PortNumber port, const uint8_t* bytes, size_t size) {
  CommsController& comms = CommsController::instance();
  const uint32_t messageId = comms.queueBytesWithMessageId(port, bytes, size);
  // Id 0 means the bytes were not queued, so there is nothing to wait for.
  if (messageId == 0) {
    DIAG_IF(CRITICAL_ERRORS) << "CipUpdate::sendToPod: refused on port 0x" << std::hex << port;
    return false;
  }
  return comms.waitForPendingIoDone(port, messageId);
}

bool CipUpdateUnitServices::setScanEnabled(PortNumber port, bool on) {
  return PortScanner::instance().setScanEnabled(port, on);
}

bool CipUpdateUnitServices::isPortConnected(PortNumber port) {
  return PortScanner::instance().isConnected(port);
}

bool CipUpdateUnitServices::isDeviceConnected(PortNumber port) {
  return DeviceDiscovery::instance().isConnected(port);
}

void CipUpdateUnitServices::announcePod(PortNumber port, const Uid& pod, const WideName& name,
                                        bool up) {
  DeviceDiscovery& discovery = DeviceDiscovery::instance();
  // Routes are removed before the event goes out; coming back up touches no routes here.
  if (!up) discovery.removeAllRoutes(port);
  discovery.sendCipEventUpstream(port, pod, name, up);
  DynamicDB& db = DynamicDB::instance();
  // On other ports the pod is announced alone. Here the pods behind it follow, after the pod
  // itself.
  if (!db.isMdmCip(port)) return;
  const std::vector<CipEntry> behind = db.getRemoteCipsOfZor(pod);
  if (up) {
    discovery.multipleCipsConnected(port, behind, true);
  } else {
    discovery.multipleRemoteCipsDisconnected(port, behind, true);
  }
}

void CipUpdateUnitServices::deviceDisconnected(PortNumber port) {
  DeviceDiscovery::instance().deviceDisconnected(port);
}
