// The transaction manager of one peer against a scripted peer on loopback:
// answers judged by request, the poll on the unit clock, and every way a
// peer can misbehave handled in bounded time and shown in the status.
#include "matrixapp/replication/NodeTransactionManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/packets/database/DatabaseResult.h"
#include "matrixapp/testing/ManualClock.h"
#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ReplicationTestPeers.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/WaitUntil.h"
#include "platform/TestUnit.h"

namespace node_transaction_manager_test {
namespace {

using namespace replication_test_peers;

// A DatabaseResult item: the command byte the peer sees is the item's.
rPacketRef resultItem(uint8_t command) {
  return std::make_shared<rPacket>(packetWithCommand(command), rPacket::EVERY_PEER);
}

// A replicated DatabaseNewUser as far as the peer can tell.
rPacketRef newUserItem() { return resultItem(0x62); }

class NodeTransactionManagerTest : public ::testing::Test {
 protected:
  platform::TestUnit unit_{{"time_scale", "0.1"}};
  InstalledObject<UnitIdentity> identity_;  // the source of the packets built here
  MemoryStore store_;
  TransactionLimits limits_{/*pollMs=*/60000, /*connectSeconds=*/2, /*answerMs=*/2000, 3};

  std::unique_ptr<NodeTransactionManager> managerFor(const ScriptedPeer& peer, const Uid& uid,
                                                     bool polling, const UnitClock& clock) {
    auto manager = std::make_unique<NodeTransactionManager>(
        NodeInfo(uid, kLoopback, peer.port(), 0), polling, kOwn, store_, clock, limits_);
    manager->start();
    return manager;
  }
};

TEST_F(NodeTransactionManagerTest, DeliveryJudgedByAnswerAndStatusStoredOnChange) {
  struct Case {
    Script script;
    bool status;
  } cases[] = {{Script::RESULT_1, true}, {Script::SPLIT, true}, {Script::RESULT_0, false}};
  for (const Case& c : cases) {
    ScriptedPeer peer(c.script);
    MemoryStore store;
    auto manager = std::make_unique<NodeTransactionManager>(
        NodeInfo(kPeerSwitch, kLoopback, peer.port(), 0), false, kOwn, store, UnitClock::platform(),
        limits_);
    manager->start();
    ASSERT_TRUE(manager->process(newUserItem()));
    ASSERT_TRUE(waitUntil([&] { return peer.requestCount() == 1; }));
    const std::vector<uint8_t> request = peer.requests()[0];
    EXPECT_EQ(request[3], 0x62);
    EXPECT_EQ(Uid(request.data() + 4), kPeerSwitch);  // addressed to the peer
    EXPECT_EQ(Uid(request.data() + 12), kOwn);        // from this unit
    if (c.status) {
      ASSERT_TRUE(manager->process(newUserItem()));
      ASSERT_TRUE(waitUntil([&] { return peer.requestCount() == 2; }));
      EXPECT_EQ(peer.connections(), 1);  // the connection is kept
      EXPECT_TRUE(manager->getReplicationStatus());
      EXPECT_EQ(store.writes(), 0);
    } else {
      ASSERT_TRUE(waitUntil([&] { return !manager->getReplicationStatus(); }));
      EXPECT_FALSE(store.getReplicationStatus(kPeerSwitch));
      EXPECT_EQ(store.writes(), 1);
    }
  }
}

TEST_F(NodeTransactionManagerTest, MisbehavingPeerFailsInBoundedTime) {
  for (Script script : {Script::SILENT, Script::THREE_BYTES, Script::CLOSE}) {
    ScriptedPeer peer(script);
    MemoryStore store;
    NodeTransactionManager manager(NodeInfo(kPeerSwitch, kLoopback, peer.port(), 0), false, kOwn,
                                   store, UnitClock::platform(), limits_);
    manager.start();
    ASSERT_TRUE(manager.process(newUserItem()));
    ASSERT_TRUE(waitUntil([&] { return !manager.getReplicationStatus(); }, 10000))
        << static_cast<int>(script);
    if (script == Script::CLOSE) {
      EXPECT_EQ(peer.connections(), limits_.connectsPerTransaction);
      EXPECT_EQ(peer.requestCount(), static_cast<size_t>(limits_.connectsPerTransaction));
    }
    // A late answer is never taken as the next transaction's: the timed-out
    // connection was closed, so the next item opens a new one.
    peer.script_ = Script::RESULT_1;
    const int before = peer.connections();
    manager.setReplicationStatus(true);
    ASSERT_TRUE(manager.process(newUserItem()));
    ASSERT_TRUE(waitUntil([&] { return peer.connections() == before + 1; }));
    ASSERT_TRUE(waitUntil([&] { return peer.requestCount() >= 2; }));
    EXPECT_TRUE(manager.getReplicationStatus());
  }
}

TEST_F(NodeTransactionManagerTest, UnreachablePeerFailsAndStopIsPrompt) {
  MemoryStore store;
  // Port 1 on loopback: nobody listens, the connect is refused.
  NodeTransactionManager manager(NodeInfo(kPeerSwitch, kLoopback, 1, 0), false, kOwn, store,
                                 UnitClock::platform(), limits_);
  manager.start();
  ASSERT_TRUE(manager.process(newUserItem()));
  ASSERT_TRUE(waitUntil([&] { return !manager.getReplicationStatus(); }));
  manager.stop();
}

TEST_F(NodeTransactionManagerTest, StopDuringAnAnswerWaitRecordsNothing) {
  limits_.answerMs = 1000000000;  // far beyond every poll interval the test moves on
  for (const bool isPoll : {false, true}) {
    ManualClock clock;
    ScriptedPeer peer(Script::SILENT);
    MemoryStore store;
    NodeTransactionManager manager(NodeInfo(kPeerSwitch, kLoopback, peer.port(), 0), isPoll, kOwn,
                                   store, clock, limits_);
    manager.start();
    if (!isPoll) {
      ASSERT_TRUE(manager.process(newUserItem()));
    }
    // The poll is due an interval after the wait began: the clock moves on until it came.
    ASSERT_TRUE(waitUntil([&] {
      if (isPoll) clock.advance(limits_.pollMs);
      return peer.requestCount() == 1;
    })) << isPoll;
    manager.stop();  // as a reload of the cluster list does
    EXPECT_TRUE(manager.getReplicationStatus()) << isPoll;
    EXPECT_TRUE(manager.getPollStatus()) << isPoll;
    EXPECT_EQ(store.writes(), 0) << isPoll;
  }
}

TEST_F(NodeTransactionManagerTest, EventNameCountsAsDeliveredWithoutAnswer) {
  ScriptedPeer peer(Script::SILENT);
  auto manager = managerFor(peer, kPeerSwitch, false, UnitClock::platform());
  ASSERT_TRUE(manager->process(resultItem(0x92)));
  ASSERT_TRUE(manager->process(resultItem(0x84)));
  ASSERT_TRUE(waitUntil([&] { return peer.requestCount() >= 1; }));
  manager->stop();
  EXPECT_TRUE(manager->getReplicationStatus());
  EXPECT_EQ(store_.writes(), 0);
}

TEST_F(NodeTransactionManagerTest, PollAfterIdleIntervalOnUnitClock) {
  ManualClock clock;
  ScriptedPeer peer(Script::RESULT_1);
  auto manager = managerFor(peer, kPeerSwitch, true, clock);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(peer.requestCount(), 0u);
  clock.advance(limits_.pollMs);
  ASSERT_TRUE(waitUntil([&] { return peer.requestCount() == 1; }));
  const std::vector<uint8_t> poll = peer.requests()[0];
  ASSERT_EQ(poll.size(), 21u);
  EXPECT_EQ(poll[3], 0x60);
  EXPECT_EQ(poll[20], 17);  // GET REPLICATION STATUS
  EXPECT_EQ(Uid(poll.data() + 4), kPeerSwitch);
  EXPECT_TRUE(manager->getPollStatus());

  // The next poll is due a poll interval after the last one ended, which
  // may be after an advance made now: the clock moves on until it came.
  peer.script_ = Script::RESULT_0;
  ASSERT_TRUE(waitUntil([&] {
    clock.advance(limits_.pollMs);
    return !manager->getPollStatus();
  }));
  peer.script_ = Script::RESULT_1;
  ASSERT_TRUE(waitUntil([&] {
    clock.advance(limits_.pollMs);
    return manager->getPollStatus();
  }));
  EXPECT_TRUE(manager->getReplicationStatus());  // polls never touch it
}

TEST_F(NodeTransactionManagerTest, ManagementSoftwareIsNeverPolled) {
  ManualClock clock;
  ScriptedPeer peer(Script::RESULT_1);
  auto manager = managerFor(peer, kManagement, true, clock);
  EXPECT_FALSE(manager->polls());
  clock.advance(limits_.pollMs * 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(peer.requestCount(), 0u);
}

TEST_F(NodeTransactionManagerTest, FullQueueRefusesAndMarksPeerNotInSync) {
  ScriptedPeer peer(Script::SILENT);
  limits_.answerMs = 600000;
  auto manager = managerFor(peer, kPeerSwitch, false, UnitClock::platform());
  ASSERT_TRUE(manager->process(newUserItem()));
  ASSERT_TRUE(waitUntil([&] { return peer.requestCount() == 1; }));  // the first is in flight
  for (size_t i = 0; i < NodeTransactionManager::kQueueCapacity; ++i)
    ASSERT_TRUE(manager->process(newUserItem()));
  EXPECT_TRUE(manager->getReplicationStatus());
  EXPECT_FALSE(manager->process(newUserItem()));
  EXPECT_FALSE(manager->getReplicationStatus());
  EXPECT_FALSE(manager->process(nullptr));
  manager->stop();  // cuts the answer wait short
}

}  // namespace
}  // namespace node_transaction_manager_test
