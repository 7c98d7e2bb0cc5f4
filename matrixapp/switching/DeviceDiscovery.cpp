/*
 * Keeps the device database in step with what is plugged into the ports and tells stations, other
 * switches, the management software and the SNMP agent what came and went. A device's report is
 * checked against the side of the port, recorded and answered with a request for its system
 * information; the name or information that comes back marks the port discovered. A loss or a
 * stale BIOS route is undone in order: route removes are sent first, then records are cleaned up,
 * then routes are disconnected. Entry points that touch the database take `mutex_`; the private
 * helpers expect it to be held.
 */
#include "matrixapp/switching/DeviceDiscovery.h"

#include <memory>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/Link.h"
#include "matrixapp/db/SystemInformation.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/switching/LinkStatus.h"
#include "matrixapp/switching/PortScanner.h"
#include "matrixapp/switching/RouteHandler.h"

DeviceDiscovery& DeviceDiscovery::instance() {
  return Installed<DeviceDiscovery>::getOrDie("DeviceDiscovery");
}

DeviceDiscovery* DeviceDiscovery::install(DeviceDiscovery* discovery) {
  return Installed<DeviceDiscovery>::exchange(discovery);
}

DeviceDiscovery::DeviceDiscovery(DynamicDB& db, PortScanner& scanner, LinkStatus& links,
                                 RouteHandler& routes, PaxonHandlerZor& sender)
    : db_(db), scanner_(scanner), links_(links), routes_(routes), sender_(sender) {}

// Valid means at least one character other than a space and no 0x0000 or 0x00FF anywhere. " A"
// passes, while an empty name and one of three spaces fail. A forbidden character rejects the name
// even after visible ones. The callers then use the Uid in hex as the name.
bool DeviceDiscovery::isNameValid(const WideName& name) {
  if (name.length() == 0) return false;
  bool visible = false;
  for (size_t i = 0; i < name.length(); ++i) {
    const char16_t c = name.charAt(i);
    if (c == 0x0000 || c == 0x00FF) return false;
    if (c != u' ') visible = true;
  }
  return visible;
}

// ---- ports found and lost ------------------------------------------------------

void DeviceDiscovery::deviceConnected(PortNumber port) {
  ScopedLock hold(mutex_);
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::deviceConnected  -  on port 0x" << std::hex << port;
  if (!db_.isCipSidePort(port)) return;  // stations ping first
  if (scanner_.isConnected(port)) {
    sender_.sendDevicePing(port);
  } else {
    DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::deviceConnected - but there's nothing there!"
                             << " DONT send a ping on this port! ";
  }
}

void DeviceDiscovery::deviceDisconnected(PortNumber port) {
  ScopedLock hold(mutex_);
  lose(port);
}

void DeviceDiscovery::sendGetComponentId(PortNumber port) {
  ScopedLock hold(mutex_);
  DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::sendGetComponentId - on CipSide Port 0x" << std::hex
                           << port;
  sender_.sendComponentIdRequest(port);
}

void DeviceDiscovery::retryDevicePing(PortNumber port) {
  ScopedLock hold(mutex_);
  DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::retryDevicePing  -  on port 0x" << std::hex << port;
  sender_.sendDevicePing(port);
}

bool DeviceDiscovery::isConnected(PortNumber port) { return scanner_.isConnected(port); }

void DeviceDiscovery::startWink(PortNumber port, int pattern, bool markError) {
  ScopedLock hold(mutex_);
  scanner_.startWink(port, 0, static_cast<uint32_t>(pattern), markError);
}

// Used when a device answers on the wrong side of the switch. Nothing is recorded for it; the port
// winks with an error so that someone can find the cable.
void DeviceDiscovery::refuse(PortNumber port, const char* what, const Uid& uid) {
  DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::" << what << " - " << uid << " refused on port 0x"
                           << std::hex << port;
  scanner_.startWink(port, 0, REFUSED_DEVICE, true);
}

// ---- devices reported ----------------------------------------------------------

void DeviceDiscovery::cipReported(PortNumber port, PortNumber remotePort, const Uid& cip) {
  ScopedLock hold(mutex_);
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::cipReported() -> localPortNum: " << std::hex << port
                     << " remotePortNum: " << remotePort << " remoteUid " << cip;
  if (!db_.isCipSidePort(port)) return refuse(port, "cipReported()", cip);
  // A report that the known record settles ends here. Otherwise leftovers of another pod must go
  // before addConnectedCip(), because tidying up removes the whole port record and would take the
  // new one with it.
  if (db_.isCipConnected(cip) && knownPodReported(port, remotePort, cip)) return;
  tidyUpBiosPortOfOtherPod(port, cip);
  if (!db_.addConnectedCip(port, remotePort, cip)) {
    DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::cipReported() -> "
                             << "failed to add cip to connectedCipList ";
    return;
  }
  links_.setPortConnectedStatus(port, cip);
  sender_.sendGetSystemInfo(port, cip);
  scanner_.changePortState(port, static_cast<uint32_t>(PortState::NAME_TX));
}

