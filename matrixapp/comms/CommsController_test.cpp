// The communications controller on a simulated unit: the transmit router's
// endpoints seen from their far ends (a user station on its link, a UDP
// listener, a TCP client, the pipes' readers), the dispatch thread's order
// and its watchdog. The controller binds the unit's TCP and UDP ports, so
// every suite here is a *UnitPorts* suite.
#include "matrixapp/comms/CommsController.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/comms/EventManager.h"
#include "matrixapp/db/ConfigIdFilter.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/link/DeviceComms.h"
#include "matrixapp/link/DiInterface.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/net/TcpClientSocket.h"
#include "matrixapp/net/TcpServer.h"
#include "matrixapp/net/TcpServerSocket.h"
#include "matrixapp/net/UdpServer.h"
#include "matrixapp/net/UdpServerSocket.h"
#include "matrixapp/sync/SimpleThread.h"
#include "matrixapp/testing/InstalledTables.h"
#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ReceivedMessages.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"
#include "sim/SimServerPod.h"
#include "sim/SimUserStation.h"

namespace {

// Probed while the process has one thread.
const bool kCancellationWorks = platform::TestUnit::threadCancellationWorks();

// The discovery test relies on how these are classed: kPod is accepted on server ports, while
// kStation is refused on station and server ports alike.
const Uid kOwn(0, 0, 0, 0, 0, 0x01, 0x20, 0x10);
const Uid kStation(0, 0, 0, 0, 0, 0x03, 0x40, 0x10);
const Uid kPod(0, 0, 0, 0, 0, 0x05, 0x10, 0x10);
constexpr int kStationPort = 3;

// Byte 21 is the last one of the 22-byte packet that uidPacket() builds. A different mark there
// tells otherwise equal packets apart without touching the addresses.
Bytes markedPacket(uint8_t command, const Uid& dest, const Uid& source, uint8_t mark) {
  Bytes packet = uidPacket(command, dest, source);
  packet[21] = mark;
  return packet;
}

Bytes forwardedPacket(uint8_t mark) { return markedPacket(0x90, kStation, kPod, mark); }

// The datagram the unit broadcasts for `packet`: its tag, then the packet.
Bytes tagged(const Bytes& packet) {
  // The tag comes from the same filter the controller uses, so a comparison with this proves that
  // the tag is there and in front, not that its content is right.
  Bytes datagram(packet.size() + 8);
  uint16_t count = static_cast<uint16_t>(packet.size());
  EXPECT_TRUE(ConfigIdFilter::instance().addConfigId(count, packet.data(), datagram.data()));
  return datagram;
}

// One datagram within `waitMs`; empty when none came.
Bytes receiveDatagram(UdpServerSocket& socket, int waitMs = 5000) {
  // Polling first keeps a datagram that never comes from blocking the test for ever.
  pollfd p{socket.fd(), POLLIN, 0};
  if (::poll(&p, 1, waitMs) != 1) return {};
  Bytes buffer(65535);
  std::string sender;
  uint16_t port = 0;
  int n = socket.receive(buffer.data(), buffer.size(), sender, port);
  // A failed receive gives an empty result, the same as no datagram at all.
  buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buffer;
}

// What can be read from `fd` within `waitMs`.
Bytes readAvailable(int fd, int waitMs) {
  // A FIFO whose writer has closed also wakes poll(); the read then gives 0 bytes and the result
  // is empty, like a timeout.
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, waitMs) != 1) return {};
  Bytes buffer(4096);
  ssize_t n = ::read(fd, buffer.data(), buffer.size());
  buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buffer;
}

