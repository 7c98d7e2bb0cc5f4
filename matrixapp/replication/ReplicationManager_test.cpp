// The replication manager on a master and a minor switch with scripted
// peers on loopback: who gets which packet, full queues refused with the
// peers marked, a reload that cannot be lost, and the sync status.
#include "matrixapp/replication/ReplicationManager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "matrixapp/db/ConfigIdFilter.h"
#include "matrixapp/packets/database/DatabaseCodes.h"
#include "matrixapp/testing/ReplicationTestPeers.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/UnitServices.h"
#include "matrixapp/testing/WaitUntil.h"
#include "platform/TestUnit.h"

namespace replication_manager_test {
namespace {

using namespace replication_test_peers;

// Last node of the list, so pop_back() in the reload tests takes exactly this minor switch away.
const Uid kMinor2(0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x20, 0x04);
// The simulated eth0's broadcast address: one loopback address of this
// test's own, so only its socket hears what the unit broadcasts.
constexpr const char* kBroadcastAddress = "127.0.0.77";

// A datagram socket on the broadcast address and port; -1 when not bound.
int broadcastReceiver() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(ReplicationManager::kBroadcastPort);
  ::inet_pton(AF_INET, kBroadcastAddress, &address.sin_addr);
  // A failed bind closes the socket and yields -1, which the caller's ASSERT_GE turns into a test
  // failure rather than a ten-second wait for nothing.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

std::vector<uint8_t> receiveWithin(int fd, int ms) {
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, ms) != 1) return {};
  std::vector<uint8_t> bytes(2048);
  const ssize_t n = ::recv(fd, bytes.data(), bytes.size(), 0);
  // recv() returns -1 on an error, and a direct cast would ask for a gigantic buffer. Errors
  // therefore give an empty vector, just like a time-out.
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

// The cluster callbacks of startManager() hold `this`, and the manager refers to `store_`, so a
// manager must end before the fixture does. The tests ensure it by keeping the manager in a local
// variable, which is destroyed before the fixture's members.
class ReplicationManagerTest : public ::testing::Test {
 protected:
  platform::TestUnit unit_{{"time_scale", "0.1"}, {"eth0_broadcast", kBroadcastAddress}};
  UnitServices services_;                      // the packets' source Uid, the configuration tag
  InstalledObject<ConfigIdFilter> configIds_;  // tags the broadcasts
  MemoryStore store_;
  TransactionLimits limits_{/*pollMs=*/600000, /*connectSeconds=*/2, /*answerMs=*/2000, 3};
  ScriptedPeer management_{Script::RESULT_1};
  ScriptedPeer minor1_{Script::RESULT_1};
  ScriptedPeer minor2_{Script::RESULT_1};
  std::vector<NodeInfo> nodes_;
  bool master_ = true;
  Uid own_ = kOwn;

  // The ports are known only once the scripted peers exist, so the list is built here. This unit's
  // own entry gets port 1 because nothing connects to it: on the master, four nodes give three
  // peers.
  void SetUp() override {
    // management, master (this unit on the master), two minors
    nodes_ = {NodeInfo(kManagement, kLoopback, management_.port(), 0),
              NodeInfo(kOwn, kLoopback, 1, 0), NodeInfo(kPeerSwitch, kLoopback, minor1_.port(), 0),
              NodeInfo(kMinor2, kLoopback, minor2_.port(), 0)};
  }