// A pod already recorded answered: true when that settles the report.
bool DeviceDiscovery::knownPodReported(PortNumber port, PortNumber remotePort, const Uid& cip) {
  // Four cases, for a pod recorded on port 0x10 with its own port 1. A report of 0x10 and 1 is the
  // same link coming back. 0x10 and 2 is its other port on the old switch port. 0x14 and 1 is the
  // same pod port moved elsewhere. 0x14 and 2 is a second link, which the caller simply records.
  // Only the first case, and a move while the old port is still live, return true.
  const PortNumber known = db_.getPortByUid(cip);
  const PortNumber knownRemote = db_.getRemotePort(known);
  if (port == known && remotePort == knownRemote) {
    DIAG_IF(DISCOVERY) << "DeviceDiscovery::cipReported() - cip in Bios reappeared on correct port:"
                       << std::hex << port;
    const WideName name = db_.getDeviceName(known);
    // Its connected mark went with the loss; a kept route is polled again.
    links_.setPortConnectedStatus(port, cip);
    if (db_.isCipPortSwitched(port)) links_.setKeepPolling(port, true);
    // With a name on record the pod can be announced at once and the port is done. Without one the
    // system information is requested again, and the port stays in NAME_TX until it arrives.
    if (name.length() > 0) {
      announceCip(port, cip, name, true);
      scanner_.setDeviceDiscovered(port);
    } else {
      sender_.sendGetSystemInfo(port, cip);
      scanner_.changePortState(port, static_cast<uint32_t>(PortState::NAME_TX));
      writeDiagLine("DeviceDiscovery::cipReported() - Retrying GET SYSTEM INFO");
    }
    return true;
  }
  if (port == known) {
    DIAG_IF(DISCOVERY)
        << "DeviceDiscovery::cipReported() - Other port of bios BRENN on original port:" << std::hex
        << known;
    // The result does not matter here: the caller goes on to record the new remote port in either
    // case.
    tidyUpIfStale(known, cip);
  } else if (remotePort == knownRemote) {
    DIAG_IF(DISCOVERY)
        << "DeviceDiscovery::cipReported() - BRENN in bios returning on different port" << std::hex
        << known;
    // The same pod port cannot be live on two switch ports: while the old
    // one is, the new report is not recorded.
    if (!tidyUpIfStale(known, cip)) {
      DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::cipReported() - " << cip
                               << " still connected on port 0x" << std::hex << known
                               << ", not recorded on port 0x" << port;
      return true;
    }
  } else {
    DIAG_IF(DISCOVERY)
        << "DeviceDiscovery::cipReported() - Second port of an already known BRENN connected";
  }
  return false;
}

// A different pod answering on a port whose link is in state BIOS: the old
// pod's leftovers go first.
void DeviceDiscovery::tidyUpBiosPortOfOtherPod(PortNumber port, const Uid& cip) {
  if (!db_.isPortConnected(port) || db_.getLinkState(port) != BIOS) return;
  const Uid old = db_.getDeviceUid(port);
  if (old != cip) {
    DIAG_IF(DISCOVERY) << "DeviceDiscovery::cipReported() - different cip " << cip
                       << " appeared on bios port with " << old;
    tidyUp(port, old);
  } else {
    DIAG_IF(DISCOVERY) << "DeviceDiscovery::cipReported() - bios cip " << cip
                       << " reappeared on correct port";
  }
}

void DeviceDiscovery::kivReported(PortNumber port, PortNumber remotePort, const Uid& kiv) {
  ScopedLock hold(mutex_);
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::kivReported() -> localPortNum: 0x" << std::hex << port
                     << " remotePortNum: 0x" << remotePort << " remoteUid " << kiv;
  if (!db_.isKivSidePort(port)) return refuse(port, "kivReported()", kiv);
  if (askStationAgain(port, kiv)) return;
  if (!db_.addConnectedKiv(port, remotePort, kiv)) {
    DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::kivReported() -> failed to add kiv ";
    return;
  }
  // Reached only when the station was recorded. Unlike a pod, a station is asked for its name
  // separately from its system information.
  links_.setPortConnectedStatus(port, kiv);
  sender_.sendGetSystemInfo(port, kiv);
  sender_.sendGetName(port, kiv);
  scanner_.changePortState(port, static_cast<uint32_t>(PortState::NAME_TX));
}

// A station recorded on this port echoed again: when its information or
// name never came, it is asked again. True when it was recorded here.
bool DeviceDiscovery::askStationAgain(PortNumber port, const Uid& kiv) {
  // A station recorded on a different port does not count as known here, so kivReported() goes on
  // to record it on the new port.
  if (!db_.isKivConnected(kiv) || db_.getPortByUid(kiv) != port) return false;
  const std::unique_ptr<SystemInformation> info = db_.getSystemInformation(port);
  // A missing object and an empty list both mean that the information never came.
  const bool infoKnown = info && info->listLength() > 0;
  // Nothing is left to ask, but the result is still true, so that the station is not added a
  // second time.
  if (infoKnown && db_.getDeviceName(port).length() > 0) return true;
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::kivReported() - asking again on port 0x" << std::hex
                     << port;
  sender_.sendGetSystemInfo(port, kiv);
  sender_.sendGetName(port, kiv);
  scanner_.changePortState(port, static_cast<uint32_t>(PortState::NAME_TX));
  return true;
}

