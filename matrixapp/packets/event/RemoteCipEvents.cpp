#include "matrixapp/packets/event/RemoteCipEvents.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/db/DynamicDB.h"

RemoteCipEvents* RemoteCipEvents::handler(const char* who) {
  RemoteCipEvents* events = Installed<RemoteCipEvents>::get();
  if (!events) DIAG_IF(CRITICAL_ERRORS) << who << "::process() - no device discovery, dropped";
  return events;
}

RemoteCipEvents* RemoteCipEvents::install(RemoteCipEvents* events) {
  return Installed<RemoteCipEvents>::exchange(events);
}

// Only a neighbouring switch may say which pods it reaches: a station or a
// TCP peer could otherwise announce pods off to every station.
bool RemoteCipEvents::isFromSwitchLink(PortNumber port, const char* who) {
  DynamicDB& db = DynamicDB::instance();
  const bool fromSwitch =
      db.isPortConnected(port) &&
      (db.getDeviceUid(port).family() == DeviceFamily::SWITCH || db.isMdmCip(port));
  if (!fromSwitch)
    DIAG_IF(CRITICAL_ERRORS) << who << "::process() - not from a switch link, ignored on port 0x"
                             << std::hex << port;
  return fromSwitch;
}
