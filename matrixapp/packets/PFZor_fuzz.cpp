// Feeds (port, bytes) to the packet factory of a simulated unit with
// stations, pods and other switches connected, and checks that nothing is
// ever sent to a port the transmit router has no endpoint for, except an
// answer on the arrival port: the factory takes packets from pseudo-port
// 116 too, and the router drops what is sent there. Input: byte 0 is the
// arrival port, the rest is the message. The factory builds
// every packet family's classes; at start every registered command is fed
// once at every length up to a long form, so each builder and receive
// action runs whatever the fuzzer finds.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/PacketFormat.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/comms/Transmitter.h"
#include "matrixapp/db/ConfigIdFilter.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/FlashHandler.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/link/DiInterface.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/net/IpAddr.h"
#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/PFZor.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/PaxonPrinterZor.h"
#include "matrixapp/packets/configure/ConfigurePackets.h"
#include "matrixapp/packets/control/ControlPackets.h"
#include "matrixapp/packets/database/ReplicationControl.h"
#include "matrixapp/packets/devicelink/DatabaseDeviceReports.h"
#include "matrixapp/packets/devicelink/DeviceLinkPackets.h"
#include "matrixapp/packets/event/EventPackets.h"
#include "matrixapp/packets/peripheral/PeripheralPackets.h"
#include "matrixapp/packets/route/RoutePackets.h"
#include "matrixapp/packets/status/StatusPackets.h"
#include "matrixapp/packets/system/SystemPackets.h"
#include "matrixapp/packets/update/UpdatePackets.h"
#include "platform/TestUnit.h"

namespace {

// The router's endpoints: station and server links and pseudo-ports 117..121.
bool isTransmitPort(PortNumber port) {
  return (port >= 1 && port <= 16) || (port >= 129 && port <= 192) ||
         (port >= kSnmpPort && port <= kTcpPort);
}

class CheckingTransmitter : public Transmitter {
 public:
  bool queueBytes(PortNumber port, size_t size, const uint8_t* bytes) override {
    if (!(isTransmitPort(port) || port == arrivalPort) || size == 0 || bytes == nullptr)
      std::abort();
    return true;
  }

  PortNumber arrivalPort = -1;
};

CheckingTransmitter& checkingTransmitter() {
  static CheckingTransmitter transmitter;
  return transmitter;
}

void createPacket(const CommandRegistry& commands, size_t size, PortNumber port,
                  const uint8_t* bytes) {
  checkingTransmitter().arrivalPort = port;
  PFZor(commands).createPacket(size, port, bytes);
}

// Two stations, a pod, switches on both sides, a remote pod and a
// switched station, so every routing branch can be reached.
void connectNeighbours() {
  DynamicDB& db = DynamicDB::instance();
  db.addConnectedKiv(3, 1, Uid(0, 0, 0, 0, 0, 0x03, 0x40, 0x10));
  db.addConnectedKiv(4, 1, Uid(0, 0, 0, 0, 0, 0x04, 0x40, 0x10));
  db.addConnectedCip(132, 1, Uid(0, 0, 0, 0, 0, 0x05, 0x10, 0x10));
  db.addConnectedZor(5, 1, Uid(0, 0, 0, 0, 0, 0x02, 0x20, 0x10));
  db.addConnectedZor(150, 2, Uid(0, 0, 0, 0, 0, 0x0A, 0x20, 0x10));
  db.remoteCipConnected(150, Uid(0, 0, 0, 0, 0, 0x06, 0x10, 0x10), WideName("far"));
  db.addSwitch(3, 132);
}

// Receive actions record devices; every input starts from the same picture.
void resetNeighbours() {
  DynamicDB& db = DynamicDB::instance();
  for (int port = 1; port <= 192; ++port) db.removePort(port);
  for (int kiv = 1; kiv <= 16; ++kiv) db.removeSwitch(kiv);
  connectNeighbours();
}

const CommandRegistry& families() {
  static CommandRegistry commands;
  static bool registered = [] {
    registerDeviceLinkPackets(commands);
    registerStatusPackets(commands);
    registerPeripheralPackets(commands);
    registerRoutePackets(commands);
    registerSystemPackets(commands);
    registerConfigurePackets(commands);
    registerControlPackets(commands);
    registerEventPackets(commands);
    registerUpdatePackets(commands);
    return true;
  }();
  (void)registered;
  return commands;
}

// The unit's own block list: hardware (3 blocks), firmware, identity.
std::vector<uint8_t> ownBlockList() {
  return {11, 2, 15, 0, 16, 64, 0, 0, 1, 3, 0, 0, 9, 3, 1,    2,
          3,  4, 0,  0, 0,  0,  9, 6, 0, 0, 0, 0, 0, 1, 0x20, 0x10};
}

// Every registered command, addressed to this switch where it carries Uids,
// at every length from 4 to 40 bytes, from a station, a pod and the
// management application over TCP.
void feedEveryCommand() {
  struct Sender {
    PortNumber port;
    uint8_t family;
  };
  const Sender senders[] = {{3, 0x40}, {132, 0x10}, {121, 0x70}};
  const CommandRegistry& commands = families();
  for (unsigned command = 0; command < 256; ++command) {
    if (!commands.has(static_cast<uint8_t>(command))) continue;
    for (size_t size = 4; size <= 40; ++size) {
      for (const Sender& sender : senders) {
        std::vector<uint8_t> bytes(size, 0x01);
        bytes[0] = bytes[1] = 0x60;
        bytes[2] = static_cast<uint8_t>(size - 3);
        bytes[3] = static_cast<uint8_t>(command);
        if (size > 10) bytes[10] = 0xF2;  // destination family: this switch
        if (size > 18) bytes[18] = sender.family;
        if (isNetPacketType(command)) {
          bytes[0] = 0;
          bytes[1] = static_cast<uint8_t>(size - 3);
          bytes[2] = 0xFF;
        }
        createPacket(commands, size, sender.port, bytes.data());
        resetNeighbours();
      }
    }
  }
}

void setUp() {
  static platform::TestUnit unit({{"server_ports", "64"}, {"station_ports", "16"}});
  // These live as long as the process.
  UnitIdentity::install(new UnitIdentity(Uid(0, 0, 0, 0, 0, 0x01, 0x20, 0x10), WideName("sw")));
  EepromHandler::install(new EepromHandler);
  Transmitter::install(&checkingTransmitter());
  IpAddr::install(new IpAddr);
  DiInterface::install(new DiInterface);
  PortConnectivity::install(new PortConnectivity);
  PaxonHandlerZor::install(new PaxonHandlerZor(ownBlockList));
  PaxonPrinterZor::install(new PaxonPrinterZor);
  DeviceReports::install(new DatabaseDeviceReports);
  ReplicationControl::install(new ReplicationControl);  // a unit without peers
  DynamicDB::install(new DynamicDB(16, 64));
  FlashHandler::install(new FlashHandler);
  PersistDB::install(new PersistDB);
  ConfigIdFilter::install(new ConfigIdFilter);
  connectNeighbours();
  // Every diagnostic path runs too (it reads the packet); its lines go nowhere.
  for (uint32_t n = 1; n <= 29; ++n) Debug::instance().addSwitch(n);
  int sink = ::open("/dev/null", O_WRONLY);
  if (sink >= 0) {
    ::dup2(sink, STDOUT_FILENO);
    ::close(sink);
  }
  feedEveryCommand();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  if (size == 0) return 0;
  // A fresh forwarding table for every input. The message ends where the
  // input ends, so any read past it is caught.
  createPacket(families(), size - 1, data[0], data + 1);
  resetNeighbours();
  return 0;
}
