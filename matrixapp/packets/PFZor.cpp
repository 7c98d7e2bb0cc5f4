/*
 * Takes received packets through checks of length and arrival port, then decides whether this unit
 * handles them, passes them to another port or discards them. Packets that carry Uids are routed
 * by the family of their destination, once the source family has been matched against the port;
 * the others go straight to local processing. There the registry builds a packet object, which is
 * processed and may be handed on to replication. The forwarding table, learned from station-to-pod
 * traffic, gives the way back for pod-to-station packets. Routing works on the received bytes and
 * does not alter them.
 */
#include "matrixapp/packets/PFZor.h"

#include <sstream>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/UidPacketHelpers.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/Packet.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/PaxonPrinterZor.h"
#include "matrixapp/packets/database/ReplicationControl.h"
#include "matrixapp/packets/system/LoginService.h"

namespace {

constexpr uint8_t kSoftwareUpdateStatus = 0x44;
constexpr uint8_t kToneSequenceRequest = 0x43;
constexpr uint8_t kDeviceEcho = 0x71;
// Replicated to the peer switches only; the user changes only when they
// came from the management software, which updates itself.
constexpr uint8_t kEventName = 0x92;
constexpr uint8_t kSystemForce = 0x84;
constexpr uint8_t kDatabaseNewUser = 0x62;
constexpr uint8_t kDatabaseUpdateUser = 0x63;
constexpr uint8_t kDatabaseDeleteUser = 0x64;
constexpr uint8_t kDatabaseRightsNet = 0x67;
constexpr uint8_t kUserDataToStation = 0x8E;  // forwarded with a directory-bypass flag
constexpr size_t kBypassFlagOffset = 80;
// The length byte holds the packet size less 3, so 81 bytes of user data carry 78, and offset 80
// is the last byte.
constexpr uint8_t kUserDataLengthByte = 81 - 3;

}  // namespace

PFZor& PFZor::instance() { return Installed<PFZor>::getOrDie("PFZor"); }

PFZor* PFZor::install(PFZor* factory) { return Installed<PFZor>::exchange(factory); }

PFZor::PFZor(const CommandRegistry& commands)
    : commands_(commands), ownUid_(UnitIdentity::instance().uid()) {}

// The order of the checks matters: the command byte is read only once the length check has shown
// that it was received. Route::DROP means that nothing more is done here, which includes packets
// that were already forwarded; only Route::LOCAL goes on to processLocally.
void PFZor::createPacket(size_t size, PortNumber port, const uint8_t* bytes) {
  if (bytes) hexDumpPackets(COMMSCONTROLLER, "RX:", bytes, size);
  if (!bytes) {
    DIAG_IF(CRITICAL_ERRORS) << " PFZor::createPacket() - Error stream * is NULL ";
    return;
  }
  if (!lengthAccepted(size, bytes)) return;
  if (!sourcePortAccepted(port)) return;
  uint8_t command = bytes[kCommandByte];
  if (Debug::on(PAXON_LEVEL1)) traceTransfer(" Rx packet 0x[", command, port);
  if (isUidPacketType(command) && routeByDestination(size, port, bytes) == Route::DROP) return;
  processLocally(size, port, bytes);
}