// A protocol-2 pipe message carrying `payload`.
Bytes pipeMessage(const Bytes& payload) {
  // The payload's length fills the last four header bytes, most significant first: 30 bytes give
  // 0, 0, 0, 30.
  const uint32_t n = static_cast<uint32_t>(payload.size());
  const uint8_t header[] = {
      0, 0, 0, 10, 1, 2, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  Bytes m(sizeof header + payload.size());
  std::copy(std::begin(header), std::end(header), m.begin());
  std::copy(payload.begin(), payload.end(), m.begin() + sizeof header);
  return m;
}

// The SNMP agent's state as the application would report it.
class FakeSnmpAgent : public SnmpAgentState {
 public:
  bool isSnmpAgentRunning() const override { return running; }
  // Stopped by default, so packets for port 117 are dropped until a test sets this. It is atomic
  // so that a test may change it while other threads run.
  std::atomic<bool> running{false};
};

// A unit with 64 server and 16 station ports, hence two masters. startupComms() is not called, so
// no dispatch thread empties the receive queue and the tests can take messages from it themselves;
// each test starts just the threads it needs.
class CommsControllerUnitPorts : public ::testing::Test {
 protected:
  CommsControllerUnitPorts()
      : unit_({{"server_ports", "64"}, {"station_ports", "16"}, {"time_scale", "0.1"}}) {
    // The members are complete when this body runs. Opening comes before any send because
    // queueBytes() aborts otherwise.
    controller_.open();
    unit_.env().startLinks();
  }

  // Opens the reading end of the controller's outgoing FIFO `name` and
  // sends `packet` to `port` until the pipe server has seen the reader:
  // the reading end, or -1.
  int openPipeReader(const char* name, uint32_t port, const Bytes& packet) {
    const std::string path = unit_.file(std::string("dev/") + name);
    int fd = -1;
    // Opening a FIFO for reading with O_NONBLOCK does not wait for a writer, but the file may not
    // be there yet, so the open is retried for about 2 seconds.
    for (int i = 0; i < 200 && fd < 0; ++i) {
      fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0) return -1;
    // One send is not enough, as the pipe server may not have noticed the reader yet. Up to 100
    // rounds of 50 ms give it about 5 seconds, and the first bytes to arrive must be exactly one
    // framed packet.
    for (int i = 0; i < 100; ++i) {
      controller_.queueBytes(port, packet.size(), packet.data());
      Bytes got = readAvailable(fd, 50);
      if (!got.empty()) {
        EXPECT_EQ(got, pipeMessage(packet));
        // The caller owns the descriptor and has to close it.
        return fd;
      }
    }
    ::close(fd);
    return -1;
  }

  // The order of these members matters: the controller comes last, so the objects it uses are
  // installed before it is built and are removed only after it is gone.
  platform::TestUnit unit_;
  InstalledObject<DeviceComms> boards_;
  InstalledObject<DiInterface> di_;
  InstalledObject<PortConnectivity> connectivity_;
  InstalledObject<EepromHandler> eeprom_;
  InstalledObject<DynamicDB> db_{16, 64};
  InstalledTables tables_;  // the event sender's node list, the datagrams' tag
  FakeSnmpAgent snmpAgent_;
  InstalledObject<EventManager> events_;
  // No dispatcher and no replication; only the agent's state is wired.
  CommsController controller_{16, 64, {nullptr, &snmpAgent_, {}}};
};

TEST_F(CommsControllerUnitPorts, StationPortLeavesOnTheStationsNextPoll) {
  sim::SimUserStation station(unit_.folder(), kStationPort);
  ASSERT_TRUE(station.plugIn());
  ASSERT_TRUE(controller_.startThread(kStationPort));
  // Bytes reaching the link before the slave reads it are lost: poll until served.
  bool served = false;
  for (int i = 0; i < 100 && !served; ++i) served = station.poll(63, 50).has_value();
  ASSERT_TRUE(served);
  // Reads off what the slave sent in answer to the earlier polls, until 150 ms pass without a
  // frame, so that none of it is taken for the packet under test.
  while (station.receiveFrame(150)) {
  }

  Bytes packet = forwardedPacket(7);
  EXPECT_TRUE(controller_.queueBytes(kStationPort, packet.size(), packet.data()));
  // The slave speaks only when polled, so the queued packet has to be fetched by a poll.
  std::optional<Bytes> got = station.pollForPacket();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, packet);
  EXPECT_TRUE(station.problems().empty());
  EXPECT_EQ(controller_.cancelThread(kStationPort), 0);
}