void DeviceDiscovery::zorReported(PortNumber port, PortNumber remotePort, const Uid& zor) {
  ScopedLock hold(mutex_);
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::zorReported() -> localPortNum 0x" << std::hex << port
                     << " remotePortNum 0x" << remotePort << " remoteUid " << zor;
  // The unit received its own Uid, so both ends of the cable are its own ports. That is why
  // `remotePort` can be winked as well. Nothing is recorded, and the ports wink only for a report
  // from the Kiv side.
  if (zor == UnitIdentity::instance().uid()) {
    DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::zorReported() -> "
                             << "Error Zor plugged into itself Port 0x" << std::hex << port
                             << " into Port 0x" << remotePort << " Please Disconnect !!";
    if (db_.isKivSidePort(port)) {
      scanner_.startWink(port, 0, CABLED_TO_ITSELF, true);
      scanner_.startWink(remotePort, 0, CABLED_TO_ITSELF, true);
    }
    return;
  }
  // A repeated report on a recorded port skips the recording but still runs through the link count
  // and the event below.
  if (!db_.isPortConnected(port)) {
    if (!db_.addConnectedZor(port, remotePort, zor)) {
      DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::zorReported() -> failed to add zor " << zor;
      return;
    }
    links_.setPortConnectedStatus(port, zor);
  }
  const int links = db_.getZorLinkCount(zor);
  // A count of 1 is treated as the first link to this switch: it is asked for its information and,
  // on the Kiv side, sent all known pods. With a further link the switch already has both, so the
  // port is marked discovered at once.
  if (links == 1) {
    sender_.sendGetSystemInfo(port, zor);
    scanner_.changePortState(port, static_cast<uint32_t>(PortState::NAME_TX));
    if (db_.isKivSidePort(port))
      sender_.sendMultipleCipEvent(port, zor, true, db_.getAllKnownCips(), true);
  } else {
    DIAG_IF(DISCOVERY) << "DeviceDiscovery::zorReported() - another link to " << zor;
    scanner_.setDeviceDiscovered(port);
  }
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::zorReported() -> Number of connections to " << zor
                     << " Zor is " << std::dec << links;
  // The name is still unknown at this point, so the event carries an empty one.
  if (!isInitialScan()) sendToManagement(zor, WideName(), true, port, remotePort);
}

// ---- names and system information ------------------------------------------------

void DeviceDiscovery::cipNameReported(PortNumber port, const WideName& name) {
  ScopedLock hold(mutex_);
  // Only a pod's name is passed on from here. The names of switches and stations are just
  // recorded.
  nameReported("cip", port, name, !isInitialScan());
}

void DeviceDiscovery::zorNameReported(PortNumber port, const WideName& name) {
  ScopedLock hold(mutex_);
  nameReported("zor", port, name, false);
}

void DeviceDiscovery::kivNameReported(PortNumber port, const WideName& name) {
  ScopedLock hold(mutex_);
  nameReported("kiv", port, name, false);
}

// `name` is taken by value because an invalid one is overwritten with the Uid in hex. The database
// and the announcement then both get the replacement.
void DeviceDiscovery::nameReported(const char* family, PortNumber port, WideName name,
                                   bool announce) {
  const std::string operation = std::string("DeviceDiscovery::") + family + "NameReported";
  DIAG_IF(DISCOVERY) << operation << " - port 0x" << std::hex << port << " Name [" << name << "]";
  if (!db_.isPortConnected(port)) {
    DIAG_IF(CRITICAL_ERRORS) << operation << "() - no link object ";
    return;
  }
  const Uid uid = db_.getDeviceUid(port);
  if (!isNameValid(name)) {
    if (Debug::on(DISCOVERY)) {
      const std::string kind = family;
      if (kind == "kiv") {
        Diag() << operation << " - Replacing Blank Name with [" << name << "]";
      } else {
        Diag() << operation << " - Replacing [" << name << "] with Uid"
               << (kind == "cip" ? " " : "");
      }
    }
    uid.toHexName(name);
  }
  db_.setDeviceNameByUid(uid, name);
  if (announce) announceCip(port, uid, name, true);
  scanner_.setDeviceDiscovered(port);
}