// Two length formats exist: net packets hold a 16-bit length in bytes 0 and 1, the others a single
// byte at 2. Both count the packet size less 3.
bool PFZor::lengthAccepted(size_t size, const uint8_t* bytes) const {
  if (size < kHeaderSize) {
    DIAG_IF(CRITICAL_ERRORS) << " PFZor::createPacket Err: size " << size
                             << " passed is out of bounds";
    return false;
  }
  uint8_t command = bytes[kCommandByte];
  if (isNetPacketType(command)) {
    // 20 bytes are the least that hold the 4-byte header and two Uids of 8 bytes, which routing
    // reads.
    if (size <= 19) {
      DIAG_IF(CRITICAL_ERRORS) << " PFZor::createNetPacket Err: size " << size
                               << " passed is too small";
      return false;
    }
    // High byte first: 0x01 0x02 claims 0x0102 + 3 = 261 bytes.
    uint16_t claimed = static_cast<uint16_t>(((bytes[0] << 8) | bytes[1]) + 3);
    // A mismatch is only traced for net packets; processing goes on with the received size, not
    // the claimed one.
    if (size != claimed)
      DIAG_IF(PAXON_LEVEL1) << " PFZor::createNetPacket Err: bytes rx is " << size
                            << " but size passed is " << claimed;
    return true;
  }
  if (size > 255) {
    DIAG_IF(CRITICAL_ERRORS) << " PFZor::createPacket Err: size " << size
                             << " passed is out of bounds";
    return false;
  }
  // For example, a length byte of 78 matches 81 received bytes. The sum is cut to one byte, so 253
  // to 255 become 0 to 2, which no size that got this far can equal.
  if (size == static_cast<uint8_t>(bytes[2] + 3)) return true;
  if (Debug::on(CRITICAL_ERRORS)) {
    std::ostringstream text;
    text << std::hex << std::uppercase << " PFZor::Err : cmdSize 0x" << unsigned{bytes[2]}
         << " + 3 != size 0x" << size << " passed \n Bytes passed are (0x) "
         << SecretMask::ofPackets(bytes, size).hexText(bytes, size, "", " ");
    writeDiagLine(text.str());
  }
  // After a mismatch, only the software update status is still let through.
  return command == kSoftwareUpdateStatus;
}

bool PFZor::sourcePortAccepted(PortNumber port) const {
  DynamicDB& db = DynamicDB::instance();
  // Besides the device links, the whole range of pseudo ports up to and including kTcpPort is
  // accepted.
  if (db.isKivSidePort(port) || db.isCipSidePort(port) ||
      (port >= kFirstPseudoPort && port <= kTcpPort))
    return true;
  DIAG_IF(CRITICAL_ERRORS) << " PFZor::Err : Invalid PortNum " << port;
  return false;
}

// A source family is believed only from the kind of port it can come from:
// stations and pods on their links (or relayed by a cascaded switch or a
// peer switch over the network), the management application over the
// network, the SNMP agent and the console menu on their own pipes.
bool PFZor::sourceFamilyTrusted(PortNumber port, const Uid& source) const {
  DynamicDB& db = DynamicDB::instance();
  const PortNumber p = port;
  const bool network = port == kUdpPort || port == kTcpPort;
  // The device type is looked up only for a port that is one of the links; a switch on such a link
  // may relay stations and pods alike.
  const bool switchLink =
      (db.isKivSidePort(p) || db.isCipSidePort(p)) && db.getDeviceType(p) == DynamicDB::ZOR;
  bool trusted = true;
  switch (source.family()) {
    case DeviceFamily::USER_STATION:
      trusted = db.isKivSidePort(p) || switchLink || network;
      break;
    case DeviceFamily::SERVER_POD:
    case DeviceFamily::SERVER_POD_ALT:
      trusted = db.isCipSidePort(p) || switchLink || network;
      break;
    case DeviceFamily::MANAGEMENT:
      trusted = network;
      break;
    case DeviceFamily::SNMP_AGENT:
      trusted = port == kSnmpPort;
      break;
    case DeviceFamily::CONSOLE_MENU:
      trusted = port == kConsolePort;
      break;
    // Families not listed above, switches among them, are accepted from whichever port passed the
    // earlier check.
    default:
      break;
  }
  if (!trusted)
    DIAG_IF(CRITICAL_ERRORS) << " PFZor::Err : source " << source << " cannot come from Port 0x"
                             << std::hex << port;
  return trusted;
}

