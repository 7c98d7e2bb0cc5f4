// Cluster replication end to end: three real matrixapp units, each in a
// network namespace of its own with eth0 on one bridge, and a management
// simulator in a fourth namespace (ClusterFixture). Every test commissions
// the units with the same cluster list (management, master, two minors)
// first. Unit time runs at a tenth, so the 45 s poll comes after 4.5 s.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimPackets.h"
#include "sim/SimUserStation.h"
#include "tests/matrixapp/BroadcastListener.h"
#include "tests/matrixapp/ClusterFixture.h"
#include "tests/matrixapp/ClusterNodeBytes.h"

namespace e2e {
namespace cluster_test {
namespace {

using namespace e2e::cluster;
using Clock = std::chrono::steady_clock;
using Result = std::pair<int, int>;

constexpr uint8_t kTraceTraffic = 2;
constexpr uint8_t kTraceReplication = 29;
constexpr int kReplicatedMs = 15000;
// Longer than any answer of a dispatch thread that never waits, shorter
// than the 3 s a peer may take to answer or a connect to a cut-off peer.
constexpr int kPromptMs = 2000;
constexpr int kSettleMs = 1500;
constexpr int kStationPort = 1;

const Result kCreated(database::kUserCreated, 1);
const Result kDeleted(database::kUserDeleted, 1);
const Result kInSync(database::kSyncStatus, kSyncNotRequired);
const Result kSyncNeeded(database::kSyncStatus, kSyncWithAll);
const Result kListStored(database::kClusterListStored, 1);
// A replicated packet broadcast by UDP: the configuration-ID tag, then the packet.
constexpr size_t kBroadcastTagSize = 8;
constexpr int kDatagramWaitMs = 200;
constexpr int kMaxDatagrams = 1000;

// "Rx packet 0x[62]": the unit's trace of a received packet of `command`.
std::string receivedTrace(uint8_t command) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("Rx packet 0x[") + kHex[command >> 4] + kHex[command & 0xF] + "]";
}

// The master's trace of a poll of `address` that was answered.
std::string pollAnsweredTrace(const char* address) {
  const Bytes bytes = addressBytes(address);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x",
                (unsigned{bytes[0]} << 24) | (unsigned{bytes[1]} << 16) |
                    (unsigned{bytes[2]} << 8) | unsigned{bytes[3]});
  return std::string("Polling succeeded to ipaddress:") + hex;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs = kReplicatedMs) {
  return MatrixAppProcess::waitFor(condition, timeoutMs);
}

class MatrixAppCluster : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = Cluster::unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string failed = cluster_.bringUp({kTraceTraffic, kTraceReplication});
    ASSERT_EQ(failed, "");
    ASSERT_TRUE(cluster_.commission());
  }

  ClusterUnit& master() { return cluster_.master(); }
  ClusterUnit& minor(size_t n) { return cluster_.unit(n); }

  // A station on `unit`'s port 1 that the switch knows.
  std::unique_ptr<sim::SimUserStation> plugStation(ClusterUnit& unit) {
    auto station = std::make_unique<sim::SimUserStation>(unit.app().folder(), kStationPort);
    if (!station->plugIn() || station->deliver(sim::devicePing()) != BdtpAckCode::AckOk ||
        !station->waitFor(sim::command::kDeviceEcho) ||
        !station->waitFor(sim::command::kDevicePing))
      return nullptr;
    return station;
  }

  // The management software's sync: START DB SYNC on the master, the
  // master's users pushed to each minor, the cluster list given again
  // (which stores every node as in sync).
  void syncFromMaster() {
    EXPECT_EQ(master().request(database::kStartDbSync), Result(database::kStartDbSync, 1));
    for (size_t n = 1; n < cluster_.size(); ++n) EXPECT_TRUE(cluster_.pushUsersFromMaster(n));
    for (size_t n = 0; n < cluster_.size(); ++n)
      EXPECT_EQ(cluster_.unit(n).result(clusterListPacket(cluster_.unit(n).uid())),
                Result(database::kClusterListStored, 1));
  }

  bool allListUser(const std::string& name) {
    for (size_t n = 0; n < cluster_.size(); ++n)
      if (!cluster_.unit(n).listsUser(name)) return false;
    return true;
  }

  std::string outputs() {
    std::string all;
    for (size_t n = 0; n < cluster_.size(); ++n)
      all += "--- unit " + std::to_string(n) + "\n" + cluster_.unit(n).app().output();
    return all;
  }

  Cluster cluster_;
};

