// Cluster replication end to end: three real matrixapp units, each in a
// network namespace of its own with eth0 on one bridge, and a management
// simulator in a fourth namespace (the bridge's home). The simulator
// commissions every unit with the same cluster list (itself, the master,
// two minors), then gives the master a new user; the master hands it on to
// both minors over TCP, where each one's user list shows it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimPackets.h"
#include "tests/matrixapp/ClusterNodeBytes.h"
#include "tests/matrixapp/MatrixAppProcess.h"
#include "tests/matrixapp/NetworkNamespaces.h"
#include "tests/matrixapp/PacketSocket.h"

namespace e2e {
namespace cluster_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kManagementAddress = "10.232.0.1";
constexpr uint16_t kTcpPort = 9734;
constexpr int kAnswerMs = 5000;
constexpr int kReplicatedMs = 15000;
constexpr size_t kUserRecordSize = 61;
constexpr size_t kListHeaderSize = 20;

const Bytes kManagement = {0, 0, 0, 0, 0, 0, 0x70, 0};
const Bytes kConfigId = {0x0A, 0x1B, 0x2C};

constexpr uint8_t kRequest = 0x60;
constexpr uint8_t kResult = 0x61;
constexpr uint8_t kNewUser = 0x62;
constexpr uint8_t kUserListNet = 0x69;
constexpr uint8_t kClusterList = 0x6E;
constexpr uint8_t kStartCommission = 0;
constexpr uint8_t kExitCommission = 1;
constexpr uint8_t kGetUserList = 4;
constexpr uint8_t kNewUserPurpose = 7;
constexpr uint8_t kClusterListPurpose = 18;

struct UnitPlan {
  Bytes uid;
  const char* address;
};

// The master first, then the two minors.
const std::array<UnitPlan, 3> kUnits = {{
    {{0x01, 0x1A, 0x0E, 0x00, 0x00, 0x31, 0x20, 0x10}, "10.232.0.11"},
    {{0x01, 0x1A, 0x0E, 0x00, 0x00, 0x32, 0x20, 0x10}, "10.232.0.12"},
    {{0x01, 0x1A, 0x0E, 0x00, 0x00, 0x33, 0x20, 0x10}, "10.232.0.13"},
}};

Bytes clusterListPacket(const Bytes& destination) {
  Bytes packet = joinedBytes({{0, 0, 0xFF, kClusterList},
                              destination,
                              kManagement,
                              clusterNode(kManagement, kManagementAddress)});
  for (const UnitPlan& unit : kUnits)
    packet = joinedBytes({packet, clusterNode(unit.uid, unit.address)});
  const size_t length = packet.size() - 3;
  packet[0] = static_cast<uint8_t>(length >> 8);
  packet[1] = static_cast<uint8_t>(length);
  return packet;
}

// The management software's listening side: echoes keep-alive pings and
// accepts every other packet a unit hands it with a DatabaseResult of 1.
class ManagementListener {
 public:
  explicit ManagementListener(int listener) : listener_(listener) {
    thread_ = std::thread([this] { serve(); });
  }
  ~ManagementListener() {
    done_ = true;
    thread_.join();
    ::close(listener_);
  }

 private:
  void serve() {
    std::vector<std::unique_ptr<PacketSocket>> peers;
    while (!done_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0)
        peers.push_back(
            std::make_unique<PacketSocket>(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)));
      for (auto& peer : peers)
        if (!peer->closed())
          if (std::optional<Bytes> packet = peer->receive(1)) answer(*peer, *packet);
    }
  }
  static void answer(PacketSocket& peer, const Bytes& packet) {
    if (sim::commandOf(packet) == sim::command::kDevicePing) {
      peer.send(sim::deviceEcho(kManagement, 1));
      return;
    }
    const size_t sourceAt = packet[2] == 0xFF ? 12 : 11;
    if (packet.size() < sourceAt + 8) return;
    const Bytes source(packet.begin() + static_cast<long>(sourceAt),
                       packet.begin() + static_cast<long>(sourceAt + 8));
    const uint8_t purpose = sim::commandOf(packet) == kNewUser ? kNewUserPurpose : 0;
    peer.send(sim::addressedPacket(kResult, source, kManagement, {purpose, 1}));
  }

  int listener_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// One unit: its namespace on the bridge, the program, and the management
// simulator's connection to it.
struct ClusterUnit {
  ClusterUnit(const NetNamespace& hub, const UnitPlan& plan, const std::string& hubPort)
      : plan(plan),
        app({{"server_ports", "16"},
             {"station_ports", "16"},
             {"time_scale", "0.1"},
             {"eth0_addr", plan.address},
             {"eth0_netmask", "255.255.255.0"},
             {"eth0_broadcast", "10.232.0.255"}}) {
    app.writeEeprom(eeprom::kUid, plan.uid);
    app.writeEeprom(eeprom::kConfigId, kConfigId);
    onBridge = joinToBridge(hub, "br0", hubPort, net, {"eth0", plan.address});
    app.enterNetworkNamespace(net.path());
  }