PFZor::Route PFZor::routeByDestination(size_t size, PortNumber port, const uint8_t* bytes) {
  Uid dest;
  Uid source;
  ::parseUids(bytes + kHeaderSize, size - kHeaderSize, dest, source);
  // Done before any routing, so a refused packet is neither forwarded nor able to enter a path in
  // the forwarding table.
  if (!sourceFamilyTrusted(port, source)) return Route::DROP;
  const uint8_t command = bytes[kCommandByte];
  switch (dest.family()) {
    case DeviceFamily::SWITCH:
      return routeToSwitch(size, bytes, dest, source);
    case DeviceFamily::USER_STATION:
      return routeToStation(size, port, bytes, dest, source);
    case DeviceFamily::SERVER_POD:
    case DeviceFamily::SERVER_POD_ALT:
      return routeToPod(size, port, bytes, dest, source);
    case DeviceFamily::MANAGEMENT:
      return routeToManagement(size, port, bytes, source);
    case DeviceFamily::SNMP_AGENT:
      DIAG_IF(PAXON_LEVEL1) << " PFZor::Forwarding to Snmp App on port 0x" << 75;
      forward(size, kSnmpPort, bytes);
      return Route::DROP;
    // A broadcast to the stations is only passed on; it is not processed on this unit as well.
    case DeviceFamily::BROADCAST_ALL_STATIONS:
      forwardToOtherStations(size, port, bytes);
      return Route::DROP;
    case DeviceFamily::BROADCAST_THIS_SWITCH:
      return Route::LOCAL;
    case DeviceFamily::BROADCAST:
      DIAG_IF(CRITICAL_ERRORS) << " PFZor::Broadcast " << dest << " Not done yet so dumping packet";
      return Route::DROP;
    default:
      DIAG_IF(CRITICAL_ERRORS) << " PFZor::Device " << dest << " does not exist so dumping packet "
                               << "of type 0x[" << std::hex << std::uppercase << unsigned{command}
                               << "]";
      return Route::DROP;
  }
}

// Only a packet for this unit's own Uid stays here. One for another switch goes out on that
// switch's link if it is connected; otherwise it is discarded, as it is when the management
// software sent it.
PFZor::Route PFZor::routeToSwitch(size_t size, const uint8_t* bytes, const Uid& dest,
                                  const Uid& source) {
  if (dest == ownUid_) return Route::LOCAL;
  DIAG_IF(PAXON_LEVEL2) << " PFZor::packet for Zor but not me" << dest;
  if (source.family() == DeviceFamily::MANAGEMENT) {
    DIAG_IF(PAXON_LEVEL2) << " PFZor::packet from RUR so dumping "
                          << " RUR can send it on the ethernet" << dest;
    return Route::DROP;
  }
  DynamicDB& db = DynamicDB::instance();
  if (db.isZorConnected(dest)) {
    DIAG_IF(PAXON_LEVEL2) << " PFZor::packet for connected "
                          << "Zor so forwarding " << dest;
    forward(size, db.getPortByUid(dest), bytes);
  } else {
    DIAG_IF(CRITICAL_ERRORS) << " PFZor::Dumping packet Zor not connected" << dest;
  }
  return Route::DROP;
}

// The management software's user data may let the station's next
// directory-only login be checked against the local users; only a sender
// the change rule admits may set that.
void PFZor::setLoginBypass(size_t size, PortNumber port, const uint8_t* bytes, const Uid& station,
                           const Uid& source) {
  // The length byte must match exactly before offset 80 is read as the flag. A byte that was not
  // received reads as 0, so a shortened packet sets nothing. Any nonzero value counts as set.
  if (bytes[2] != kUserDataLengthByte || receivedByte(bytes, size, kBypassFlagOffset) == 0) return;
  // Asked only once the flag is found set, so ordinary user data causes no refusal trace.
  if (!ChangeRule::allows(source, port, "PFZor::createPacket()")) return;
  if (LoginService* login = LoginService::service("PFZor::createPacket()"))
    login->setBypass(station);
}

// Tries the cases from nearest to farthest: route packets are handled here, then a station on one
// of this unit's own links, then one behind another switch. Management packets stop before the
// last step.
PFZor::Route PFZor::routeToStation(size_t size, PortNumber port, const uint8_t* bytes,
                                   const Uid& dest, const Uid& source) {
  const uint8_t command = bytes[kCommandByte];
  if (isRoutePacketType(command)) {
    DIAG_IF(PAXON_LEVEL2) << " PFZor::Route packet so not forwarding yet to " << dest;
    return Route::LOCAL;
  }
  if (DynamicDB::instance().isKivConnected(dest)) {
    forwardToConnectedStation(size, port, bytes, dest, source);
    return Route::DROP;
  }
  if (source.family() == DeviceFamily::MANAGEMENT) {
    DIAG_IF(PAXON_LEVEL2) << " PFZor:: Dumping packet from RUR to KIV " << dest
                          << " RUR can send to connected ZOR";
    return Route::DROP;
  }
  forwardToStationBehindSwitch(size, port, bytes, dest, source);
  return Route::DROP;
}