void DeviceDiscovery::systemInfoReported(PortNumber port, const WideName& reported,
                                         const SystemInformation& info) {
  ScopedLock hold(mutex_);
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::systemInfoReported - port 0x" << std::hex << port
                     << " Device Name[" << reported << "] Info " << info;
  // Information from a port without a record is dropped, since there is no device it could be
  // stored for.
  if (!db_.isPortConnected(port)) return;
  const Uid uid = db_.getDeviceUid(port);
  db_.setSystemInformation(port, info);
  WideName name = reported;
  if (!isNameValid(name)) uid.toHexName(name);
  const bool pod = uid.family() == DeviceFamily::SERVER_POD;
  // Application version 0 marks a pod that runs only its boot loader. Its reported name is then
  // replaced, even a valid one.
  const bool bootLoader = pod && info.applicationVersion() == 0;
  if (bootLoader) {
    name = WideName("In Bootloader");
    DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::systemInfoReported -> cip " << uid
                             << " in bootloader ";
  }
  if (pod && !isInitialScan()) {
    // A pod in its boot loader is made known to the management software only. Stations and
    // switches above are not told, as they would be for a working pod.
    if (bootLoader) {
      sendToManagement(uid, name, true, port, db_.getRemotePort(port));
    } else {
      announceCip(port, uid, name, true);
    }
  }
  db_.setDeviceNameByPort(port, name);
  scanner_.setDeviceDiscovered(port);
  // The wink shows that the pod needs attention. Once it reports a version other than 0, the other
  // branch stops the wink.
  if (bootLoader) {
    scanner_.startWink(port, 0, IN_BOOT_LOADER, true);
  } else {
    scanner_.stopWink(port);
  }
}

// ---- events ------------------------------------------------------------------------

void DeviceDiscovery::setInitialScan(bool on) {
  // The flag is set before the lock is taken, so switching the scan on never waits for another
  // operation. Switching it off also announces this unit itself, with ports 0 because it sits on
  // none of its own ports.
  initialScan_.store(on);
  if (on) return;
  ScopedLock hold(mutex_);
  const UnitIdentity& own = UnitIdentity::instance();
  sendToManagement(own.uid(), own.systemName(), true, 0, 0);
}

bool DeviceDiscovery::resendDeviceEvent(PortNumber port) {
  // Returns false without sending while the initial scan runs. Afterwards the event goes to the
  // management software and the SNMP agent, not to stations or other switches.
  if (isInitialScan()) return false;
  ScopedLock hold(mutex_);
  const Uid uid = db_.getDeviceUid(port);
  const WideName name = db_.getDeviceName(port);
  const PortNumber remotePort = db_.getRemotePort(port);
  sendToManagement(uid, name, true, port, remotePort);
  sendToSnmpAgent(uid, name, true, port, remotePort);
  return true;
}

void DeviceDiscovery::sendCipEventUpstream(PortNumber port, const Uid& cip, const WideName& name,
                                           bool on) {
  ScopedLock hold(mutex_);
  announceCip(port, cip, name, on);
}

// Switches above and stations are told in every phase, the management software and the SNMP agent
// only after the initial scan. For a pod that is not connected here the SNMP agent gets ports 0
// and the management software gets nothing. Callers reporting a lost local pod must therefore call
// this while the pod is still recorded.
void DeviceDiscovery::announceCip(PortNumber port, const Uid& cip, const WideName& name, bool on) {
  const PortNumber remotePort = db_.getRemotePort(port);
  for (PortNumber above : db_.getZorKivSidePorts())
    sender_.sendDeviceEventdeviceName(above, db_.getDeviceUid(above), cip, name, on, port,
                                      remotePort);
  for (PortNumber station : db_.getKivPorts())
    sender_.sendDeviceEventdeviceName(station, db_.getDeviceUid(station), cip, name, on, port,
                                      remotePort);
  if (isInitialScan()) {
    DIAG_IF(DISCOVERY) << "DeviceDiscovery::sendCipEventUpstream -"
                       << " don't tell Torvik during initial scan ";
    return;
  }
  if (db_.isCipConnected(cip)) {
    sendToManagement(cip, name, on, port, remotePort);
    sendToSnmpAgent(cip, name, on, port, remotePort);
  } else {
    sendToSnmpAgent(cip, name, on, 0, 0);
  }
}

void DeviceDiscovery::sendMultipleCipEventUpstream(const std::vector<CipEntry>& cips, bool on,
                                                   bool last) {
  ScopedLock hold(mutex_);
  announceCips(cips, on, last);
}

void DeviceDiscovery::announceCips(const std::vector<CipEntry>& cips, bool on, bool last) {
  // With an empty list nothing goes out at all, not even the `last` mark.
  if (cips.empty()) {
    DIAG_IF(DISCOVERY) << "DeviceDiscovery::sendMultipleCipEventUpstream() "
                       << "-> no cips to send";
    return;
  }
  for (PortNumber above : db_.getZorKivSidePorts())
    sender_.sendMultipleCipEvent(above, db_.getDeviceUid(above), on, cips, last);
  for (PortNumber station : db_.getKivPorts()) {
    const Uid kiv = db_.getDeviceUid(station);
    // The station's version decides the form. 0 means boot loader, and nothing is sent. From
    // kFirstBatchVersion on, the whole list goes in one call. An older station gets one event per
    // pod, so three pods make three events, each with ports 0.
    const uint32_t version = db_.getDeviceRevision(station, 1);
    if (version == 0) {
      DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::sendMultipleCipEventUpstream() "
                               << "-> connected to Kiv in bootloader so don't send ";
    } else if (version >= kFirstBatchVersion) {
      sender_.sendMultipleCipEvent(station, kiv, on, cips, last);
    } else {
      DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::sendMultipleCipEventUpstream() "
                               << "-> connected to Kiv with rev older than 1.0.3.0 "
                               << "so sending old style packet one at a time";
      for (const CipEntry& cip : cips)
        sender_.sendDeviceEventdeviceName(station, kiv, cip.uid, cip.name, on, 0, 0);
    }
  }
  // The SNMP agent gets no batch form: one event per pod, with ports 0.
  for (const CipEntry& cip : cips) sendToSnmpAgent(cip.uid, cip.name, on, 0, 0);
}

