// Commissioning end to end: a real matrixapp in a network namespace of its
// own (its link named eth0) and a management client in a second one, so
// the keep-alive's connection reaches the client and not the unit's own
// loopback. The client starts and ends commissioning, answers or ignores
// the keep-alive, creates and lists users, and sends a cluster list that
// leaves it out; every answer is read off the client's TCP connection. A
// station on the unit's port 1 logs in while and after commissioning.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimPackets.h"
#include "tests/matrixapp/ClusterNodeBytes.h"
#include "tests/matrixapp/MatrixAppLoginUnit.h"
#include "tests/matrixapp/MatrixAppProcess.h"
#include "tests/matrixapp/NetworkNamespaces.h"
#include "tests/matrixapp/PacketSocket.h"

namespace e2e {
namespace commissioning_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUnitAddress = "10.231.0.2";
constexpr const char* kClientAddress = "10.231.0.1";
constexpr uint16_t kTcpPort = 9734;
constexpr int kAnswerMs = 5000;
constexpr size_t kFlashUsers = 0x600000;
constexpr size_t kFlashTablesSize = 0x8000;  // users and cluster nodes

const Bytes kManagement = {0, 0, 0, 0, 0, 0, 0x70, 0};

// A long-form packet to the unit from the management client.
Bytes longPacket(uint8_t command, const Bytes& fields) {
  Bytes packet = sim::joined({{0, 0, 0xFF, command}, kUnitUid, kManagement, fields});
  const size_t length = packet.size() - 3;
  packet[0] = static_cast<uint8_t>(length >> 8);
  packet[1] = static_cast<uint8_t>(length);
  return packet;
}

// The management client's side of the keep-alive: listens on its 9734 and
// answers each DevicePing with a DeviceEcho while `echo` is set.
class KeepAliveAnswerer {
 public:
  explicit KeepAliveAnswerer(int listener) : listener_(listener) {
    thread_ = std::thread([this] { serve(); });
  }
  ~KeepAliveAnswerer() {
    done_ = true;
    thread_.join();
    ::close(listener_);
  }
  int pings() const { return pings_; }
  int connections() const { return connections_; }
  bool connectionClosed() const { return closed_; }
  std::atomic<bool> echo{true};

 private:
  void serve() {
    std::unique_ptr<PacketSocket> connection;
    int fd = -1;
    while (!done_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        fd = ::accept(listener_, nullptr, nullptr);
        connection = std::make_unique<PacketSocket>(fd);
        closed_ = false;  // before the count, so a new count never shows an old close
        ++connections_;
      }
      if (!connection) continue;
      std::optional<Bytes> ping = connection->receive(10);
      if (connection->closed()) {
        closed_ = true;
        connection.reset();
        continue;
      }
      if (!ping || sim::commandOf(*ping) != sim::command::kDevicePing) continue;
      ++pings_;
      if (echo) connection->send(sim::deviceEcho(kManagement, 1));
    }
  }