  // The callbacks read `nodes_`, `master_` and `own_` when they are called, so a changed list
  // takes effect with the next reload. `limits_` is copied into the manager instead and has to be
  // changed before this call.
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
  // The peers are built on the daemon thread, so their number has to be awaited before the list
  // can be compared.
  ASSERT_TRUE(waitUntil([&] { return manager->peerUids().size() == 3; }));
  EXPECT_EQ(manager->peerUids(), (std::vector<Uid>{kManagement, kPeerSwitch, kMinor2}));
  ASSERT_TRUE(manager->process(packetWithCommand(0x62)));             // DatabaseNewUser
  ASSERT_TRUE(manager->processForSwitches(packetWithCommand(0x92)));  // EventName
  ASSERT_TRUE(waitUntil([&] {
    // process() reaches all three peers and processForSwitches() skips the management software: 1
    // request there, 2 at each minor switch.
    return management_.requestCount() == 1 && minor1_.requestCount() == 2 &&
           minor2_.requestCount() == 2;
  }));
  // Byte 3 of a request is the command and the destination Uid starts at byte 4. The shared packet
  // is serialised anew for each peer, so each one must find its own Uid there.
  EXPECT_EQ(management_.requests()[0][3], 0x62);
  EXPECT_EQ(Uid(management_.requests()[0].data() + 4), kManagement);
  EXPECT_EQ(Uid(minor2_.requests()[0].data() + 4), kMinor2);
  EXPECT_EQ(manager->getSyncStatus(), SyncStatus::SYNC_NOT_REQUIRED);
  EXPECT_TRUE(manager->getReplicationStatus());
}

TEST_F(ReplicationManagerTest, MinorSendsToMasterOnlyAndAnswersSyncWithAll) {
  master_ = false;
  own_ = kPeerSwitch;
  // The unit now plays the minor switch kPeerSwitch and kOwn is the master. Pointing the master's
  // entry at the listener of `minor2_` lets that peer count what the master receives.
  nodes_[1] = NodeInfo(kOwn, kLoopback, minor2_.port(), 0);  // the master listens there
  auto manager = startManager();
  ASSERT_TRUE(waitUntil([&] { return manager->peerUids().size() == 1; }));
  EXPECT_EQ(manager->peerUids()[0], kOwn);
  ASSERT_TRUE(manager->processForSwitches(packetWithCommand(0x92)));
  ASSERT_TRUE(manager->process(packetWithCommand(0x62)));
  // On a minor switch both kinds of packet go to the one peer, so the packet meant for switches
  // only arrives as well: 2 requests in all.
  ASSERT_TRUE(waitUntil([&] { return minor2_.requestCount() == 2; }));
  EXPECT_EQ(management_.requestCount(), 0u);
  // No transfer has failed here. A minor switch gives this answer even so, and it refuses to have
  // the status set.
  EXPECT_EQ(manager->getSyncStatus(), SyncStatus::SYNC_WITH_ALL);
  EXPECT_FALSE(manager->setTorvikReplicationStatus(true));
}

TEST_F(ReplicationManagerTest, WithoutAClusterListAPacketIsBroadcastToTheSwitches) {
  // The socket is bound before the manager starts, because a datagram sent to a port nobody has
  // bound is lost.
  const int receiver = broadcastReceiver();
  ASSERT_GE(receiver, 0);
  // An empty list at the start does not count as a list read, so the packet goes out by broadcast.
  // The reload test shows the other case, a list emptied after one was read.
  nodes_.clear();
  auto manager = startManager();
  ASSERT_TRUE(manager->process(packetWithCommand(0x62)));
  const std::vector<uint8_t> datagram = receiveWithin(receiver, 10000);
  ::close(receiver);
  // The configuration tag comes first, then the packet. Its first 20 bytes are 4 with the command
  // in byte 3, 8 of destination Uid from byte 4 and 8 of source Uid from byte 12.
  ASSERT_GT(datagram.size(), ConfigId::kSize + 20);
  uint8_t tag[ConfigId::kSize];
  ConfigId current;
  ConfigIdFilter::instance().getCurrentConfigId(current);
  current.toBytes(tag);
  EXPECT_TRUE(std::equal(tag, tag + ConfigId::kSize, datagram.begin()));
  const uint8_t* packet = datagram.data() + ConfigId::kSize;
  EXPECT_EQ(packet[3], 0x62);
  EXPECT_EQ(Uid(packet + 4), Uid(DeviceFamily::BROADCAST_THIS_SWITCH));
  EXPECT_EQ(Uid(packet + 12), kOwn);
  EXPECT_TRUE(manager->peerUids().empty());
  EXPECT_EQ(management_.requestCount() + minor1_.requestCount() + minor2_.requestCount(), 0u);
}

TEST_F(ReplicationManagerTest, FailedPeerShowsInStatusUntilSynced) {
  management_.script_ = Script::RESULT_0;
  auto manager = startManager();
  ASSERT_TRUE(waitUntil([&] { return manager->peerUids().size() == 3; }));
  ASSERT_TRUE(manager->process(packetWithCommand(0x62)));
  ASSERT_TRUE(waitUntil([&] { return !manager->getReplicationStatus(); }));
  // Only the management software has failed so far, which gives SYNC_WITH_MASTER. The failing
  // minor switch further down changes the answer to SYNC_WITH_ALL.
  EXPECT_EQ(manager->getSyncStatus(), SyncStatus::SYNC_WITH_MASTER);
  EXPECT_FALSE(store_.getReplicationStatus(kManagement));
  EXPECT_TRUE(manager->setTorvikReplicationStatus(true));  // START DB SYNC
  EXPECT_EQ(manager->getSyncStatus(), SyncStatus::SYNC_NOT_REQUIRED);

  // The management peer still answers with a failure, so the next packet goes to the switches
  // only. That leaves minor 2 as the one peer that can turn the status false again.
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
  // The packet is accepted but has no peer to go to. A list was read earlier, so it is not
  // broadcast either, and with no peers the replication status is true.
  ASSERT_TRUE(manager->process(packetWithCommand(0x62)));
  ASSERT_TRUE(waitUntil([&] { return manager->getReplicationStatus(); }));
  EXPECT_EQ(management_.requestCount() + minor1_.requestCount() + minor2_.requestCount(), 0u);
}

TEST_F(ReplicationManagerTest, ReloadWithAnItemInFlightKeepsTheStoredStatus) {
  minor1_.script_ = Script::SILENT;
  // The long answer time keeps the item in flight until the reload ends its peer. It must be set
  // before startManager(), which copies the limits.
  limits_.answerMs = 600000;
  auto manager = startManager();
  ASSERT_TRUE(waitUntil([&] { return manager->peerUids().size() == 3; }));
  ASSERT_TRUE(manager->processForSwitches(packetWithCommand(0x63)));
  ASSERT_TRUE(waitUntil([&] { return minor1_.requestCount() == 1; }));
  // A new list, stored with every node in sync, while minor 1's answer is awaited.
  nodes_.pop_back();
  manager->reloadNodeList();
  ASSERT_TRUE(waitUntil([&] { return manager->peerUids().size() == 2; }));
  // Ending a peer in the middle of a transfer must not count as a failure. A false written now
  // would overwrite the status of minor 1, which is still in the new list.
  EXPECT_EQ(store_.writes(), 0);
  EXPECT_TRUE(store_.getReplicationStatus(kPeerSwitch));
  EXPECT_TRUE(manager->getReplicationStatus());
}

TEST_F(ReplicationManagerTest, FullQueueRefusesAndMarksPeersButKeepsTheReload) {
  ReplicationManager::Cluster cluster;
  cluster.nodes = [this] { return nodes_; };
  cluster.isMaster = [] { return true; };
  cluster.ownUid = [] { return kOwn; };
  // With no daemon nothing leaves the queue, so exactly 100 packets fit and the 101st is refused.
  ReplicationManager manager(cluster, store_, UnitClock::platform(), limits_);  // no daemon yet
  for (size_t i = 0; i < ReplicationManager::kQueueCapacity; ++i)
    ASSERT_TRUE(manager.process(packetWithCommand(0x62)));
  EXPECT_FALSE(manager.process(packetWithCommand(0x62)));
  // The reload is a flag and not a queue entry, so it gets through although the queue has no room.
  // The three peers that appear below prove it.
  manager.reloadNodeList();
  manager.startDaemon();
  ASSERT_TRUE(waitUntil([&] { return manager.peerUids().size() == 3; }));
  ASSERT_TRUE(waitUntil([&] { return minor1_.requestCount() >= 1; }));
}

}  // namespace
}  // namespace replication_manager_test
