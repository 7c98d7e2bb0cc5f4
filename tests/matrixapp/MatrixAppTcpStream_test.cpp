// A peer switch's transaction manager, in this process, delivering to the
// real program over TCP: an EventName (no answer expected) and at once the
// next request on the same connection, which TCP may join into one read or
// cut anywhere. The unit must take both and answer every request.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

#include "matrixapp/base/Uid.h"
#include "matrixapp/base/UnitClock.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/database/Database.h"
#include "matrixapp/packets/database/DatabaseCodes.h"
#include "matrixapp/packets/event/EventName.h"
#include "matrixapp/replication/NodeTransactionManager.h"
#include "matrixapp/replication/rPacket.h"
#include "matrixapp/testing/ReplicationTestPeers.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace tcp_stream_test {
namespace {

constexpr int kPairs = 10;
constexpr uint32_t kLoopback = 0x7F000001;  // host byte order
constexpr uint16_t kUnitTcpPort = 9734;
const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0x12, 0x34, 0x20, 0x10};
const Uid kPeerSwitch(0x01, 0x1A, 0x0E, 0x00, 0x56, 0x78, 0x20, 0x10);

// Only sent from here; the unit builds its own.
class SentDatabase : public Database {
 public:
  using Database::Database;
  int process() override { return 0; }
};

class SentEventName : public EventName {
 public:
  using EventName::EventName;
  int process() override { return 0; }
};

rPacketRef eventNameItem(const Uid& unit, int i) {
  const std::string name = "pod-" + std::to_string(i);
  return std::make_shared<rPacket>(
      std::make_unique<SentEventName>(unit, EventName::NAME_UPDATED, kPeerSwitch, WideName("old"),
                                      WideName(name), kPeerSwitch, WideName("admin")),
      rPacket::EVERY_PEER);
}

rPacketRef syncStatusRequest(const Uid& unit) {
  return std::make_shared<rPacket>(
      std::make_unique<SentDatabase>(unit, DatabasePurpose::GET_SYNC_STATUS), rPacket::EVERY_PEER);
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(MatrixAppTcpStream, EventNameThenRequestPairsFromATransactionManagerAreAllAnswered) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.writeEeprom(eeprom::kUid, kUnitUid));
  Bytes debugBlock(eeprom::kDebugBlockSize, 0x00);
  debugBlock[0] = eeprom::kDebugMarker;
  debugBlock[1] = 1;  // critical errors
  debugBlock[9] = 1;  // the TCP server's traces
  ASSERT_TRUE(app.writeEeprom(eeprom::kDebugBlock, debugBlock));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();

  // This process's own clock for the manager's limits, at real speed.
  platform::TestUnit here({{"time_scale", "1"}});
  InstalledObject<UnitIdentity> identity;  // the source of the packets built here
  replication_test_peers::MemoryStore store;
  const Uid unit(kUnitUid.data());
  NodeTransactionManager manager(NodeInfo(unit, kLoopback, kUnitTcpPort, 0), false, kPeerSwitch,
                                 store, UnitClock::platform(),
                                 TransactionLimits{60000, 5, 20000, 3});
  manager.start();
  for (int i = 0; i < kPairs; ++i) {
    ASSERT_TRUE(manager.process(eventNameItem(unit, i)));
    ASSERT_TRUE(manager.process(syncStatusRequest(unit)));
  }
  const std::string answered = "TcpServer::transmitBytes. bytesSent=";
  const bool allAnswered = MatrixAppProcess::waitFor(
      [&] { return countOf(app.output(), answered) >= static_cast<size_t>(kPairs); }, 30000);
  manager.stop();
  const std::string out = app.output();
  const size_t taken = countOf(out, "PaxonNetPreparser::handleCompletePacket");
  const size_t answers = countOf(out, answered);
  EXPECT_TRUE(allAnswered) << answers << " answers\n" << out.substr(0, 4000);
  EXPECT_EQ(taken, 2u * kPairs);
  EXPECT_EQ(answers, static_cast<size_t>(kPairs));
  EXPECT_TRUE(manager.getReplicationStatus());
  EXPECT_EQ(store.writes(), 0) << "a delivery failed";
  EXPECT_EQ(countOf(out, "start no packet"), 0u);
  std::cout << "joined packets: " << kPairs << " EventName-then-request pairs sent, " << taken
            << " packets taken by the unit, " << answers << " requests answered\n";
}

}  // namespace
}  // namespace tcp_stream_test
}  // namespace e2e