  int listener_;
  std::atomic<bool> done_{false};
  std::atomic<int> pings_{0};
  std::atomic<int> connections_{0};
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

class MatrixAppCommissioning : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = NetNamespace::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    unitNet_ = std::make_unique<NetNamespace>();
    clientNet_ = std::make_unique<NetNamespace>();
    ASSERT_TRUE(
        joinWithVeth(*unitNet_, {"eth0", kUnitAddress}, *clientNet_, {"mgmt0", kClientAddress}));
    // Keep-alive times are units: at 0.1 a ping every 0.5 s, answers awaited 0.3 s and more.
    unit_ = std::make_unique<LoginUnit>("0.1");
    app_ = &unit_->app();
    app_->enterNetworkNamespace(unitNet_->path());
    ASSERT_TRUE(unit_->bringUp()) << app_->output();
    int listener = -1;
    int client = -1;
    ASSERT_TRUE(clientNet_->enter([&] {
      listener = listenOnTcp(kClientAddress, kTcpPort);
      client = connectToTcp(kUnitAddress, kTcpPort);
    }));
    ASSERT_GE(listener, 0);
    answerer_ = std::make_unique<KeepAliveAnswerer>(listener);
    client_ = std::make_unique<PacketSocket>(client);
    ASSERT_TRUE(client_->ok()) << app_->output();
  }

  // Sends `packet` and reads the answer of `command`; nothing when none
  // came in time.
  std::optional<Bytes> ask(const Bytes& packet, uint8_t command = database::kResult) {
    if (!client_->send(packet)) return std::nullopt;
    const auto end = Clock::now() + std::chrono::milliseconds(kAnswerMs);
    while (Clock::now() < end) {
      std::optional<Bytes> got = client_->receive(kAnswerMs);
      if (got && sim::commandOf(*got) == command) return got;
    }
    return std::nullopt;
  }
  // The purpose and result of the DatabaseResult answering `packet`.
  std::pair<int, int> result(const Bytes& packet) {
    std::optional<Bytes> got = ask(packet);
    if (!got || got->size() != 22) return {-1, -1};
    return {(*got)[20], (*got)[21]};
  }
  std::pair<int, int> request(uint8_t purpose) {
    return result(sim::addressedPacket(database::kRequest, kUnitUid, kManagement, {purpose}));
  }
  std::pair<int, int> newUser(const std::string& name, const std::string& password) {
    return result(
        sim::addressedPacket(database::kNewUser, kUnitUid, kManagement,
                             sim::joined({sim::nameField(name), sim::nameField(password), {1}})));
  }

  std::unique_ptr<NetNamespace> unitNet_;
  std::unique_ptr<NetNamespace> clientNet_;
  std::unique_ptr<LoginUnit> unit_;  // the program and a station on its port 1
  MatrixAppProcess* app_ = nullptr;
  std::unique_ptr<KeepAliveAnswerer> answerer_;
  std::unique_ptr<PacketSocket> client_;
};

using Result = std::pair<int, int>;

TEST_F(MatrixAppCommissioning, TheClientCommissionsWithTheKeepAliveAndCreatesAUser) {
  EXPECT_EQ(request(database::kStartCommission), Result(0, 1));
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return answerer_->pings() >= 2; }, 10000))
      << "the keep-alive pings the client's own port 9734";
  EXPECT_EQ(newUser("alice", "wonder"), Result(7, 1));
  EXPECT_EQ(unit_->login("alice", "wonder"), kFailAccess) << "no logins while commissioning";

  std::optional<Bytes> list =
      ask(sim::addressedPacket(database::kRequest, kUnitUid, kManagement, {database::kGetUserList}),
          database::kUserListNet);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 20u + 2 * 61);
  EXPECT_EQ(Bytes(list->begin() + 20, list->begin() + 50), sim::nameField("admin"));
  EXPECT_EQ(Bytes(list->begin() + 81, list->begin() + 111), sim::nameField("alice"));
  EXPECT_EQ(Bytes(list->begin() + 112, list->begin() + 142), sim::nameField("wonder"))
      << "the commissioning client may read passwords";

  EXPECT_EQ(request(database::kExitCommission), Result(1, 1));
  EXPECT_EQ(unit_->login("alice", "wonder"), kOkUser);
  EXPECT_TRUE(MatrixAppProcess::waitFor([&] { return answerer_->connectionClosed(); }, 10000))
      << "EXIT ends the keep-alive";
  EXPECT_EQ(answerer_->connections(), 1);
}