TEST_F(CommsControllerUnitPorts, Port120IsBroadcastBehindTheConfigurationTag) {
  UdpServerSocket listener(UdpServer::kUnitUdpPort);
  Bytes packet = shortPacket(21);
  EXPECT_TRUE(controller_.queueBytes(120, packet.size(), packet.data()));
  Bytes datagram = receiveDatagram(listener);
  // The size is checked by itself as well, because tagged() uses the controller's own filter and
  // would share its mistakes.
  EXPECT_EQ(datagram.size(), packet.size() + 8);
  EXPECT_EQ(datagram, tagged(packet));

  // A long form too long for one datagram is refused, not sent cut short.
  Bytes huge = longPacket(65538);
  // 65538 is above the 65527-byte limit, while its low 16 bits are just 2. The answer is still
  // true, as only a failed lock gives false, so the silent listener is the real proof.
  EXPECT_TRUE(controller_.queueBytes(120, huge.size(), huge.data()));
  EXPECT_TRUE(receiveDatagram(listener, 200).empty());
}

TEST_F(CommsControllerUnitPorts, Port121GoesBackOnTheConnectionNamedByTheDestination) {
  // The server binds in open(); a port in use elsewhere shows up here and not as a puzzling
  // failure further down.
  ASSERT_TRUE(controller_.tcpServer().isListening()) << "port 9734 is taken";
  ASSERT_TRUE(controller_.startThread(121));
  TcpClientSocket client;
  ASSERT_TRUE(client.connect(htonl(INADDR_LOOPBACK), TcpServer::kUnitTcpPort));
  const Uid kMgmt(0, 0, 0, 0, 0, 0x07, 0x70, 0x10);
  Bytes hello = uidPacket(0x46, kOwn, kMgmt);
  ASSERT_EQ(client.send(hello.data(), hello.size()), 22);
  // The message is waiting in the queue because no dispatch thread runs in this fixture.
  std::unique_ptr<QueuedMessage> m = takeMessage(controller_.receiveQueue());
  ASSERT_TRUE(m);
  const uint8_t* s = m->bytes.get();
  // Bytes 12 to 19 hold the source Uid as the server queued it, and it carries the number of the
  // connection. A reply has to use this Uid and not kMgmt.
  const Uid management(s[12], s[13], s[14], s[15], s[16], s[17], s[18], s[19]);
  ASSERT_GT(TcpServer::connectionNumber(management), 0);

  // A packet too short to name a connection is not sent anywhere.
  Bytes stub = {0x60, 0x60, 0x03, 0x8C, 0x00, 0x00};
  // These 6 bytes leave only 2 for the destination. Had they been sent, they would come ahead of
  // the reply and spoil the comparison below.
  EXPECT_TRUE(controller_.queueBytes(121, stub.size(), stub.data()));
  Bytes reply = markedPacket(0x8C, management, kOwn, 0x5A);
  EXPECT_TRUE(controller_.queueBytes(121, reply.size(), reply.data()));

  Bytes got(reply.size());
  size_t have = 0;
  // TCP may deliver the reply in pieces, so they are gathered for up to 50 rounds of 100 ms.
  for (int i = 0; i < 50 && have < got.size(); ++i) {
    bool timedOut = false;
    client.setTimeout(100);
    int n = client.receive(got.data() + have, got.size() - have, timedOut);
    if (n > 0) have += static_cast<size_t>(n);
  }
  EXPECT_EQ(got, reply);
  EXPECT_EQ(controller_.cancelThread(121), 0);
}

// The node table keeps an address with its first dotted number most
// significant; the peer of a TCP sender is given the same way on either
// byte order, or no cluster member would ever be recognised.
TEST_F(CommsControllerUnitPorts, ATcpSendersAddressHasItsFirstDottedNumberMostSignificant) {
  ASSERT_TRUE(controller_.tcpServer().isListening()) << "port 9734 is taken";
  ASSERT_TRUE(controller_.startThread(121));
  TcpClientSocket client;
  // All four numbers differ, so a wrong byte order cannot pass: swapped, the address would read
  // 0x0302017F.
  ASSERT_TRUE(client.setLocalPort("127.1.2.3", 0));
  ASSERT_TRUE(client.connect(htonl(INADDR_LOOPBACK), TcpServer::kUnitTcpPort));
  const Uid kMgmt(0, 0, 0, 0, 0, 0x07, 0x70, 0x10);
  Bytes hello = uidPacket(0x46, kOwn, kMgmt);
  ASSERT_EQ(client.send(hello.data(), hello.size()), 22);
  std::unique_ptr<QueuedMessage> m = takeMessage(controller_.receiveQueue());
  ASSERT_TRUE(m);
  // The source Uid as queued, with the connection's number in it; the server finds the peer by
  // that.
  const Uid sender(m->bytes.get() + 12);
  uint32_t address = 0;
  EXPECT_TRUE(controller_.peerAddress(sender, address));
  EXPECT_EQ(address, 0x7F010203u);
  // kMgmt is what the client wrote itself, without a connection number, so the lookup has to fail.
  EXPECT_FALSE(controller_.peerAddress(kMgmt, address)) << "no connection of that number";
  EXPECT_EQ(controller_.cancelThread(121), 0);
}

