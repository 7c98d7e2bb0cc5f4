// End-to-end fixture for cluster replication: three real matrixapp units,
// each in a network namespace of its own with eth0 on one bridge, and a
// management simulator in a fourth namespace (the bridge's home) that
// listens on TCP 9734, echoes keep-alive pings, answers replicated packets
// as the management software does (a DatabaseResult of 1) and records what
// it was given. Units are started and stopped by pid; their processes end
// before the namespaces go, however the test ends.
//
//   Cluster cluster;
//   std::string why = Cluster::unavailable();   // "" when namespaces can be made
//   ASSERT_EQ(cluster.bringUp(), "");
//   ASSERT_TRUE(cluster.commission());          // the cluster list on every unit
//   cluster.master().result(newUserPacket(...));
//
// Every wait is bounded in real time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/matrixapp/ClusterNodeBytes.h"
#include "tests/matrixapp/MatrixAppProcess.h"
#include "tests/matrixapp/NetworkNamespaces.h"
#include "tests/matrixapp/PacketSocket.h"

namespace e2e {
namespace cluster {

constexpr const char* kManagementAddress = "10.232.0.1";
constexpr uint16_t kTcpPort = 9734;
// Unit time runs at a tenth: the 45 s poll takes 4.5 s, an answer may take
// 3 s, a connect 1 s.
constexpr const char* kTimeScale = "0.1";
constexpr int kAnswerMs = 5000;

extern const Bytes kManagementUid;
extern const Bytes kConfigId;

// GET SYNC STATUS answers.
constexpr int kSyncWithAll = 0;
constexpr int kSyncNotRequired = 2;

struct UnitPlan {
  Bytes uid;
  const char* address;
};

// The master first, then the two minors.
extern const std::array<UnitPlan, 3> kUnits;

// The cluster list for `destination`: the management software, then the
// first `units` of kUnits (the master and both minors unless fewer).
Bytes clusterListPacket(const Bytes& destination, size_t units = kUnits.size());
// The management software's NewUser and DeleteUser for `destination`.
Bytes newUserPacket(const Bytes& destination, const std::string& name, const std::string& password,
                    const Bytes& source = kManagementUid);
Bytes deleteUserPacket(const Bytes& destination, const std::string& name);
// The 30-byte name at byte 20 of a user packet; empty when shorter.
Bytes userNameOf(const Bytes& packet);

// The management software's listening side.
//
// Threads: its own serving thread answers and records; `mutex_` guards the
// record, which any thread may read.
class ManagementListener {
 public:
  // Takes ownership of the listening socket `listener`.
  explicit ManagementListener(int listener);
  ~ManagementListener();
  ManagementListener(const ManagementListener&) = delete;
  ManagementListener& operator=(const ManagementListener&) = delete;

  // How many packets of `command` naming the user `name` came in.
  size_t received(uint8_t command, const std::string& name) const;
  // The sources (bytes 12..19) of every packet of `command` received.
  std::vector<Bytes> sourcesOf(uint8_t command) const;

 private:
  void serve();
  void answer(PacketSocket& peer, const Bytes& packet);

  int listener_;
  std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  std::vector<Bytes> received_;  // guarded by mutex_
  std::thread thread_;
};

// One unit: its namespace on the bridge, the program, and the management
// simulator's connection to it (made by Cluster).
class ClusterUnit {
 public:
  ClusterUnit(const NetNamespace& hub, const UnitPlan& plan, const std::string& hubPort);

  const UnitPlan& plan() const { return plan_; }
  const Bytes& uid() const { return plan_.uid; }
  const std::string& hubPort() const { return hubPort_; }
  MatrixAppProcess& app() { return app_; }
  bool onBridge() const { return onBridge_; }

  // The management simulator's connection, made inside `hub`.
  bool connect(const NetNamespace& hub);
  // Sends `packet` and waits kAnswerMs for an answer of `command`; the
  // packets of other commands that come meanwhile are skipped.
  std::optional<Bytes> ask(const Bytes& packet, uint8_t command);
  // The DatabaseResult's purpose and result for `packet`; {-1, -1} when none.
  std::pair<int, int> result(const Bytes& packet);
  // A Database request with `purpose` from the management software.
  std::pair<int, int> request(uint8_t purpose);
  // The user list as GET USER LIST answers it; nothing when unanswered.
  std::optional<Bytes> userList();
  // The names on the user list; nothing when unanswered.
  std::optional<std::set<Bytes>> userNames();
  bool listsUser(const std::string& name);
  // The node table's sync status byte stored for the node `uid`; nothing
  // when the flash holds no such node.
  std::optional<bool> storedSyncStatus(const Bytes& uid) const;
  // Lines of the program's output holding `text`.
  size_t outputCount(const std::string& text) const;

 private:
  UnitPlan plan_;
  std::string hubPort_;
  NetNamespace net_;
  MatrixAppProcess app_;
  bool onBridge_ = false;
  std::unique_ptr<PacketSocket> client_;
};

class Cluster {
 public:
  // Why namespaces and bridges cannot be made here; "" when they can.
  static std::string unavailable();

  Cluster() = default;
  // Units stop (by pid) before the namespaces and the bridge go.
  ~Cluster();
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  // Makes the bridge, the units (with `debugSwitches` set in their EEPROM)
  // and the management simulator, starts the units and connects to each;
  // "" when all went well, else what failed.
  std::string bringUp(const std::vector<uint8_t>& debugSwitches = {});
  // Every unit takes the cluster list inside a commissioning run.
  bool commission();

  ClusterUnit& unit(size_t index) { return *units_[index]; }
  ClusterUnit& master() { return unit(0); }
  size_t size() const { return units_.size(); }
  ManagementListener& management() { return *management_; }
  const NetNamespace& hub() const { return *hub_; }

  // Ends unit `index` at once (SIGKILL by its pid) and reaps it.
  bool kill(size_t index);
  // Starts unit `index` again on its folder and namespace and reconnects
  // the management simulator once it answers.
  bool restart(size_t index);
  // Stops unit `index` (SIGSTOP) and waits until every thread of it has
  // stopped; resume() lets it go on (SIGCONT).
  bool pause(size_t index);
  bool resume(size_t index);
  // Takes unit `index`'s link to the bridge down or up again.
  bool setLink(size_t index, bool up);
  // The management software's push of the master's users to unit
  // `index`: its users cleared, then the master's user list given to it.
  bool pushUsersFromMaster(size_t index);
  // Whether every unit's user list holds the same names; the names of the
  // master's list in `names` when given.
  bool usersAgree(std::set<Bytes>* names = nullptr);

 private:
  std::unique_ptr<NetNamespace> hub_;
  std::vector<std::unique_ptr<ClusterUnit>> units_;
  std::unique_ptr<ManagementListener> management_;
};

}  // namespace cluster
}  // namespace e2e