TEST_F(MatrixAppCommissioning, CommissioningEndsByItselfWhenTheClientStopsAnswering) {
  EXPECT_EQ(request(database::kStartCommission), Result(0, 1));
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return answerer_->pings() >= 1; }, 10000));
  EXPECT_EQ(request(database::kStartCommission), Result(0, 0)) << "commissioning already";
  // That START restarted the keep-alive: the first connection's close is
  // not the end, the second connection's is.
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return answerer_->connections() >= 2; }, 10000));
  EXPECT_EQ(unit_->login("admin", kDefaultAdminPassword), kFailAccess);
  answerer_->echo = false;
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return answerer_->connectionClosed(); }, 20000))
      << "three unanswered pings end the keep-alive";
  EXPECT_EQ(unit_->login("admin", kDefaultAdminPassword), kOkAdmin);
  EXPECT_EQ(newUser("bob", "builder"), Result(7, 0))
      << "outside commissioning a client not in the cluster list changes nothing";
  answerer_->echo = true;
  EXPECT_EQ(request(database::kStartCommission), Result(0, 1)) << "the flag was cleared";
  EXPECT_EQ(request(database::kExitCommission), Result(1, 1));
}

TEST_F(MatrixAppCommissioning, AClusterListWithoutTheClientLeavesItNoChanges) {
  const Bytes kOtherManagement = {0, 0, 0, 0, 0, 0x05, 0x70, 0};
  const Bytes kMaster = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x43, 0x20, 0x10};
  EXPECT_EQ(request(database::kStartCommission), Result(0, 1));
  EXPECT_EQ(newUser("carol", "pw"), Result(7, 1));
  EXPECT_EQ(result(longPacket(database::kClusterList,
                              sim::joined({clusterNode(kOtherManagement, "10.231.0.50"),
                                           clusterNode(kMaster, "10.231.0.51"),
                                           clusterNode(kUnitUid, kUnitAddress)}))),
            Result(18, 1));
  EXPECT_EQ(request(database::kExitCommission), Result(1, 1));

  const Bytes before = app_->readFlash(kFlashUsers, kFlashTablesSize);
  EXPECT_EQ(newUser("dave", "pw"), Result(7, 0));
  EXPECT_EQ(request(database::kClearUsers), Result(2, 0));
  EXPECT_EQ(result(longPacket(database::kClusterList, clusterNode(kManagement, kClientAddress))),
            Result(18, 0));
  EXPECT_EQ(app_->readFlash(kFlashUsers, kFlashTablesSize), before);

  std::optional<Bytes> list =
      ask(sim::addressedPacket(database::kRequest, kUnitUid, kManagement, {database::kGetUserList}),
          database::kUserListNet);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 20u + 2 * 61);
  EXPECT_EQ(Bytes(list->begin() + 81, list->begin() + 111), sim::nameField("carol"));
  EXPECT_EQ(Bytes(list->begin() + 112, list->begin() + 142), Bytes(30, 0))
      << "no passwords for a sender the change rule refuses";
}

TEST_F(MatrixAppCommissioning, ServersSyncStatusAndTableRoomAreAnsweredAsTheUnitStands) {
  const Bytes before = app_->readFlash(kFlashUsers, kFlashTablesSize);
  EXPECT_EQ(request(database::kClearServers), Result(3, 1));
  EXPECT_EQ(app_->readFlash(kFlashUsers, kFlashTablesSize), before) << "nothing was erased";
  EXPECT_EQ(request(database::kGetSyncStatus), Result(16, 3)) << "not the unit's management";

  const auto clearRequired = [&](uint8_t table, uint16_t records) {
    return result(sim::addressedPacket(
        database::kClearRequired, kUnitUid, kManagement,
        {table, 0, 0, static_cast<uint8_t>(records >> 8), static_cast<uint8_t>(records)}));
  };
  EXPECT_EQ(clearRequired(0, 1), Result(21, 0));
  EXPECT_EQ(clearRequired(0, 295), Result(21, 1)) << "the administrator takes a slot";
  EXPECT_EQ(clearRequired(1, 1), Result(22, 0));
  EXPECT_EQ(clearRequired(2, 1), Result(22, 0)) << "other tables answer as the rights table";
}

}  // namespace
}  // namespace commissioning_test
}  // namespace e2e