TEST_F(CommsControllerUnitPorts, Port117OnlyWhileTheSnmpAgentRuns) {
  // Must be on before the helper runs, which waits for packets to come through the pipe.
  snmpAgent_.running = true;
  Bytes packet = shortPacket(12, 0x4A);
  int fd = openPipeReader("snmpFromMainApp", 117, packet);
  ASSERT_GE(fd, 0);
  snmpAgent_.running = false;
  // The pipe and its reader are still in place, so the silence that follows can only come from the
  // agent's state.
  EXPECT_TRUE(controller_.queueBytes(117, packet.size(), packet.data()));
  EXPECT_TRUE(readAvailable(fd, 200).empty());
  ::close(fd);
}

TEST_F(CommsControllerUnitPorts, Port119GoesToTheConsolePipe) {
  int fd = openPipeReader("serialFromMainApp", 119, shortPacket(9, 0x20));
  ASSERT_GE(fd, 0);
  // Differs in length and command from the helper's packet, so a late copy of that one cannot be
  // mistaken for it.
  Bytes next = shortPacket(30, 0x21);
  EXPECT_TRUE(controller_.queueBytes(119, next.size(), next.data()));
  EXPECT_EQ(readAvailable(fd, 2000), pipeMessage(next));
  ::close(fd);
}

TEST_F(CommsControllerUnitPorts, Port118GoesToTheEventSender) {
  if (!kCancellationWorks) GTEST_SKIP() << "the event thread is ended by cancellation";
  UdpServerSocket listener(UdpServer::kUnitUdpPort);
  // Started on the event manager directly, so the controller has no id for this thread and
  // cancelThread(118) would do nothing. That is why the test ends it with killDaemon().
  ASSERT_NE(events_->start(), pthread_t{});
  Bytes event = markedPacket(0x92, Uid(0, 0, 0, 0, 0, 0x07, 0x70, 0x10), kStation, 3);
  EXPECT_TRUE(controller_.queueBytes(118, event.size(), event.data()));
  EXPECT_EQ(receiveDatagram(listener), tagged(event));
  events_->killDaemon(true);
}

TEST_F(CommsControllerUnitPorts, PortsWithoutAnEndpointAreRefusedWithATrace) {
  UdpServerSocket listener(UdpServer::kUnitUdpPort);
  // The refusal is traced only under this switch, and the trace is the one sign of it, since
  // queueBytes() answers true.
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  Bytes packet = shortPacket(21);
  // The neighbours of each valid range: 0 and 17 around the 16 stations, 116 and 122 around the
  // fixed ports, 128 and 193 around server ports 129 to 192, and one value too large for 16 bits.
  for (uint32_t port : {0u, 17u, 116u, 122u, 128u, 193u, 0x10000u}) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(controller_.queueBytes(port, packet.size(), packet.data()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "CommsController::queueBytes Incorrect Port number"),
              std::string::npos)
        << port;
  }
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  // None of the refused packets may have fallen through to the broadcast.
  EXPECT_TRUE(receiveDatagram(listener, 100).empty());
}

TEST_F(CommsControllerUnitPorts, ServerPortsAbove160GoToTheSecondMaster) {
  // The two ports on either side of the split: 160 is the first master's last port and 161 the
  // second master's first.
  sim::SimServerPod board0(unit_.folder(), 160), board1(unit_.folder(), 161);
  for (sim::SimServerPod* pod : {&board0, &board1}) {
    ASSERT_TRUE(pod->plugIn());
    pod->start();
  }
  ASSERT_TRUE(controller_.startThread(161));  // the second master only
  Bytes packet = forwardedPacket(0x33);
  // Accepted although the first master has no thread yet; the job waits in its list.
  EXPECT_TRUE(controller_.queueBytes(160, packet.size(), packet.data()));
  EXPECT_TRUE(controller_.queueBytes(161, packet.size(), packet.data()));
  ASSERT_TRUE(board1.waitForPackets(1, 5000));
  EXPECT_EQ(board1.receivedPackets()[0], packet);
  // Checked after board1 has its packet, so the second master was running and still left the first
  // one's job alone.
  EXPECT_TRUE(board0.receivedPackets().empty());

  ASSERT_TRUE(controller_.startThread(160));  // the first master takes its job now
  ASSERT_TRUE(board0.waitForPackets(1, 5000));
  EXPECT_EQ(board0.receivedPackets()[0], packet);
  for (sim::SimServerPod* pod : {&board0, &board1}) pod->stop();
}

