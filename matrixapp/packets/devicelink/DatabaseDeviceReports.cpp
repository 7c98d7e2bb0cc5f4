/*
 * Passes each report straight to DynamicDB and keeps no state of its own. Units are entered under
 * the local port together with the port at their end of the link; names and system information
 * then go in by local port alone. A ping retry is the one call that sends something, through
 * DeviceLinkSends.
 */
#include "matrixapp/packets/devicelink/DatabaseDeviceReports.h"

#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/devicelink/DeviceLinkSends.h"

void DatabaseDeviceReports::zorReported(PortNumber port, PortNumber remotePort, const Uid& zor) {
  DynamicDB::instance().addConnectedZor(port, remotePort, zor);
}

void DatabaseDeviceReports::kivReported(PortNumber port, PortNumber remotePort, const Uid& kiv) {
  DynamicDB::instance().addConnectedKiv(port, remotePort, kiv);
}

void DatabaseDeviceReports::cipReported(PortNumber port, PortNumber remotePort, const Uid& cip) {
  DynamicDB::instance().addConnectedCip(port, remotePort, cip);
}

void DatabaseDeviceReports::systemInfoReported(PortNumber port, const WideName& name,
                                               const SystemInformation& info) {
  // Both values are filed by port, so the unit should have been reported on it first, as
  // ComponentIdResponseZor does.
  DynamicDB& db = DynamicDB::instance();
  db.setSystemInformation(port, info);
  db.setDeviceNameByPort(port, name);
}

void DatabaseDeviceReports::cipNameReported(PortNumber port, const WideName& name) {
  DynamicDB::instance().setDeviceNameByPort(port, name);
}

void DatabaseDeviceReports::zorNameReported(PortNumber port, const WideName& name) {
  DynamicDB::instance().setDeviceNameByPort(port, name);
}

void DatabaseDeviceReports::kivNameReported(PortNumber port, const WideName& name) {
  DynamicDB::instance().setDeviceNameByPort(port, name);
}

void DatabaseDeviceReports::retryDevicePing(PortNumber port) {
  DeviceLinkSends::instance().sendDevicePing(port);
}
