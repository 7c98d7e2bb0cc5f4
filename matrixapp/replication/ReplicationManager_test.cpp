// The replication manager on a master and a minor switch with scripted
// peers on loopback: who gets which packet, full queues refused with the
// peers marked, a reload that cannot be lost, and the sync status.
#include "matrixapp/replication/ReplicationManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "matrixapp/packets/database/DatabaseCodes.h"
#include "matrixapp/testing/ReplicationTestPeers.h"
#include "matrixapp/testing/WaitUntil.h"
#include "platform/TestUnit.h"

namespace replication_manager_test {
namespace {

using namespace replication_test_peers;

const Uid kMinor2(0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x20, 0x04);

class ReplicationManagerTest : public ::testing::Test {
 protected:
  platform::TestUnit unit_{{"time_scale", "0.1"}};
  MemoryStore store_;
  TransactionLimits limits_{/*pollMs=*/600000, /*connectSeconds=*/2, /*answerMs=*/2000, 3};
  ScriptedPeer management_{Script::RESULT_1};
  ScriptedPeer minor1_{Script::RESULT_1};
  ScriptedPeer minor2_{Script::RESULT_1};
  std::vector<NodeInfo> nodes_;
  bool master_ = true;
  Uid own_ = kOwn;

  void SetUp() override {
    // management, master (this unit on the master), two minors
    nodes_ = {NodeInfo(kManagement, kLoopback, management_.port(), 0),
              NodeInfo(kOwn, kLoopback, 1, 0), NodeInfo(kPeerSwitch, kLoopback, minor1_.port(), 0),
              NodeInfo(kMinor2, kLoopback, minor2_.port(), 0)};
  }

  std::unique_ptr<ReplicationManager> startManager() {
    ReplicationManager::Cluster cluster;
    cluster.nodes = [this] { return nodes_; };
    cluster.isMaster = [this] { return master_; };
    cluster.ownUid = [this] { return own_; };
    auto manager =
        std::make_unique<ReplicationManager>(cluster, store_, UnitClock::platform(), limits_);
    manager->startDaemon();
    return manager;
  }
};

TEST_F(ReplicationManagerTest, MasterSendsToEveryPeerOrToSwitchesOnly) {
  auto manager = startManager();
  ASSERT_TRUE(waitUntil([&] { return manager->peerUids().size() == 3; }));
  EXPECT_EQ(manager->peerUids(), (std::vector<Uid>{kManagement, kPeerSwitch, kMinor2}));
  ASSERT_TRUE(manager->process(packetWithCommand(0x62)));             // DatabaseNewUser
  ASSERT_TRUE(manager->processForSwitches(packetWithCommand(0x92)));  // EventName
  ASSERT_TRUE(waitUntil([&] {
    return management_.requestCount() == 1 && minor1_.requestCount() == 2 &&
           minor2_.requestCount() == 2;
  }));
  EXPECT_EQ(management_.requests()[0][3], 0x62);
  EXPECT_EQ(Uid(management_.requests()[0].data() + 4), kManagement);
  EXPECT_EQ(Uid(minor2_.requests()[0].data() + 4), kMinor2);
  EXPECT_EQ(manager->getSyncStatus(), SyncStatus::SYNC_NOT_REQUIRED);
  EXPECT_TRUE(manager->getReplicationStatus());
}

TEST_F(ReplicationManagerTest, MinorSendsToMasterOnlyAndAnswersSyncWithAll) {
  master_ = false;
  own_ = kPeerSwitch;
  nodes_[1] = NodeInfo(kOwn, kLoopback, minor2_.port(), 0);  // the master listens there
  auto manager = startManager();
  ASSERT_TRUE(waitUntil([&] { return manager->peerUids().size() == 1; }));
  EXPECT_EQ(manager->peerUids()[0], kOwn);
  ASSERT_TRUE(manager->processForSwitches(packetWithCommand(0x92)));
  ASSERT_TRUE(manager->process(packetWithCommand(0x62)));
  ASSERT_TRUE(waitUntil([&] { return minor2_.requestCount() == 2; }));
  EXPECT_EQ(management_.requestCount(), 0u);
  EXPECT_EQ(manager->getSyncStatus(), SyncStatus::SYNC_WITH_ALL);
  EXPECT_FALSE(manager->setTorvikReplicationStatus(true));
}

TEST_F(ReplicationManagerTest, FailedPeerShowsInStatusUntilSynced) {
  management_.script_ = Script::RESULT_0;
  auto manager = startManager();
  ASSERT_TRUE(waitUntil([&] { return manager->peerUids().size() == 3; }));
  ASSERT_TRUE(manager->process(packetWithCommand(0x62)));
  ASSERT_TRUE(waitUntil([&] { return !manager->getReplicationStatus(); }));
  EXPECT_EQ(manager->getSyncStatus(), SyncStatus::SYNC_WITH_MASTER);
  EXPECT_FALSE(store_.getReplicationStatus(kManagement));
  EXPECT_TRUE(manager->setTorvikReplicationStatus(true));  // START DB SYNC
  EXPECT_EQ(manager->getSyncStatus(), SyncStatus::SYNC_NOT_REQUIRED);

  minor2_.script_ = Script::RESULT_0;
  ASSERT_TRUE(manager->processForSwitches(packetWithCommand(0x63)));
  ASSERT_TRUE(waitUntil([&] { return !manager->getReplicationStatus(); }));
  EXPECT_EQ(manager->getSyncStatus(), SyncStatus::SYNC_WITH_ALL);
}

TEST_F(ReplicationManagerTest, ReloadRebuildsPeersAndClearedListSendsNothing) {
  auto manager = startManager();
  ASSERT_TRUE(waitUntil([&] { return manager->peerUids().size() == 3; }));
  nodes_.pop_back();
  manager->reloadNodeList();
  ASSERT_TRUE(waitUntil([&] { return manager->peerUids().size() == 2; }));
  nodes_.clear();
  manager->reloadNodeList();
  ASSERT_TRUE(waitUntil([&] { return manager->peerUids().empty(); }));
  ASSERT_TRUE(manager->process(packetWithCommand(0x62)));
  ASSERT_TRUE(waitUntil([&] { return manager->getReplicationStatus(); }));
  EXPECT_EQ(management_.requestCount() + minor1_.requestCount() + minor2_.requestCount(), 0u);
}

TEST_F(ReplicationManagerTest, FullQueueRefusesAndMarksPeersButKeepsTheReload) {
  ReplicationManager::Cluster cluster;
  cluster.nodes = [this] { return nodes_; };
  cluster.isMaster = [] { return true; };
  cluster.ownUid = [] { return kOwn; };
  ReplicationManager manager(cluster, store_, UnitClock::platform(), limits_);  // no daemon yet
  for (size_t i = 0; i < ReplicationManager::kQueueCapacity; ++i)
    ASSERT_TRUE(manager.process(packetWithCommand(0x62)));
  EXPECT_FALSE(manager.process(packetWithCommand(0x62)));
  manager.reloadNodeList();
  manager.startDaemon();
  ASSERT_TRUE(waitUntil([&] { return manager.peerUids().size() == 3; }));
  ASSERT_TRUE(waitUntil([&] { return minor1_.requestCount() >= 1; }));
}

}  // namespace
}  // namespace replication_manager_test