void DeviceDiscovery::sendToManagement(const Uid& device, const WideName& name, bool on,
                                       PortNumber port, PortNumber remotePort) {
  sender_.sendDeviceEventdeviceName(kEventPort, Uid(DeviceFamily::MANAGEMENT), device, name, on,
                                    port, remotePort);
}

void DeviceDiscovery::sendToSnmpAgent(const Uid& device, const WideName& name, bool on,
                                      PortNumber port, PortNumber remotePort) {
  sender_.sendDeviceEventdeviceName(kSnmpPort, Uid(DeviceFamily::SNMP_AGENT), device, name, on,
                                    port, remotePort);
}

// ---- what a BIOS route left behind -------------------------------------------------

bool DeviceDiscovery::tidyUpBiosSwitch(PortNumber port, const Uid& cip) {
  ScopedLock hold(mutex_);
  // The caller gets true whether or not there was anything to tidy up.
  tidyUpIfStale(port, cip);
  return true;
}

bool DeviceDiscovery::tidyUpIfStale(PortNumber port, const Uid& cip) {
  // A port is stale when its link is in state BIOS or the scanner finds nothing plugged in. A live
  // port in another state keeps its route and records, and the false result tells the caller so.
  if (db_.getLinkState(port) == BIOS || !scanner_.isConnected(port)) {
    tidyUp(port, cip);
    return true;
  }
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::tidyUpBiosSwitch() - cipSide port 0x" << std::hex << port
                     << " is in use, nothing to tidy up";
  return false;
}

void DeviceDiscovery::tidyUp(PortNumber port, const Uid& cip) {
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::tidyUpBiosSwitch() - cipSide port 0x" << std::hex << port;
  // Comes first, because it looks up the link's Uid and the inputs routed to the port, which the
  // steps below take apart.
  informSwitchedDevices(port, SERVER_SIDE);
  const Uid device = db_.getDeviceUid(port);
  const bool pod = device.family() == DeviceFamily::SERVER_POD;
  if (pod) {
    internalCipCleanUp(device, port);
    DIAG_IF(DISCOVERY) << "DeviceDiscovery::tidyUpBiosSwitch() - clean up cip on port 0x"
                       << std::hex << port;
  } else if (device.isValid()) {
    DIAG_IF(DISCOVERY) << "DeviceDiscovery::tidyUpBiosSwitch() "
                       << "- send Remove to Zor below on port 0x" << std::hex << port;
    // The route runs through another switch, which has to drop its part of it as well.
    sender_.sendRouteRemove(port, device, db_.getKivUsingLinkPort(port), cip);
  }
  routes_.disconnectInputsSwitchedTo(port);
  db_.decrementLinkCount(port);
  // For anything but a pod only the route goes. A switch below is still a connected device, so its
  // port record and connected mark stay.
  if (!pod) return;
  links_.clearPortConnectedStatus(port);
  // Last, since the steps before it look things up by port.
  db_.removePort(port);
}

// ---- devices lost --------------------------------------------------------------------

void DeviceDiscovery::lose(PortNumber port) {
  // A port without a record has nothing to undo, so a loss reported again after the clean-up ends
  // here.
  if (!db_.isPortConnected(port)) return;
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::deviceDisconnected - on Port 0x" << std::hex << port;
  links_.clearPortConnectedStatus(port);
  const bool serverPort = db_.isCipSidePort(port);
  if (serverPort) scanner_.clearPortState(port);
  // The device and its routing are read before anything is cleaned up. Later steps change the
  // records these answers come from, yet still need to know what was connected.
  const Uid device = db_.getDeviceUid(port);
  const bool serverRouted = serverPort && db_.isCipPortSwitched(port);
  const bool inputRouted = !serverPort && db_.isKivPortSwitched(port);
  if (serverRouted) {
    // A pod with a BIOS route leaves here, before the removes, the clean-up and removePort(), so
    // that it finds its route again when its port comes back.
    if (device.family() == DeviceFamily::SERVER_POD && db_.getLinkState(port) == BIOS)
      return keepBiosCip(port, device);
    informSwitchedDevices(port, SERVER_SIDE);
  } else if (inputRouted) {
    informSwitchedDevices(port, USER_SIDE);
  }
  // Must follow the route removes, which need the records, and precede disconnectInput(): the
  // station clean-up still asks which pod the input is switched to.
  cleanUpByFamily(port, device);
  if (serverRouted) {
    routes_.disconnectInputsSwitchedTo(port);
    db_.decrementLinkCount(port);
  } else if (inputRouted) {
    routes_.disconnectInput(port);
  }
  if (!serverPort) routes_.kivPortLost(port);
  db_.removePort(port);
}