TEST_F(CommsControllerUnitPorts, MasterThreadsAreCancelledByTheirPorts) {
  if (!kCancellationWorks) GTEST_SKIP() << "thread cancellation aborts here";
  // Port 130 stands for the first master and 170 for the second; the cancels below name other
  // ports of the same two.
  ASSERT_TRUE(controller_.startThread(130));
  ASSERT_TRUE(controller_.startThread(170));
  EXPECT_EQ(controller_.cancelThread(160), 0);  // the first master, through any of its ports
  EXPECT_EQ(controller_.cancelThread(192), 0);
  // The first master's id is still recorded after its cancel, so this request reaches the master
  // and brings back an error instead of the 0 for a port never started.
  EXPECT_NE(controller_.cancelThread(129), 0);  // no run in progress any more
  // A cancelled master can be started again, through any of its ports.
  EXPECT_TRUE(controller_.startThread(129));
}

TEST_F(CommsControllerUnitPorts, DiscoveryStatesOfPorts) {
  const Uid kSwitch(0, 0, 0, 0, 0, 0x02, 0x20, 0x10);
  const Uid kMgmt(0, 0, 0, 0, 0, 0x07, 0x70, 0x10);
  // Pods and switches are accepted on server ports 129 to 192, and a switch on station port 3 too.
  // Stations and the unknown family of kMgmt are refused wherever they are tried, as are ports
  // outside both ranges.
  struct Case {
    uint32_t port;
    const Uid& uid;
    bool accepted;
  } cases[] = {
      {130, kPod, true},  {190, kPod, true},     {130, kSwitch, true},   {3, kSwitch, true},
      {3, kPod, false},   {3, kStation, false},  {130, kStation, false}, {130, kMgmt, false},
      {193, kPod, false}, {193, kSwitch, false}, {120, kSwitch, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(controller_.setPortConnectedStatus(c.port, c.uid), c.accepted)
        << c.port << " " << c.uid;
  // Station port 3 succeeds by dropping its queue, the server ports by setting status 0.
  for (uint32_t port : {3u, 130u, 192u})
    EXPECT_TRUE(controller_.clearPortConnectedStatus(port)) << port;
  for (uint32_t port : {0u, 17u, 120u, 193u})
    EXPECT_FALSE(controller_.clearPortConnectedStatus(port)) << port;
}

TEST_F(CommsControllerUnitPorts, PendingIoOnServerPortsEndsWhenThePortIsCleared) {
  Bytes packet = shortPacket(12, 0x06);
  // Port 3 is valid for queueBytes() but has no pending I/O, so it gets 0 just like 193, the first
  // number past the server ports.
  EXPECT_EQ(controller_.queueBytesWithMessageId(3, packet.data(), packet.size()), 0u);
  EXPECT_EQ(controller_.queueBytesWithMessageId(193, packet.data(), packet.size()), 0u);
  const uint32_t id = controller_.queueBytesWithMessageId(170, packet.data(), packet.size());
  ASSERT_NE(id, 0u);
  // A second packet on the same port gets an id of its own, so a caller can wait for one of them.
  EXPECT_NE(controller_.queueBytesWithMessageId(170, packet.data(), packet.size()), id);
  // The id is a real one, but a station port is refused at once, without any wait.
  EXPECT_FALSE(controller_.waitForPendingIoDone(3, id));
  // No master thread runs here, so no answer can come, and clearing the port is what ends the
  // wait. The delay lets the main thread start waiting first.
  std::thread discovery([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    controller_.clearPortConnectedStatus(170);
  });
  EXPECT_TRUE(controller_.waitForPendingIoDone(170, id));
  discovery.join();
}

TEST_F(CommsControllerUnitPorts, ThreadsOfPortsNeverStartedAreNotCancelled) {
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  // One port for each kind of link thread: a slave, the first master and the second.
  for (uint32_t port : {3u, 129u, 161u}) {
    testing::internal::CaptureStdout();
    // The result 0 is the same as for a successful cancel, so the trace is what tells the two
    // apart.
    EXPECT_EQ(controller_.cancelThread(port), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("targetThreadId == 0"), std::string::npos)
        << port;
  }
  EXPECT_FALSE(controller_.startThread(193));
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
}

// Traces of queueBytes for each port, under the error switch.
std::string queueBytesTrace(CommsController& controller, uint32_t port, const Bytes& packet) {
  // The switch is on only for this one call. An empty result means that the router reported no
  // error.
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  testing::internal::CaptureStdout();
  controller.queueBytes(port, packet.size(), packet.data());
  std::string trace = testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  return trace;
}

// Building starts and binds nothing: the unit's TCP port stays free until
// open(), and a send before it is a fault of the start-up order.
TEST(CommsControllerOpenUnitPorts, OnlyOpeningBindsThePortsAndASendBeforeItEndsTheProcess) {
  platform::TestUnit unit({{"server_ports", "32"}, {"station_ports", "16"}});
  InstalledObject<DeviceComms> boards;
  InstalledObject<DiInterface> di;
  InstalledObject<PortConnectivity> connectivity;
  InstalledObject<EepromHandler> eeprom;
  // Built without wiring and not yet opened, with a single master because the unit has 32 server
  // ports.
  CommsController controller(16, 32);
  const Bytes packet = forwardedPacket(1);
  // The statement runs in a child process, so the abort does not touch this one. The pattern is
  // matched against the child's error output, which is why standard output is pointed there first.
  EXPECT_DEATH(
      {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);  // diagnostics go to stdout
        controller.queueBytes(kStationPort, packet.size(), packet.data());
      },
      "CommsController::queueBytes\\(\\) - used before start-up opened it");
  {
    // The probe has its own block so that it gives the port back before open() binds it.
    TcpServerSocket probe(TcpServer::kUnitTcpPort, TcpServer::kBacklog);
    EXPECT_TRUE(probe.isListening()) << "building bound the TCP port";
  }
  controller.open();
  EXPECT_TRUE(controller.tcpServer().isListening());
  // The very send that ended the child process now goes through.
  EXPECT_TRUE(controller.queueBytes(kStationPort, packet.size(), packet.data()));
}

TEST(CommsController32UnitPorts, OneMasterServesEveryServerPort) {
  platform::TestUnit unit({{"server_ports", "32"}, {"station_ports", "16"}, {"time_scale", "0.1"}});
  InstalledObject<DeviceComms> boards;
  InstalledObject<DiInterface> di;
  InstalledObject<PortConnectivity> connectivity;
  InstalledObject<EepromHandler> eeprom;
  CommsController controller(16, 32);
  controller.open();
  Bytes packet = forwardedPacket(1);
  // With 32 server ports the range ends at 160, still within the first master's share.
  EXPECT_EQ(queueBytesTrace(controller, 160, packet), "");
  // 161 is no server port on this unit, so it runs through all the branches to the refusal. The
  // calls below check the same limit on the other entry points.
  EXPECT_NE(queueBytesTrace(controller, 161, packet).find("Incorrect Port number"),
            std::string::npos);
  EXPECT_NE(controller.queueBytesWithMessageId(160, packet.data(), packet.size()), 0u);
  EXPECT_EQ(controller.queueBytesWithMessageId(161, packet.data(), packet.size()), 0u);
  EXPECT_FALSE(controller.setPortConnectedStatus(161, kPod));
  EXPECT_FALSE(controller.startThread(161));

  // Link packets carry 16-bit lengths: a longer one is refused whole.
  Bytes huge = longPacket(65538);
  // The trace prints ports in hexadecimal, so 3 stays 3 and 130 in the next check reads 0x82. Cut
  // to 16 bits, this length would have been 2.
  EXPECT_NE(queueBytesTrace(controller, 3, huge).find("Could not queue bytes on KivSide 0x3"),
            std::string::npos);
  EXPECT_NE(queueBytesTrace(controller, 130, huge).find("Could not queue bytes on CipSide 0x82"),
            std::string::npos);
}

}  // namespace