void PFZor::forwardToConnectedStation(size_t size, PortNumber port, const uint8_t* bytes,
                                      const Uid& station, const Uid& source) {
  const PortNumber stationPort = DynamicDB::instance().getPortByUid(station);
  const bool userData =
      source.family() == DeviceFamily::MANAGEMENT && bytes[kCommandByte] == kUserDataToStation;
  if (userData)
    DIAG_IF(PAXON_LEVEL2) << "stream[cmdSizeOffset] is " << unsigned{bytes[2]}
                          << " stream[EVD_bypassLdapOffset] is "
                          << unsigned{receivedByte(bytes, size, kBypassFlagOffset)};
  // The bypass is set before the station receives the data. A refusal by the change rule does not
  // stop the forwarding below.
  if (userData) setLoginBypass(size, port, bytes, station, source);
  DIAG_IF(PAXON_LEVEL2) << " PFZor::Forwarding to connected Kiv on port 0x" << std::hex
                        << stationPort;
  forward(size, stationPort, bytes);
}

// With a learned path the packet goes out once. Without one, a copy goes to every other switch on
// a station-side port, since nothing here tells which of them has the station.
void PFZor::forwardToStationBehindSwitch(size_t size, PortNumber port, const uint8_t* bytes,
                                         const Uid& station, const Uid& source) {
  DynamicDB& db = DynamicDB::instance();
  std::vector<int> zorPorts = db.getZorPorts();
  if (zorPorts.empty()) {
    DIAG_IF(CRITICAL_ERRORS) << " PFZor::Kiv " << station
                             << " not connected and no other Zor's so dumping";
    return;
  }
  if (forwardAlongStationsPath(size, bytes, station, source)) return;
  for (int zorPort : zorPorts) {
    // Skipping the arrival port keeps the packet from going straight back to the switch that sent
    // it.
    if (zorPort == port || !db.isKivSidePort(zorPort)) continue;
    DIAG_IF(PAXON_LEVEL2) << " PFZor::Kiv not connected forward to Zor on port 0x" << std::hex
                          << zorPort;
    forward(size, zorPort, bytes);
  }
}

// Returns false when no path applies, and the caller then falls back to sending on all switch
// ports. Only packets from pods use the table, because its entries come from traffic in the
// opposite direction.
bool PFZor::forwardAlongStationsPath(size_t size, const uint8_t* bytes, const Uid& station,
                                     const Uid& source) {
  const DeviceFamily sourceFamily = source.family();
  if (sourceFamily != DeviceFamily::SERVER_POD && sourceFamily != DeviceFamily::SERVER_POD_ALT)
    return false;
  DIAG_IF(PAXON_LEVEL2) << " PFZor::Forwarding Table for has " << forwardingTable_.size()
                        << " entries ";
  auto entry = forwardingTable_.find(station);
  if (entry == forwardingTable_.end()) return false;
  DIAG_IF(PAXON_LEVEL2) << " PFZor::Cip->Kiv Using Forwarding Table for " << station
                        << " on Port 0x" << std::hex << entry->second;
  forward(size, entry->second, bytes);
  return true;
}

PFZor::Route PFZor::routeToPod(size_t size, PortNumber port, const uint8_t* bytes, const Uid& dest,
                               const Uid& source) {
  const uint8_t command = bytes[kCommandByte];
  // The path is learned before any of the returns below, so it is kept even if the packet is
  // handled here or cannot be delivered.
  if (source.family() == DeviceFamily::USER_STATION) rememberStationsPath(source, port);
  if (isRoutePacketType(command)) return Route::LOCAL;
  // An empty result means the pod was not reached directly and the search goes on; otherwise the
  // route is final.
  if (std::optional<Route> route = routeToConnectedPod(size, bytes, dest)) return *route;
  if (source.family() == DeviceFamily::MANAGEMENT) return Route::DROP;
  forwardToPodBehindSwitch(size, port, bytes, dest, source);
  return Route::DROP;
}