  // The DatabaseResult's purpose and result for `packet`; {-1, -1} when none.
  std::pair<int, int> result(const Bytes& packet) {
    std::optional<Bytes> got = ask(packet, kResult);
    if (!got || got->size() != 22) return {-1, -1};
    return {(*got)[20], (*got)[21]};
  }
  std::pair<int, int> request(uint8_t purpose) {
    return result(sim::addressedPacket(kRequest, plan.uid, kManagement, {purpose}));
  }
  std::optional<Bytes> ask(const Bytes& packet, uint8_t command) {
    if (!client->send(packet)) return std::nullopt;
    const auto end = Clock::now() + std::chrono::milliseconds(kAnswerMs);
    while (Clock::now() < end) {
      std::optional<Bytes> got = client->receive(kAnswerMs);
      if (got && sim::commandOf(*got) == command) return got;
    }
    return std::nullopt;
  }
  bool listsUser(const std::string& name) {
    std::optional<Bytes> list =
        ask(sim::addressedPacket(kRequest, plan.uid, kManagement, {kGetUserList}), kUserListNet);
    if (!list) return false;
    const Bytes field = sim::nameField(name);
    for (size_t at = kListHeaderSize; at + kUserRecordSize <= list->size(); at += kUserRecordSize)
      if (Bytes(list->begin() + static_cast<long>(at),
                list->begin() + static_cast<long>(at + field.size())) == field)
        return true;
    return false;
  }

  UnitPlan plan;
  NetNamespace net;
  MatrixAppProcess app;
  bool onBridge = false;
  std::unique_ptr<PacketSocket> client;
};

using Result = std::pair<int, int>;

class MatrixAppCluster : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = NetNamespace::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    hub_ = std::make_unique<NetNamespace>();
    ASSERT_TRUE(makeBridge(*hub_, {"br0", kManagementAddress}))
        << "a bridge cannot be made in a namespace here";
    for (size_t i = 0; i < kUnits.size(); ++i) {
      units_.push_back(std::make_unique<ClusterUnit>(*hub_, kUnits[i], "port" + std::to_string(i)));
      ASSERT_TRUE(units_.back()->onBridge);
      ASSERT_TRUE(units_.back()->app.start());
    }
    int listener = -1;
    ASSERT_TRUE(hub_->enter([&] { listener = listenOnTcp(kManagementAddress, kTcpPort); }));
    ASSERT_GE(listener, 0);
    management_ = std::make_unique<ManagementListener>(listener);
    for (auto& unit : units_) {
      ASSERT_TRUE(unit->app.waitUntilUp()) << unit->app.output();
      int fd = -1;
      ASSERT_TRUE(hub_->enter([&] { fd = connectToTcp(unit->plan.address, kTcpPort); }));
      unit->client = std::make_unique<PacketSocket>(fd);
      ASSERT_TRUE(unit->client->ok()) << unit->app.output();
    }
  }

  // Processes end (by pid) before their namespaces and the bridge go.
  void TearDown() override {
    management_.reset();
    for (auto& unit : units_) unit->app.stop();
  }

  ClusterUnit& master() { return *units_[0]; }

  std::unique_ptr<NetNamespace> hub_;
  std::unique_ptr<ManagementListener> management_;
  std::vector<std::unique_ptr<ClusterUnit>> units_;
};

TEST_F(MatrixAppCluster, ANewUserGivenToTheMasterReachesBothMinors) {
  for (auto& unit : units_) {
    EXPECT_EQ(unit->request(kStartCommission), Result(kStartCommission, 1));
    EXPECT_EQ(unit->result(clusterListPacket(unit->plan.uid)), Result(kClusterListPurpose, 1));
    EXPECT_EQ(unit->request(kExitCommission), Result(kExitCommission, 1));
    EXPECT_FALSE(unit->listsUser("erin"));
  }
  EXPECT_EQ(master().result(sim::addressedPacket(
                kNewUser, master().plan.uid, kManagement,
                joinedBytes({sim::nameField("erin"), sim::nameField("pw"), {1}}))),
            Result(kNewUserPurpose, 1))
      << "the management named in the cluster list may add users";
  EXPECT_TRUE(master().listsUser("erin"));
  for (size_t i = 1; i < units_.size(); ++i) {
    ClusterUnit& minor = *units_[i];
    EXPECT_TRUE(MatrixAppProcess::waitFor([&] { return minor.listsUser("erin"); }, kReplicatedMs))
        << "minor " << i << " never got the user\n"
        << master().app.output() << "\n---\n"
        << minor.app.output();
  }
}

}  // namespace
}  // namespace cluster_test
}  // namespace e2e