// A pod routed in BIOS mode keeps its link, record, route and crosspoint
// connection while its port is dark; it is announced off unless another
// path remains.
void DeviceDiscovery::keepBiosCip(PortNumber port, const Uid& cip) {
  const WideName name = db_.getDeviceName(port);
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::deviceDisconnected - " << name
                     << " is Gone but we are In Bios Mode ";
  if (db_.getPathCount(cip, port) == 0) announceCip(port, cip, name, false);
}

void DeviceDiscovery::cleanUpByFamily(PortNumber port, const Uid& device) {
  // The family in the Uid picks the clean-up, and each one runs only while the device is still
  // recorded as connected. For another family there is just a message; lose() still disconnects
  // the routes and removes the port.
  switch (device.family()) {
    case DeviceFamily::SWITCH:
      if (db_.isZorConnected(device)) internalZorCleanUp(device, port);
      break;
    case DeviceFamily::SERVER_POD:
      if (db_.isCipConnected(device)) internalCipCleanUp(device, port);
      break;
    case DeviceFamily::USER_STATION:
      if (db_.isKivConnected(device)) internalKivCleanUp(device, port);
      break;
    default:
      DIAG_IF(CRITICAL_ERRORS) << "DeviceDiscovery::deviceDisconnected  - "
                               << " no internalCleanUp for " << device;
  }
}

void DeviceDiscovery::informSwitchedDevices(PortNumber port, Side side) {
  // The server side was lost: the port carried the routed server, and each input switched to it is
  // told that the server is gone. Without a valid link Uid there was no route to report.
  if (side == SERVER_SIDE) {
    const Uid server = db_.getLinkUid(port);
    if (!server.isValid()) return;
    const std::vector<int> inputs = db_.getKivPortsSwitchedTo(port);
    DIAG_IF(DISCOVERY) << "DeviceDiscovery::informSwitchedDevices - Num of Kivs to be informed"
                       << " about disconnected Link is " << std::dec << inputs.size();
    for (PortNumber input : inputs) {
      const Uid kiv = db_.getDeviceUid(input);
      if (kiv.isValid()) sender_.sendRouteRemove(input, kiv, kiv, server);
    }
    return;
  }
  // The user side was lost, so the message goes the other way, to the device on the server port
  // this input was switched to. If the input led to another switch, several stations may have used
  // it, and each gets its own remove.
  const PortNumber cipPort = db_.getSwitchedCipPort(port);
  const Uid below = db_.getDeviceUid(cipPort);
  if (!below.isValid()) return;
  // A switch below can take a route remove in any case. Another device gets one only if its
  // capabilities say so.
  if (below.family() != DeviceFamily::SWITCH && !hasRemoveCapabilities(cipPort)) return;
  const Uid server = db_.getLinkUid(cipPort);
  const std::vector<Uid> kivs = db_.getKivsUsingPort(port);
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::informSwitchedDevices - Num of Kivs now gone "
                     << " thru disconnected Link is " << std::dec << kivs.size();
  for (const Uid& kiv : kivs) {
    if (kiv.isValid()) sender_.sendRouteRemove(cipPort, below, kiv, server);
  }
}

bool DeviceDiscovery::hasRemoveCapabilities(PortNumber cipPort) {
  // One matching bit of the mask is enough.
  return (db_.getCapabilities(cipPort) & kRouteRemoveCapabilities) != 0;
}

void DeviceDiscovery::removeAllRoutes(PortNumber port) {
  ScopedLock hold(mutex_);
  const Uid server = db_.getLinkUid(port);
  const Uid cip = db_.getDeviceUid(port);
  // Without a valid link Uid nobody is told, but the saved data, the polling and the crosspoints
  // below are still cleared.
  if (server.isValid()) {
    const std::vector<int> inputs = db_.getKivPortsSwitchedTo(port);
    DIAG_IF(UPGRADES) << "DeviceDiscovery::removeAllRoutes - Num of kivs side ports: " << std::hex
                      << inputs.size();
    // The inputs are told before disconnectInputsSwitchedTo() runs, while the database still lists
    // them as switched to this port.
    for (PortNumber input : inputs) removeRoutesOfInput(port, input, cip, server);
  }
  routes_.removeSavedPodData(port);
  links_.setKeepPolling(port, false);
  if (db_.isCipPortSwitched(port)) routes_.disconnectInputsSwitchedTo(port);
}

