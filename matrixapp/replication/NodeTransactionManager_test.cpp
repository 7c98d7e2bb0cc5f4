// The transaction manager of one peer against a scripted peer on loopback:
// answers judged by request, the poll on the unit clock, and every way a
// peer can misbehave handled in bounded time and shown in the status.
#include "matrixapp/replication/NodeTransactionManager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "matrixapp/packets/database/DatabaseResult.h"
#include "matrixapp/testing/ManualClock.h"
#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/WaitUntil.h"
#include "platform/TestUnit.h"

namespace node_transaction_manager_test {
namespace {

constexpr uint32_t kLoopback = 0x7F000001;
const Uid kOwn({0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x20, 0x01});
const Uid kPeerSwitch({0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x20, 0x02});
const Uid kManagement({0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x70, 0x03});

// How the scripted peer answers each request.
enum class Script { RESULT_1, RESULT_0, SILENT, THREE_BYTES, SPLIT, CLOSE };

// A peer on an ephemeral loopback port: records every request and answers
// as scripted; one connection at a time.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(Script script) : script_(script) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedPeer() {
    done_ = true;
    thread_.join();
    ::close(listener_);
  }

  uint16_t port() const { return port_; }
  int connections() const { return connections_; }
  std::vector<std::vector<uint8_t>> requests() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return requests_;
  }
  size_t requestCount() const { return requests().size(); }

  std::atomic<Script> script_;

 private:
  void serve() {
    int connection = -1;
    while (!done_) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {connection, POLLIN, 0}};
      if (::poll(fds, connection < 0 ? 1 : 2, 10) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        if (connection >= 0) ::close(connection);
        connection = ::accept(listener_, nullptr, nullptr);
        ++connections_;
        continue;
      }
      uint8_t request[512];
      const ssize_t got = ::recv(connection, request, sizeof request, 0);
      if (got <= 0) {
        ::close(connection);
        connection = -1;
        continue;
      }
      {
        std::lock_guard<std::mutex> hold(mutex_);
        requests_.emplace_back(request, request + got);
      }
      if (!answer(connection, request[3])) {
        ::close(connection);
        connection = -1;
      }
    }
    if (connection >= 0) ::close(connection);
  }

  // False when the connection is to be closed.
  bool answer(int connection, uint8_t command) {
    const Bytes result =
        DatabaseResultZor(kOwn, command, script_ == Script::RESULT_0 ? 0 : 1).toBytes();
    switch (script_.load()) {
      case Script::RESULT_1:
      case Script::RESULT_0:
        ::send(connection, result.data(), result.size(), MSG_NOSIGNAL);
        return true;
      case Script::SILENT:
        return true;
      case Script::THREE_BYTES:
        ::send(connection, result.data(), 3, MSG_NOSIGNAL);
        return true;
      case Script::SPLIT:
        ::send(connection, result.data(), 10, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::send(connection, result.data() + 10, result.size() - 10, MSG_NOSIGNAL);
        return true;
      case Script::CLOSE:
        return false;
    }
    return true;
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::vector<uint8_t>> requests_;
};

class MemoryStore : public ReplicationStatusStore {
 public:
  bool getReplicationStatus(const Uid& peer) override {
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = statuses_.find(peer);
    return found == statuses_.end() ? true : found->second;
  }
  bool setReplicationStatus(const Uid& peer, bool status) override {
    std::lock_guard<std::mutex> hold(mutex_);
    statuses_[peer] = status;
    ++writes_;
    return true;
  }
  int writes() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return writes_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<Uid, bool> statuses_;
  int writes_ = 0;
};

// A DatabaseResult item: the command byte the peer sees is the item's.
rPacketRef resultItem(uint8_t command) {
  DatabaseResultZor packet(kPeerSwitch, 0, 1);
  Bytes bytes = packet.toBytes();
  bytes[3] = command;
  return std::make_shared<rPacket>(std::make_unique<DatabaseResultZor>(bytes.data(), bytes.size()),
                                   rPacket::EVERY_PEER);
}

// A replicated DatabaseNewUser as far as the peer can tell.
rPacketRef newUserItem() { return resultItem(0x62); }

class NodeTransactionManagerTest : public ::testing::Test {
 protected:
  platform::TestUnit unit_{{"time_scale", "0.1"}};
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

  peer.script_ = Script::RESULT_0;
  clock.advance(limits_.pollMs);
  ASSERT_TRUE(waitUntil([&] { return !manager->getPollStatus(); }));
  peer.script_ = Script::RESULT_1;
  clock.advance(limits_.pollMs);
  ASSERT_TRUE(waitUntil([&] { return manager->getPollStatus(); }));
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