// The newest packet wins: a station that moves from port 3 to port 5 has its entry overwritten
// with the next packet it sends to a pod.
void PFZor::rememberStationsPath(const Uid& station, PortNumber port) {
  forwardingTable_[station] = port;
  DIAG_IF(PAXON_LEVEL2) << " PFZor::Kiv->Cip Store to Forward Table Kiv " << station << "Port 0x"
                        << std::hex << port;
}

std::optional<PFZor::Route> PFZor::routeToConnectedPod(size_t size, const uint8_t* bytes,
                                                       const Uid& dest) {
  const uint8_t command = bytes[kCommandByte];
  DynamicDB& db = DynamicDB::instance();
  if (db.isCipConnected(dest)) {
    int podPort = db.getPortByUid(dest);
    // A pod can be listed while its port has no connection. The code then falls through to the
    // alternative form and, failing that, to the empty result, so another path can be tried.
    if (PortConnectivity::instance().isConnected(podPort)) {
      // Intercepted commands are processed on this unit and not sent to the pod, although it could
      // be reached.
      if (isInterceptedPacket(command, bytes, size)) {
        DIAG_IF(PAXON_LEVEL1) << "PFZor::Intercepted packet " << std::hex << unsigned{command};
        return Route::LOCAL;
      }
      DIAG_IF(PAXON_LEVEL1) << "PFZor::Forwarding to connected Cip on port " << std::hex << podPort;
      forward(size, podPort, bytes);
      return Route::DROP;
    }
  }
  // A pod addressed by its alternative form may be registered under the normal one, so the lookup
  // is repeated with the converted Uid.
  if (dest.family() == DeviceFamily::SERVER_POD_ALT) {
    const Uid alternative = dest.normalPodForm();
    if (db.isCipConnected(alternative)) {
      forward(size, db.getPortByUid(alternative), bytes);
      return Route::DROP;
    }
  }
  return std::nullopt;
}

// Unlike the station case, the packet goes to one switch only: the first on a pod-side port, other
// than the arrival port, through which the pod is reported as reachable.
void PFZor::forwardToPodBehindSwitch(size_t size, PortNumber port, const uint8_t* bytes,
                                     const Uid& pod, const Uid& source) {
  DynamicDB& db = DynamicDB::instance();
  std::vector<int> zorPorts = db.getZorPorts();
  if (zorPorts.empty()) {
    DIAG_IF(CRITICAL_ERRORS) << " PFZor::Cip " << pod
                             << " not connected and no other Zor's so dumping";
    return;
  }
  DIAG_IF(PAXON_LEVEL2) << " PFZor::Cip " << pod << " not connected so will fwd to 1 zor"
                        << " if possible path to to cip ";
  for (int zorPort : zorPorts) {
    if (zorPort == port || !db.isCipSidePort(zorPort) || !db.isRemoteCipReachableVia(zorPort, pod))
      continue;
    DIAG_IF(PAXON_LEVEL2) << " PFZor::Possible path to the cip thru zor on port 0x" << std::hex
                          << zorPort << " from " << source;
    forward(size, zorPort, bytes);
    // Stopping at the first match keeps the pod from receiving the packet twice over different
    // switches.
    break;
  }
}

PFZor::Route PFZor::routeToManagement(size_t size, PortNumber port, const uint8_t* bytes,
                                      const Uid& source) {
  const uint8_t command = bytes[kCommandByte];
  // What arrived over the network is not sent back out to the management software; only packets
  // from the other ports go further.
  if (port == kUdpPort || port == kTcpPort) {
    DIAG_IF(PAXON_LEVEL2) << "PFZor::packet from ZOR to RUR so dumping";
    return Route::DROP;
  }
  switch (command) {
    // These commands go out over TCP. Event packets take the event port below, and all the rest
    // are discarded.
    case 0x8C:
    case 0x88:
    case 0xC0:
    case 0xC1:
    case 0xC2:
      DIAG_IF(PAXON_LEVEL2) << "PFZor::Forwarding to Torvik";
      forward(size, kTcpPort, bytes);
      return Route::DROP;
    default:
      break;
  }
  if (!isEventPacketType(command)) return Route::DROP;
  const uint8_t kEventDevice = 0x91;
  const uint8_t kKivOn = 21;
  // Byte 20 is the first one after the header and the two Uids. If it is missing it reads as 0,
  // which is not 21, so a short event is still forwarded.
  if (command == kEventDevice && source.family() == DeviceFamily::USER_STATION &&
      receivedByte(bytes, size, 20) == kKivOn) {
    DIAG_IF(PAXON_LEVEL2) << "PFZor::Dump KIV_ON event";
    return Route::DROP;
  }
  DIAG_IF(PAXON_LEVEL2) << "PFZor::Forwarding Event to Torvik";
  forward(size, kEventPort, bytes);
  return Route::DROP;
}