void DeviceDiscovery::removeRoutesOfInput(PortNumber serverPort, PortNumber input, const Uid& cip,
                                          const Uid& server) {
  DIAG_IF(UPGRADES) << "DeviceDiscovery::removeAllRoutes - Kiv port:" << std::hex << input;
  if (hasRemoveCapabilities(serverPort)) {
    const std::vector<Uid> kivs = db_.getKivsUsingPort(input);
    DIAG_IF(UPGRADES) << "DeviceDiscovery:: removeAllRoutes - Num of RouteRemoves to be sent down"
                      << std::hex << kivs.size();
    // The link count drops once per list entry, while a remove is sent only for a valid Uid: three
    // entries with one invalid give two removes and three decrements.
    for (const Uid& kiv : kivs) {
      if (kiv.isValid()) sender_.sendRouteRemove(serverPort, cip, kiv, server);
      db_.decrementLinkCount(serverPort);
    }
  }
  // The device on the input is told in any case, even when the server port's device cannot take
  // removes itself.
  const Uid station = db_.getDeviceUid(input);
  if (station.isValid()) sender_.sendRouteRemove(input, station, station, server);
}

void DeviceDiscovery::internalCipCleanUp(const Uid& cip, PortNumber port) {
  const WideName name = db_.getDeviceNameByUid(cip);
  // A count of 1 means that this port was the only path, so everyone is told that the pod is gone.
  // Otherwise only the management software and the SNMP agent hear of the lost link.
  if (db_.getPathCount(cip, port) != 1) {
    // Still reachable another way: the stations and switches above keep it.
    const PortNumber remotePort = db_.getRemotePort(port);
    sendToManagement(cip, name, false, port, remotePort);
    sendToSnmpAgent(cip, name, false, port, remotePort);
  } else {
    announceCip(port, cip, name, false);
  }
  // When the pod's last link goes, the pods recorded behind its Uid go too.
  if (db_.getDeviceLinkCount(port) == 1 && db_.isMdmCip(port))
    remoteCipsDisconnected(port, db_.getRemoteCipsOfZor(cip), true);
  // Only after the announcements: announceCip() tells the management software about a pod only
  // while isCipConnected() holds.
  db_.removeConnectedCip(port);
  routes_.removeSavedPodData(port);
}

void DeviceDiscovery::internalKivCleanUp(const Uid& kiv, PortNumber port) {
  // Read before the record is removed, because the off events at the end still carry the name.
  const WideName name = db_.getDeviceNameByUid(kiv);
  db_.removeConnectedKiv(port);
  db_.removeUserLoggedIn(port);
  if (db_.isKivPortSwitched(port)) {
    DIAG_IF(DISCOVERY) << "DeviceDiscovery::internalKivCleanUp - PodData to remove ";
    // Works only because lose() disconnects the input after this clean-up. Once the route is gone,
    // the pod's port could no longer be found from the station's port.
    routes_.clearPodUser(db_.getSwitchedCipPort(port), kiv);
  } else {
    DIAG_IF(DISCOVERY) << "DeviceDiscovery::internalKivCleanUp  -  "
                       << "no switch so no PodData to remove ";
  }
  routes_.routeUnlock(port);
  sendToManagement(kiv, name, false, 0, 0);
  sendToSnmpAgent(kiv, name, false, 0, 0);
}

void DeviceDiscovery::internalZorCleanUp(const Uid& zor, PortNumber port) {
  // Name and remote port are fetched first, since both are needed for the event after the record
  // is gone.
  const WideName name = db_.getDeviceNameByUid(zor);
  const PortNumber remotePort = db_.getRemotePort(port);
  db_.removeConnectedZor(port);
  // Asked after this link was removed, so it is true only for the last one. With two links to the
  // same switch, losing the first leaves its pods available, and losing the second reports them
  // all as disconnected.
  if (!db_.isZorConnected(zor)) {
    const std::vector<CipEntry> cips = db_.detachRemoteCipsOfZor(zor);
    if (Debug::on(DISCOVERY)) {
      Diag() << "DeviceDiscovery::internalZorCleanUp - "
             << "last connection gone to uid :" << zor;
      Diag() << "DeviceDiscovery::internalZorCleanUp - Number of cips unavailable "
             << "through removed zor is " << std::dec << cips.size();
    }
    remoteCipsDisconnected(port, cips, true);
  }
  routes_.removeSavedPodData(port);
  sendToManagement(zor, name, false, port, remotePort);
}

// ---- pods that other switches reach ----------------------------------------------------

void DeviceDiscovery::remoteCipConnected(PortNumber port, const Uid& cip, const WideName& name,
                                         PortNumber cipPort) {
  ScopedLock hold(mutex_);
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::remoteCipConnected() - thru Zor on Port 0x" << std::hex
                     << port << " Cip " << cip;
  if (db_.isCipConnected(cip)) {
    const PortNumber local = db_.getPortByUid(cip);
    // The same pod port now answers behind another switch while a BIOS route is still kept here,
    // so the pod was plugged in elsewhere. The leftovers go before the new path is recorded.
    if (cipPort == db_.getRemotePort(local) && db_.getBiosPortByUid(cip) != 0)
      tidyUpIfStale(local, cip);
  }
  // Recorded in any case, but announced only when the database call returns true.
  if (db_.remoteCipConnected(port, cip, name)) announceCip(port, cip, name, true);
}