TEST_F(MatrixAppCluster, ANewUserGivenToTheMasterReachesBothMinors) {
  for (size_t n = 0; n < cluster_.size(); ++n) EXPECT_FALSE(cluster_.unit(n).listsUser("erin"));
  EXPECT_EQ(master().result(newUserPacket(master().uid(), "erin", "pw")), kCreated)
      << "the management named in the cluster list may add users";
  EXPECT_TRUE(master().listsUser("erin"));
  for (size_t n = 1; n < cluster_.size(); ++n)
    EXPECT_TRUE(waitFor([&] { return minor(n).listsUser("erin"); }))
        << "minor " << n << " never got the user\n"
        << outputs();
}

TEST_F(MatrixAppCluster, AUserAStationCreatesOnAMinorReachesEveryOtherUnitOnce) {
  std::unique_ptr<sim::SimUserStation> station = plugStation(minor(1));
  ASSERT_TRUE(station) << minor(1).app().output();
  ASSERT_EQ(station->deliver(newUserPacket(minor(1).uid(), "fay", "pw", station->uid())),
            BdtpAckCode::AckOk);
  std::optional<Bytes> answer = station->waitFor(database::kResult, {}, kReplicatedMs);
  ASSERT_TRUE(answer && answer->size() == 22);
  EXPECT_EQ(Result((*answer)[20], (*answer)[21]), kCreated);

  EXPECT_TRUE(waitFor([&] {
    return master().listsUser("fay") && minor(2).listsUser("fay") &&
           cluster_.management().received(database::kNewUser, "fay") > 0;
  })) << outputs();
  // Nothing more arrives later: each got it once, the others from the master.
  std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
  const std::string newUser = receivedTrace(database::kNewUser);
  EXPECT_EQ(master().outputCount(newUser), 1u);
  EXPECT_EQ(minor(2).outputCount(newUser), 1u);
  EXPECT_EQ(cluster_.management().received(database::kNewUser, "fay"), 1u);
  EXPECT_EQ(cluster_.management().sourcesOf(database::kNewUser),
            std::vector<Bytes>{master().uid()});
  EXPECT_TRUE(minor(1).listsUser("fay"));
  EXPECT_EQ(master().request(database::kGetSyncStatus), kInSync);
}

TEST_F(MatrixAppCluster, AMinorKilledBeforeItAnswersIsMarkedAndTheUserListBringsItBack) {
  EXPECT_EQ(master().request(database::kGetSyncStatus), kInSync);
  ASSERT_TRUE(cluster_.pause(1));
  EXPECT_EQ(master().result(newUserPacket(master().uid(), "hugo", "pw")), kCreated);
  ASSERT_TRUE(waitFor([&] { return minor(2).listsUser("hugo"); })) << outputs();
  ASSERT_TRUE(cluster_.kill(1));

  EXPECT_TRUE(waitFor([&] { return master().storedSyncStatus(minor(1).uid()) == false; }))
      << "the failed delivery is stored in the master's node table\n"
      << master().app().output();
  EXPECT_EQ(master().request(database::kGetSyncStatus), kSyncNeeded);
  EXPECT_EQ(master().storedSyncStatus(minor(2).uid()), std::optional<bool>(true));
  EXPECT_TRUE(minor(2).listsUser("hugo"));

  ASSERT_TRUE(cluster_.restart(1)) << minor(1).app().output();
  EXPECT_FALSE(minor(1).listsUser("hugo"));
  EXPECT_TRUE(cluster_.pushUsersFromMaster(1));
  std::set<Bytes> names;
  EXPECT_TRUE(cluster_.usersAgree(&names));
  EXPECT_EQ(names.count(sim::nameField("hugo")), 1u);
}