// The arrival port is left out so that the sending station does not get its own broadcast back.
void PFZor::forwardToOtherStations(size_t size, PortNumber port, const uint8_t* bytes) {
  for (int stationPort : DynamicDB::instance().getKivPorts()) {
    if (stationPort != port) forward(size, stationPort, bytes);
  }
}

void PFZor::processLocally(size_t size, PortNumber port, const uint8_t* bytes) {
  const uint8_t command = bytes[kCommandByte];
  DynamicDB& db = DynamicDB::instance();
  // An echo counts only on a device link; from the network or a pipe it ends here before an object
  // is built.
  if (command == kDeviceEcho && !db.isKivSidePort(port) && !db.isCipSidePort(port)) {
    DIAG_IF(PAXON_LEVEL1) << " PFZor:: Echo packet on port 0x" << std::hex << port
                          << " not processed ";
    return;
  }
  // The request goes to the pod the station is switched to, and the code then still tries to build
  // a local object. Port 0 means that no pod is switched.
  if (command == kToneSequenceRequest && db.isKivSidePort(port)) {
    int podPort = db.getSwitchedCipPort(port);
    if (podPort != 0) {
      forward(size, podPort, bytes);
    } else {
      DIAG_IF(CRITICAL_ERRORS) << " PFZor::ToneSequenceRequest but No Switch from Port 0x"
                               << std::hex << port;
    }
  }
  std::unique_ptr<Packet> packet = commands_.build(bytes, size);
  if (!packet) {
    // The tone request has been dealt with above, so a missing builder is not reported as an error
    // for it.
    if (command == kToneSequenceRequest) return;
    DIAG_IF(CRITICAL_ERRORS) << " PacketFactoryZor Error : Packet type 0x[" << std::hex
                             << std::uppercase << unsigned{command}
                             << (CommandRegistry::isNotImplemented(command)
                                     ? "] Not Implemented yet"
                                     : "] Does not exist");
    return;
  }
  if (Debug::on(PAXON_LEVEL2)) {
    Diag() << " PFZor from stream :";
    PaxonPrinterZor::instance().print(packet.get());
  }
  // The port must be set before process(), because rules such as ChangeRule read it from the
  // packet.
  packet->setPort(port);
  packet->process();
  // Ownership passes to replication here, after local processing; packet is null afterwards and
  // must not be used.
  if (packet->replicate()) handOnToReplication(std::move(packet), size, bytes);
}

// Chooses the audience for a replicated packet. The Uids are parsed again from the received bytes,
// since the decision depends on the sender's family.
void PFZor::handOnToReplication(std::unique_ptr<Packet> packet, size_t size, const uint8_t* bytes) {
  Uid dest;
  Uid source;
  ::parseUids(bytes + kHeaderSize, size - kHeaderSize, dest, source);
  const uint8_t command = bytes[kCommandByte];
  // The same four commands from any other sender take the general replication path, so the origin
  // decides, not the command alone.
  const bool userChangeFromManagement =
      source.family() == DeviceFamily::MANAGEMENT &&
      (command == kDatabaseNewUser || command == kDatabaseUpdateUser ||
       command == kDatabaseDeleteUser || command == kDatabaseRightsNet);
  const bool switchesOnly =
      command == kEventName || command == kSystemForce || userChangeFromManagement;
  ReplicationControl& replication = ReplicationControl::instance();
  if (switchesOnly) {
    replication.processForSwitches(std::move(packet));
  } else {
    replication.process(std::move(packet));
  }
}

// The single exit for packets being passed on, whatever the kind of port they go to.
void PFZor::forward(size_t size, PortNumber port, const uint8_t* bytes) {
  PaxonHandlerZor::instance().forward(size, port, bytes);
}
