/*
 * Builds a cluster of three application processes, each in a network namespace of its own joined
 * to one bridge, and drives it with binary packets over TCP. Cluster::bringUp has to come first:
 * it makes the hub, starts the units and the management listener, and opens the client connections
 * that the other calls use. ClusterUnit sends a request and waits for the matching answer, while
 * ManagementListener records and answers in its own thread what the units send to the management
 * address. The recorded packets are shared between that thread and the tests under a mutex.
 */
#include "tests/matrixapp/ClusterFixture.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "sim/SimPackets.h"
#include "tests/matrixapp/ClusterNodeBytes.h"

namespace e2e {
namespace cluster {
namespace cluster_fixture {
namespace {

using Clock = std::chrono::steady_clock;

// Packet layout in bytes: length, 0xFF and command fill the first 4, then come the destination Uid
// at 4, the source Uid at 12 and the payload at 20. A user record in a list takes 61 bytes and
// begins with the 30-byte name.
constexpr size_t kUserRecordSize = 61;
constexpr size_t kListHeaderSize = 20;
constexpr size_t kUserAt = 20;
constexpr size_t kNameSize = 30;
constexpr size_t kDestinationAt = 4;
constexpr size_t kSourceAt = 12;
// Also bounds how long an idle listener thread takes to notice that it should end.
constexpr int kPollMs = 10;
constexpr int kKillReapMs = 5000;
constexpr int kRestartAnswerMs = 15000;
constexpr int kUpMs = 20000;

// The node table in the flash: 24-byte slots, node id, the node's 20-byte
// form (Uid first), its sync status byte, 0xFF, a marker.
constexpr size_t kNodeTable = 0x606800;
// 0x1800 is 6144 bytes, which is 256 slots of 24.
constexpr size_t kNodeTableSize = 0x1800;
constexpr size_t kNodeSlot = 24;
// Offsets within a slot: the node id is byte 0 and the 20-byte form fills bytes 1 to 20, so the
// status follows at 21.
constexpr size_t kNodeUidAt = 1;
constexpr size_t kNodeSyncStatusAt = 21;

// Empty for a packet that ends before its source does, that is below 20 bytes; answer() drops such
// packets.
Bytes sourceOf(const Bytes& packet) {
  if (packet.size() < kSourceAt + sim::kUidSize) return {};
  return Bytes(packet.begin() + kSourceAt, packet.begin() + kSourceAt + sim::kUidSize);
}

// Whether the process `pid` is stopped: state T in /proc/<pid>/stat,
// after the name in parentheses.
bool isStopped(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(file, stat);
  // The name may itself contain a closing parenthesis, so the last one is taken: "42 (a) b) T 1"
  // is still read as stopped.
  const size_t nameEnd = stat.rfind(')');
  return nameEnd != std::string::npos && stat.compare(nameEnd, 3, ") T") == 0;
}

// The purpose byte of the result that confirms a command. Commands other than these two get 0 but
// are still confirmed.
uint8_t resultPurposeFor(uint8_t command) {
  if (command == database::kNewUser) return database::kUserCreated;
  if (command == database::kDeleteUser) return database::kUserDeleted;
  return 0;
}

}  // namespace
}  // namespace cluster_fixture

const Bytes kManagementUid = {0, 0, 0, 0, 0, 0, 0x70, 0};
const Bytes kConfigId = {0x0A, 0x1B, 0x2C};

// The position in this array is the index that Cluster's methods take, and it also numbers the
// hub's ports, port0 to port2.
const std::array<UnitPlan, 3> kUnits = {{
    {{0x01, 0x1A, 0x0E, 0x00, 0x00, 0x31, 0x20, 0x10}, "10.232.0.11"},
    {{0x01, 0x1A, 0x0E, 0x00, 0x00, 0x32, 0x20, 0x10}, "10.232.0.12"},
    {{0x01, 0x1A, 0x0E, 0x00, 0x00, 0x33, 0x20, 0x10}, "10.232.0.13"},
}};

Bytes clusterListPacket(const Bytes& destination, size_t units) {
  Bytes packet = sim::joined({{0, 0, 0xFF, database::kClusterList},
                              destination,
                              kManagementUid,
                              clusterNode(kManagementUid, kManagementAddress)});
  // A count above the number of planned units is cut: asking for 5 lists 3.
  for (size_t i = 0; i < units && i < kUnits.size(); ++i)
    packet = sim::joined({packet, clusterNode(kUnits[i].uid, kUnits[i].address)});
  // Filled in last, when the size is known. The field holds three less than the packet's size,
  // high byte first: 300 bytes give 297, stored as 0x01 0x29.
  const size_t length = packet.size() - 3;
  packet[0] = static_cast<uint8_t>(length >> 8);
  packet[1] = static_cast<uint8_t>(length);
  return packet;
}

Bytes newUserPacket(const Bytes& destination, const std::string& name, const std::string& password,
                    const Bytes& source) {
  return sim::addressedPacket(database::kNewUser, destination, source,
                              sim::joined({sim::nameField(name), sim::nameField(password), {1}}));
}

Bytes deleteUserPacket(const Bytes& destination, const std::string& name) {
  return sim::addressedPacket(database::kDeleteUser, destination, kManagementUid,
                              sim::nameField(name));
}

// Serves new-user and delete-user packets alike, since both payloads begin with the name. A packet
// below 50 bytes gives an empty result.
Bytes userNameOf(const Bytes& packet) {
  using cluster_fixture::kNameSize;
  using cluster_fixture::kUserAt;
  if (packet.size() < kUserAt + kNameSize) return {};
  return Bytes(packet.begin() + kUserAt, packet.begin() + kUserAt + kNameSize);
}

// --- ManagementListener ----------------------------------------------------

ManagementListener::ManagementListener(int listener) : listener_(listener) {
  // Started in the body, when the members that serve() uses have been constructed.
  thread_ = std::thread([this] { serve(); });
}

ManagementListener::~ManagementListener() {
  // The order matters: the thread still polls the listener until it has seen the flag, so the
  // descriptor may be closed only after the join.
  done_ = true;
  thread_.join();
  ::close(listener_);
}

size_t ManagementListener::received(uint8_t command, const std::string& name) const {
  // Compared in its field form, because userNameOf returns the raw bytes of the field and not a
  // text.
  const Bytes field = sim::nameField(name);
  std::lock_guard<std::mutex> hold(mutex_);
  size_t count = 0;
  for (const Bytes& packet : received_)
    if (sim::commandOf(packet) == command && userNameOf(packet) == field) ++count;
  return count;
}

std::vector<Bytes> ManagementListener::sourcesOf(uint8_t command) const {
  // Packets without a full source are never recorded, so each entry returned here is a whole Uid.
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<Bytes> sources;
  for (const Bytes& packet : received_)
    if (sim::commandOf(packet) == command) sources.push_back(cluster_fixture::sourceOf(packet));
  return sources;
}

// One wait over the listener and every open connection; whatever came is
// answered at once.
void ManagementListener::serve() {
  // Used by this thread alone, so the connections need no lock; only received_ does.
  std::vector<std::unique_ptr<PacketSocket>> peers;
  while (!done_) {
    // Built anew each round, as connections are added and closed ones drop out. The listener stays
    // at index 0, which the accept below relies on.
    std::vector<pollfd> waits{{listener_, POLLIN, 0}};
    for (const auto& peer : peers)
      if (!peer->closed()) waits.push_back({peer->fd(), POLLIN, 0});
    if (::poll(waits.data(), waits.size(), cluster_fixture::kPollMs) <= 0) continue;
    // Closed peers have no entry in waits, so the indices do not match and each open peer is
    // simply tried. receive(0) does not wait, and the inner loop takes several packets that came
    // together.
    for (auto& peer : peers)
      while (!peer->closed())
        if (std::optional<Bytes> packet = peer->receive(0)) {
          answer(*peer, *packet);
        } else {
          break;
        }
    // Accepting comes last, so a new connection is first read in the next round.
    if (waits[0].revents != 0)
      peers.push_back(
          std::make_unique<PacketSocket>(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)));
  }
}

// Keep-alive pings are echoed; anything else is recorded and accepted.
void ManagementListener::answer(PacketSocket& peer, const Bytes& packet) {
  const uint8_t command = sim::commandOf(packet);
  if (command == sim::command::kDevicePing) {
    peer.send(sim::deviceEcho(kManagementUid, 1));
    return;
  }
  const Bytes source = cluster_fixture::sourceOf(packet);
  if (source.empty()) return;
  {
    // Recorded before the reply is sent, so a packet can already be counted once its sender has
    // the answer. The lock is released before sending, which keeps a slow peer from holding up a
    // test that is counting.
    std::lock_guard<std::mutex> hold(mutex_);
    received_.push_back(packet);
  }
  peer.send(sim::addressedPacket(database::kResult, source, kManagementUid,
                                 {cluster_fixture::resultPurposeFor(command), 1}));
}

// --- ClusterUnit -----------------------------------------------------------

ClusterUnit::ClusterUnit(const NetNamespace& hub, const UnitPlan& plan, const std::string& hubPort)
    : plan_(plan),
      hubPort_(hubPort),
      app_({{"server_ports", "16"},
            {"station_ports", "16"},
            {"time_scale", kTimeScale},
            {"eth0_addr", plan.address},
            {"eth0_netmask", "255.255.255.0"},
            {"eth0_broadcast", "10.232.0.255"}}) {
  // Identity and network are prepared before bringUp starts the process. A failed join is only
  // remembered here, and bringUp reports it.
  app_.writeEeprom(eeprom::kUid, plan.uid);
  app_.writeEeprom(eeprom::kConfigId, kConfigId);
  onBridge_ = joinToBridge(hub, "br0", hubPort, net_, {"eth0", plan.address});
  app_.enterNetworkNamespace(net_.path());
}

bool ClusterUnit::connect(const NetNamespace& hub) {
  int fd = -1;
  // The address is reached through the hub's bridge, so the socket is made inside that namespace.
  // A socket stays in the namespace it was made in, so client_ works from outside afterwards.
  if (!hub.enter([&] { fd = connectToTcp(plan_.address, kTcpPort); })) return false;
  // Replaces an earlier connection, which restart() needs after the old process has gone.
  client_ = std::make_unique<PacketSocket>(fd);
  return client_->ok();
}

// Drops whatever arrives before the wanted command. Answers are matched by command alone, so
// requests to one unit have to be made one after another.
std::optional<Bytes> ClusterUnit::ask(const Bytes& packet, uint8_t command) {
  if (!client_ || !client_->send(packet)) return std::nullopt;
  using cluster_fixture::Clock;
  const auto end = Clock::now() + std::chrono::milliseconds(kAnswerMs);
  while (Clock::now() < end) {
    std::optional<Bytes> got = client_->receive(kAnswerMs);
    if (got && sim::commandOf(*got) == command) return got;
    // A closed connection ends the wait at once, while mere silence goes back to the deadline
    // check.
    if (!got && client_->closed()) return std::nullopt;
  }
  return std::nullopt;
}

std::pair<int, int> ClusterUnit::result(const Bytes& packet) {
  std::optional<Bytes> got = ask(packet, database::kResult);
  // A result is the 20-byte header, the purpose and the outcome, 22 bytes in all. The pair -1, -1
  // cannot be mistaken for a real one, whose values are bytes.
  if (!got || got->size() != 22) return {-1, -1};
  return {(*got)[20], (*got)[21]};
}

std::pair<int, int> ClusterUnit::request(uint8_t purpose) {
  return result(sim::addressedPacket(database::kRequest, plan_.uid, kManagementUid, {purpose}));
}

std::optional<Bytes> ClusterUnit::userList() {
  return ask(
      sim::addressedPacket(database::kRequest, plan_.uid, kManagementUid, {database::kGetUserList}),
      database::kUserListNet);
}

std::optional<std::set<Bytes>> ClusterUnit::userNames() {
  using cluster_fixture::kListHeaderSize;
  using cluster_fixture::kNameSize;
  using cluster_fixture::kUserRecordSize;
  std::optional<Bytes> list = userList();
  // No answer stays distinct from an empty set, which means a unit without users.
  if (!list) return std::nullopt;
  std::set<Bytes> names;
  // Only whole records are read: 142 bytes hold two, at 20 and 81, and with 150 bytes the last 8
  // are ignored.
  for (size_t at = kListHeaderSize; at + kUserRecordSize <= list->size(); at += kUserRecordSize)
    names.insert(Bytes(list->begin() + static_cast<long>(at),
                       list->begin() + static_cast<long>(at + kNameSize)));
  return names;
}

bool ClusterUnit::listsUser(const std::string& name) {
  std::optional<std::set<Bytes>> names = userNames();
  // A unit that does not answer gives false too, so false alone does not prove that the user is
  // missing.
  return names && names->count(sim::nameField(name)) == 1;
}

std::optional<bool> ClusterUnit::storedSyncStatus(const Bytes& uid) const {
  using namespace cluster_fixture;
  const Bytes table = app_.readFlash(kNodeTable, kNodeTableSize);
  for (size_t at = 0; at + kNodeSlot <= table.size(); at += kNodeSlot) {
    const auto slot = table.begin() + static_cast<long>(at);
    // Slots are searched by Uid, whatever their node id. A Uid found in no slot gives nullopt,
    // which is not the same as a stored status of 0.
    if (Bytes(slot + kNodeUidAt, slot + kNodeUidAt + static_cast<long>(sim::kUidSize)) == uid)
      return slot[kNodeSyncStatusAt] != 0;
  }
  return std::nullopt;
}

// Counts lines, not occurrences: a line that holds the text twice counts once.
size_t ClusterUnit::outputCount(const std::string& text) const {
  std::istringstream lines(app_.output());
  size_t count = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

// --- Cluster ---------------------------------------------------------------

std::string Cluster::unavailable() { return NetNamespace::unavailable(); }

Cluster::~Cluster() {
  // Joins the listener thread before the units are stopped; hub_ still exists during both steps.
  management_.reset();
  for (auto& unit : units_) unit->app().stop();
}

// Returns an empty string on success and otherwise the reason, with the unit's output where that
// helps. The bridge has to exist before the units join it and before the listener can take its
// address.
std::string Cluster::bringUp(const std::vector<uint8_t>& debugSwitches) {
  hub_ = std::make_unique<NetNamespace>();
  if (!makeBridge(*hub_, {"br0", kManagementAddress}))
    return "a bridge cannot be made in a namespace here";
  for (size_t i = 0; i < kUnits.size(); ++i) {
    units_.push_back(std::make_unique<ClusterUnit>(*hub_, kUnits[i], "port" + std::to_string(i)));
    ClusterUnit& unit = *units_.back();
    if (!unit.onBridge()) return "unit " + std::to_string(i) + " could not join the bridge";
    // Written before the start. The marker takes byte 0 and switch n is byte n, so {3, 5} sets
    // bytes 3 and 5; at() throws for a number beyond the block.
    if (!debugSwitches.empty()) {
      Bytes block(eeprom::kDebugBlockSize, 0);
      block[0] = eeprom::kDebugMarker;
      for (uint8_t n : debugSwitches) block.at(n) = 1;
      unit.app().writeEeprom(eeprom::kDebugBlock, block);
    }
    if (!unit.app().start()) return "unit " + std::to_string(i) + " did not start";
  }
  int listener = -1;
  if (!hub_->enter([&] { listener = listenOnTcp(kManagementAddress, kTcpPort); }) || listener < 0)
    return "the management simulator cannot listen";
  management_ = std::make_unique<ManagementListener>(listener);
  // Waiting in a second loop lets the units come up side by side, not one after another.
  for (size_t i = 0; i < units_.size(); ++i) {
    ClusterUnit& unit = *units_[i];
    if (!unit.app().waitUntilUp(cluster_fixture::kUpMs))
      return "unit " + std::to_string(i) + " did not come up\n" + unit.app().output();
    if (!unit.connect(*hub_))
      return "no connection to unit " + std::to_string(i) + "\n" + unit.app().output();
  }
  return "";
}

bool Cluster::commission() {
  using Result = std::pair<int, int>;
  for (auto& unit : units_) {
    // Each step is sent only after the previous one was confirmed, and the first failure also
    // leaves the remaining units uncommissioned.
    if (unit->request(database::kStartCommission) != Result(database::kStartCommission, 1) ||
        unit->result(clusterListPacket(unit->uid())) != Result(database::kClusterListStored, 1) ||
        unit->request(database::kExitCommission) != Result(database::kExitCommission, 1))
      return false;
  }
  return true;
}

bool Cluster::kill(size_t index) {
  MatrixAppProcess& app = unit(index).app();
  // SIGKILL cannot be caught, so the application has no chance to save or close anything itself.
  // The wait lets a caller go on to restart() once the process is gone.
  return app.signal(SIGKILL) && app.waitForExit(cluster_fixture::kKillReapMs).has_value();
}

bool Cluster::pause(size_t index) {
  MatrixAppProcess& app = unit(index).app();
  // The stop can take effect after the signal call returns, so the state is polled. Unlike after
  // kill(), the kernel keeps the unit's connections open.
  return app.signal(SIGSTOP) &&
         MatrixAppProcess::waitFor([&] { return cluster_fixture::isStopped(app.pid()); },
                                   cluster_fixture::kKillReapMs);
}

bool Cluster::resume(size_t index) { return unit(index).app().signal(SIGCONT); }

bool Cluster::restart(size_t index) {
  ClusterUnit& restarted = unit(index);
  if (!restarted.app().start()) return false;
  // The LED state of the earlier run is still on file: the first answer
  // tells that this run is up.
  bool connected = false;
  return MatrixAppProcess::waitFor(
      [&] {
        // Remembers a successful connect, so later polls repeat only the request for the user
        // list.
        connected = connected || restarted.connect(*hub_);
        return connected && restarted.userList().has_value();
      },
      cluster_fixture::kRestartAnswerMs);
}

bool Cluster::setLink(size_t index, bool up) {
  // Acts on the hub's end of the link: the unit is cut off while its process keeps running.
  return hub_->run({"ip", "link", "set", unit(index).hubPort(), up ? "up" : "down"});
}

bool Cluster::pushUsersFromMaster(size_t index) {
  using Result = std::pair<int, int>;
  std::optional<Bytes> list = master().userList();
  ClusterUnit& to = unit(index);
  // The master's list is fetched and checked before the other unit's users are cleared, so a
  // master that gives no usable answer costs that unit nothing.
  if (!list || list->size() < cluster_fixture::kListHeaderSize ||
      to.request(database::kClearUsers) != Result(database::kUsersCleared, 1))
    return false;
  // The list arrived addressed from the master to the management. Only the two Uids are
  // overwritten, bytes 4 to 11 and 12 to 19, so length and records stay valid.
  std::copy(to.uid().begin(), to.uid().end(), list->begin() + cluster_fixture::kDestinationAt);
  std::copy(kManagementUid.begin(), kManagementUid.end(),
            list->begin() + cluster_fixture::kSourceAt);
  return to.result(*list) == Result(database::kGotUserList, 1);
}

bool Cluster::usersAgree(std::set<Bytes>* names) {
  std::optional<std::set<Bytes>> first = master().userNames();
  // With the master's answer present, a unit that does not answer yields nullopt and compares as
  // different.
  if (!first) return false;
  for (size_t i = 1; i < units_.size(); ++i)
    if (units_[i]->userNames() != first) return false;
  // Written only when all agree, so after a false the caller's set is unchanged; null means the
  // names are not wanted.
  if (names) *names = *first;
  return true;
}

}  // namespace cluster
}  // namespace e2e