TEST_F(MatrixAppCluster, AMinorCutOffIsReportedAndBroughtInLineWhileTheMasterKeepsAnswering) {
  ASSERT_EQ(master().result(newUserPacket(master().uid(), "erin", "pw")), kCreated);
  ASSERT_TRUE(waitFor([&] { return allListUser("erin"); })) << outputs();
  ASSERT_TRUE(cluster_.setLink(2, false));

  // Every answer of the master is timed, while its peer for minor 2 waits
  // out a connect or an answer.
  long slowestMs = 0;
  auto timed = [&](const std::function<void()>& ask) {
    const auto start = Clock::now();
    ask();
    slowestMs = std::max<long>(
        slowestMs,
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  timed([&] { EXPECT_EQ(master().result(newUserPacket(master().uid(), "gina", "pw")), kCreated); });
  timed([&] { EXPECT_EQ(master().result(deleteUserPacket(master().uid(), "erin")), kDeleted); });
  EXPECT_TRUE(waitFor([&] {
    timed([&] { master().request(database::kGetSyncStatus); });
    return master().storedSyncStatus(minor(2).uid()) == false;
  })) << master().app().output();
  EXPECT_LT(slowestMs, kPromptMs) << "the master's dispatch waited for replication";

  EXPECT_TRUE(waitFor([&] { return minor(1).listsUser("gina") && !minor(1).listsUser("erin"); }));
  ASSERT_TRUE(cluster_.setLink(2, true));
  // Which units need a sync: the master's node table names minor 2 alone.
  EXPECT_EQ(master().request(database::kGetSyncStatus), kSyncNeeded);
  EXPECT_EQ(master().storedSyncStatus(minor(2).uid()), std::optional<bool>(false));
  EXPECT_EQ(master().storedSyncStatus(minor(1).uid()), std::optional<bool>(true));
  EXPECT_EQ(master().storedSyncStatus(kManagementUid), std::optional<bool>(true));

  syncFromMaster();
  std::set<Bytes> names;
  EXPECT_TRUE(cluster_.usersAgree(&names)) << outputs();
  EXPECT_EQ(names.count(sim::nameField("gina")), 1u);
  EXPECT_EQ(names.count(sim::nameField("erin")), 0u);
  EXPECT_TRUE(waitFor([&] { return master().request(database::kGetSyncStatus) == kInSync; }))
      << master().app().output();
}

TEST_F(MatrixAppCluster, AMasterRestartedOnItsStoredListSendsItsFirstUserToBothPeersOverTcp) {
  // The master's list: the management software, the master, minor 1.
  ASSERT_EQ(master().result(clusterListPacket(master().uid(), 2)), kListStored);
  std::unique_ptr<BroadcastListener> broadcasts;
  ASSERT_TRUE(cluster_.hub().enter([&] { broadcasts = std::make_unique<BroadcastListener>(); }));
  ASSERT_TRUE(broadcasts->bound());
  ASSERT_TRUE(cluster_.kill(0));
  ASSERT_TRUE(cluster_.restart(0)) << master().app().output();

  // The first replicated packet of the new run: a user a station creates.
  std::unique_ptr<sim::SimUserStation> station = plugStation(master());
  ASSERT_TRUE(station) << master().app().output();
  ASSERT_EQ(station->deliver(newUserPacket(master().uid(), "kim", "pw", station->uid())),
            BdtpAckCode::AckOk);
  EXPECT_TRUE(waitFor([&] {
    return cluster_.management().received(database::kNewUser, "kim") == 1 &&
           minor(1).listsUser("kim");
  })) << outputs();

  // A broadcast would have reached minor 2 too, and the hub.
  int datagrams = 0;
  for (std::vector<uint8_t> datagram = broadcasts->receive(kDatagramWaitMs);
       !datagram.empty() && datagrams < kMaxDatagrams;
       datagram = broadcasts->receive(kDatagramWaitMs), ++datagrams)
    EXPECT_FALSE(datagram.size() > kBroadcastTagSize + 3 &&
                 datagram[kBroadcastTagSize + 3] == database::kNewUser)
        << "the user was broadcast";
  EXPECT_FALSE(minor(2).listsUser("kim"));
}

TEST_F(MatrixAppCluster, ThePollAsksEachMinorAndOnlyTheMasterHearsItsStatus) {
  for (size_t n = 1; n < cluster_.size(); ++n)
    EXPECT_TRUE(waitFor([&] {
      return master().outputCount(pollAnsweredTrace(minor(n).plan().address)) > 0;
    })) << "no poll of minor "
        << n << " was answered\n"
        << outputs();
  EXPECT_EQ(master().request(database::kGetSyncStatus), kInSync);
  // The same question from the management address is not the master's.
  EXPECT_EQ(minor(1).request(database::kGetReplicationStatus),
            Result(database::kReplicationStatus, 0));

  // Minor 1's own delivery to the master fails while the master is stopped.
  std::unique_ptr<sim::SimUserStation> station = plugStation(minor(1));
  ASSERT_TRUE(station) << minor(1).app().output();
  ASSERT_TRUE(cluster_.pause(0));
  const bool delivered = station->deliver(newUserPacket(minor(1).uid(), "ivy", "pw",
                                                        station->uid())) == BdtpAckCode::AckOk;
  const bool marked = waitFor([&] { return minor(1).storedSyncStatus(master().uid()) == false; });
  ASSERT_TRUE(cluster_.resume(0));
  ASSERT_TRUE(delivered);
  ASSERT_TRUE(marked) << minor(1).app().output();

  // The master's next poll hears minor 1 answer false: a sync is needed,
  // though every delivery of the master's own succeeded.
  EXPECT_TRUE(waitFor([&] { return master().request(database::kGetSyncStatus) == kSyncNeeded; }))
      << outputs();
  EXPECT_EQ(master().storedSyncStatus(minor(1).uid()), std::optional<bool>(true));
  EXPECT_EQ(master().storedSyncStatus(minor(2).uid()), std::optional<bool>(true));
}

}  // namespace
}  // namespace cluster_test
}  // namespace e2e
