// The communications controller's dispatch thread with the packet factory
// wired in, as start-up wires them: messages are handled in arrival order,
// and a dispatch that outlives the watchdog is counted and ends the process.
// The controller binds the unit's TCP and UDP ports (*UnitPorts* suites).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/comms/CommsController.h"
#include "matrixapp/comms/EventManager.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/PFZor.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/testing/CaptureTransmitter.h"
#include "matrixapp/testing/InstalledTables.h"
#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/UnitServices.h"
#include "platform/TestUnit.h"

namespace packet_dispatch {
namespace {

// Probed while the process has one thread.
const bool kCancellationWorks = platform::TestUnit::threadCancellationWorks();

const Uid kOwn(0, 0, 0, 0, 0, 0x01, 0x20, 0x10);
const Uid kStation(0, 0, 0, 0, 0, 0x03, 0x40, 0x10);
const Uid kPod(0, 0, 0, 0, 0, 0x05, 0x10, 0x10);
constexpr PortNumber kStationPort = 3;
constexpr PortNumber kPodPort = 129;

// A pod's packet for the connected station: the factory forwards it.
Bytes forwardedPacket(uint8_t mark) {
  Bytes packet = uidPacket(0x90, kStation, kPod);
  packet[21] = mark;
  return packet;
}

void putOnQueue(CommsController& controller, const Bytes& bytes, PortNumber port) {
  controller.receiveQueue().put(
      std::make_unique<QueuedMessage>(bytes.data(), static_cast<int32_t>(bytes.size()), port));
}

// The objects start-up wires together: the databases and a factory with no
// packet families registered, which forwards what is not for this switch.
struct DispatchPath {
  UnitServices services{kOwn, WideName("sw")};
  InstalledObject<PaxonHandlerZor> sender;
  InstalledObject<DynamicDB> db{16, 64};
  InstalledTables tables;
  CommandRegistry commands;
  PFZor factory{commands};
};

TEST(PacketDispatchUnitPorts, ForwardsInArrivalOrder) {
  if (!kCancellationWorks) GTEST_SKIP() << "the dispatch thread is ended by cancellation";
  platform::TestUnit unit({{"server_ports", "64"}, {"station_ports", "16"}, {"time_scale", "0.1"}});
  unit.env().startLinks();
  DispatchPath path;
  CaptureTransmitter capture;
  ScopedInstall<Transmitter> transmitter(&capture);
  ASSERT_TRUE(path.db->addConnectedKiv(kStationPort, 1, kStation));
  // Replication starts with the other threads, the tables being loaded by then.
  int replicationStarts = 0;
  InstalledObject<EventManager> events;
  CommsController controller(16, 64, {&path.factory, nullptr, [&] { ++replicationStarts; }});
  controller.open();
  EXPECT_EQ(replicationStarts, 0);
  ASSERT_TRUE(controller.startupComms());
  EXPECT_EQ(replicationStarts, 1);
  constexpr int kCount = 300;
  for (int i = 0; i < kCount; ++i) {
    // Every tenth is a command kept here and dropped: it must not disturb the order.
    if (i % 10 == 0) putOnQueue(controller, {0x60, 0x60, 0x01, 0x30}, kPodPort);
    putOnQueue(controller, forwardedPacket(static_cast<uint8_t>(i)), kPodPort);
  }
  std::vector<CaptureTransmitter::Sent> sent = capture.waitFor(kCount);
  ASSERT_EQ(sent.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(sent[i].port, kStationPort);
    EXPECT_EQ(sent[i].bytes, forwardedPacket(static_cast<uint8_t>(i))) << i;
  }
  events->killDaemon(true);
}

// A forward that never returns in time.
class StuckTransmitter : public Transmitter {
 public:
  bool queueBytes(PortNumber, size_t, const uint8_t*) override {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    return true;
  }
};

// Runs in the child: a dispatch that outlives the watchdog.
void dispatchStuckMessage() {
  auto* path = new DispatchPath;  // the process ends under it
  path->db->addConnectedKiv(kStationPort, 1, kStation);
  static StuckTransmitter stuck;
  Transmitter::install(&stuck);
  EventManager::install(new EventManager);
  auto* controller = new CommsController(16, 64, {&path->factory, nullptr, {}});
  controller->open();
  controller->startupComms();
  putOnQueue(*controller, forwardedPacket(1), kPodPort);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  std::exit(0);
}

TEST(PacketDispatchWatchdogUnitPorts, OverlongDispatchIsCountedAndEndsTheProcess) {
  // 120 s of unit time pass in 120 ms. The child shares this unit's folder,
  // so its EEPROM count can be read here.
  platform::TestUnit unit(
      {{"server_ports", "64"}, {"station_ports", "16"}, {"time_scale", "0.001"}});
  GTEST_FLAG_SET(death_test_style, "fast");
  EepromHandler before;
  before.loadCounters();
  const int expected = before.counter(EepromHandler::WATCHDOG_COUNTER) + 1;
  EXPECT_EXIT(dispatchStuckMessage(), testing::KilledBySignal(SIGABRT), "");
  const std::string eeprom = unit.readFile("dev/i2c1a");
  ASSERT_GT(eeprom.size(), size_t{EepromHandler::WATCHDOG_COUNTER});
  EXPECT_EQ(static_cast<uint8_t>(eeprom[EepromHandler::WATCHDOG_COUNTER]), expected);
}

}  // namespace
}  // namespace packet_dispatch
