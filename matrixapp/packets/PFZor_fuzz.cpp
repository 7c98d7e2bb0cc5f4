// Feeds (port, bytes) to the packet factory of a simulated unit with
// stations, pods and other switches connected, and checks that nothing is
// ever sent to a port the transmit router has no endpoint for. Input:
// byte 0 is the arrival port, the rest is the message.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/comms/Transmitter.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/PFZor.h"
#include "platform/TestUnit.h"

namespace {

bool isTransmitPort(PortNumber port) {
  return (port >= 1 && port <= 16) || (port >= 129 && port <= 192) || port == 117 || port == 118 ||
         port == 119 || port == 121;
}

class CheckingTransmitter : public Transmitter {
 public:
  bool queueBytes(PortNumber port, size_t size, const uint8_t* bytes) override {
    if (!isTransmitPort(port) || size == 0 || bytes == nullptr) std::abort();
    return true;
  }
};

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

void setUp() {
  static platform::TestUnit unit({{"server_ports", "64"}, {"station_ports", "16"}});
  static CheckingTransmitter transmitter;
  UnitIdentity::instance().set(Uid(0, 0, 0, 0, 0, 0x01, 0x20, 0x10), WideName("sw"));
  Transmitter::install(&transmitter);
  connectNeighbours();
  // Every diagnostic path runs too (it reads the packet); its lines go nowhere.
  for (uint32_t n = 1; n <= 29; ++n) Debug::instance().addSwitch(n);
  int sink = ::open("/dev/null", O_WRONLY);
  if (sink >= 0) {
    ::dup2(sink, STDOUT_FILENO);
    ::close(sink);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  if (size == 0) return 0;
  static const CommandRegistry commands;
  PFZor factory(commands);  // a fresh forwarding table for every input
  // The message ends where the input ends, so any read past it is caught.
  factory.createPacket(size - 1, data[0], data + 1);
  return 0;
}