void DeviceDiscovery::remoteCipDisconnected(PortNumber port, const Uid& cip, const WideName& name) {
  ScopedLock hold(mutex_);
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::remoteCipDisconnected() -> localPortNum: 0x" << std::hex
                     << port << " remoteUid " << cip;
  // This path is removed first, so that the path count below covers only what remains. The pod is
  // announced off only if it is neither connected here nor reachable another way.
  db_.remoteCipDisconnected(port, cip);
  if (!db_.isCipConnected(cip) && db_.getPathCount(cip, 0) == 0) {
    // A pod whose BIOS route is kept here is not gone.
    if (db_.getBiosPortByUid(cip) == 0) announceCip(port, cip, name, false);
  } else {
    DIAG_IF(DISCOVERY) << "DeviceDiscovery::remoteCipDisconnected() -> localPortNum: 0x" << std::hex
                       << port << " remoteUid " << cip
                       << " But now connected locally so don't forward ";
  }
}

void DeviceDiscovery::multipleCipsConnected(PortNumber port, const std::vector<CipEntry>& cips,
                                            bool last) {
  ScopedLock hold(mutex_);
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::multipleCipsConnected() -> local Port 0x" << std::hex
                     << port;
  for (const CipEntry& cip : cips) {
    // Unlike remoteCipConnected(), the list form does not compare the pod's ports: a kept BIOS
    // route alone is enough to try the tidy-up.
    if (db_.isCipConnected(cip.uid) && db_.getBiosPortByUid(cip.uid) != 0)
      tidyUpIfStale(db_.getPortByUid(cip.uid), cip.uid);
    db_.remoteCipConnected(port, cip.uid, cip.name);
  }
  // The whole list is passed on, including pods that were already known, because the result of
  // each recording is not looked at.
  announceCips(cips, true, last);
}

void DeviceDiscovery::multipleRemoteCipsDisconnected(PortNumber port,
                                                     const std::vector<CipEntry>& cips, bool last) {
  ScopedLock hold(mutex_);
  remoteCipsDisconnected(port, cips, last);
}

void DeviceDiscovery::remoteCipsDisconnected(PortNumber port, const std::vector<CipEntry>& cips,
                                             bool last) {
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::multipleRemoteCipsDisconnected -"
                     << " localPort 0x" << std::hex << port;
  std::vector<CipEntry> gone;
  for (const CipEntry& cip : cips) {
    // The path through this port is removed for every pod, but only those with no other path and
    // no local connection are collected. Of three pods with one also plugged in here, two are
    // announced off. If none is left, announceCips() sends nothing.
    const bool elsewhere = db_.remoteCipDisconnected(port, cip.uid);
    if (!elsewhere && !db_.isCipConnected(cip.uid)) {
      gone.push_back(cip);
    } else {
      DIAG_IF(DISCOVERY) << "DeviceDiscovery::multipleRemoteCipsDisconnected() " << cip.uid
                         << " is still available.";
    }
  }
  announceCips(gone, false, last);
}

// ---- names changed -----------------------------------------------------------------------

void DeviceDiscovery::cipNameChanged(PortNumber port, const Uid& cip, const WideName& newName,
                                     const WideName& oldName, const Uid& kiv) {
  ScopedLock hold(mutex_);
  DIAG_IF(DISCOVERY) << "DeviceDiscovery::cipNameChanged  -  portNum: 0x" << std::hex << port
                     << " newName: " << newName;
  // A pod connected here is looked up first, then the pods behind other switches. A pod on neither
  // list is unknown, and its new name is dropped.
  if (!db_.isCipConnected(cip)) {
    if (!db_.isRemoteCip(cip)) {
      DIAG_IF(DISCOVERY) << "DeviceDiscovery::cipNameChanged  -  newName: " << newName
                         << " could not find uid on remote list or local list ";
      return;
    }
    db_.setRemoteCipName(cip, newName);
  } else {
    const WideName recorded = db_.getDeviceNameByUid(cip);
    // An unchanged name ends here, so stations get no event for it. This comparison is made only
    // for pods connected here.
    if (recorded == newName) {
      DIAG_IF(DISCOVERY) << "DeviceDiscovery::cipNameChanged  -  newName: " << newName
                         << " is same as oldName " << recorded;
      return;
    }
    db_.setDeviceNameByUid(cip, newName);
  }
  // The new name has been stored by now. During the initial scan only the events to the stations
  // are left out.
  if (isInitialScan()) return;
  for (PortNumber station : db_.getKivPorts()) {
    // The port the change came from is skipped; each other station gets the old and the new name.
    if (station != port)
      sender_.sendNameChangedEvent(station, db_.getDeviceUid(station), cip, oldName, newName, kiv);
  }
}
