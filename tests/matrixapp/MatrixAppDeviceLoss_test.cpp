// matrixapp following devices that go away, on simulated units: a routed
// pod unplugged (its LED, the off events to stations, management and the
// SNMP agent, its route out of the crosspoint), a station unplugged, a
// switch below this one announcing the pods it reaches and going away, a
// station renaming a pod, and the made-up pods of the test-server mode.
// The simulators build and read every packet byte by byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "sim/SimEventPackets.h"
#include "sim/SimPackets.h"
#include "sim/SimRoutePackets.h"
#include "sim/SimServerPod.h"
#include "sim/SimUserStation.h"
#include "tests/matrixapp/BroadcastListener.h"
#include "tests/matrixapp/EventReaders.h"
#include "tests/matrixapp/ManagementClient.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace device_loss_test {
namespace {

// Every test starts a fresh matrixapp process through the fixture, plugs simulated pods and
// stations into its ports, changes something and compares what comes out with packets built in the
// test. Results are read from several sides: the stations' links, the management broadcast, the
// SNMP pipe, the TCP client, the crosspoint and LED state files and the process output. The order
// of steps matters. The unit must be up before a station starts, a pod must be announced before
// its loss means anything, and listeners are opened before the event they should catch.
constexpr uint8_t kSwitchFamily = 0x20;
// Upper limit for things that must happen. The waits return early on success, so a large value
// costs time only in a failing run.
constexpr int kWaitMs = 10000;
// Used where nothing may arrive. Such a check lasts the whole time even when it passes, which is
// why it is much shorter than kWaitMs.
constexpr int kQuietMs = 1500;
// These three are positions in the EEPROM debug block, as bringUp() sets the byte at each given
// number to 1.
constexpr uint8_t kCriticalErrors = 1;
constexpr uint8_t kServers511 = 14;
constexpr uint8_t kDiscovery = 18;
// A station reporting this version gets pod events one by one, while one with the default version
// gets them as a batch.
constexpr uint32_t kOldStationVersion = 0x01000200;

// The family byte is the seventh. The switch simulated on port 134 has the same family as this
// unit, while the pods behind it use 0x10.
const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, kSwitchFamily, 0x10};
const Bytes kManagement = {0, 0, 0, 0, 0, 0, 0x70, 0};
const Bytes kSnmpAgent = {0, 0, 0, 0, 0, 0, 0x75, 0};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The EventDevice the unit sends.
Bytes unitEvent(const Bytes& to, uint8_t type, const Bytes& device, const std::string& name,
                uint8_t localPort, uint8_t remotePort) {
  return sim::eventDevice(to, kUnitUid, type, device, name, localPort, remotePort);
}

sim::PacketTest deviceEventOf(uint8_t type, const Bytes& device) {
  return [type, device](const Bytes& packet) { return sim::isDeviceEvent(packet, type, device); };
}

// One input's line in the crosspoint file: "<station port> <server port or
// 0> <settings>"; "" when it has none.
std::string inputLine(const MatrixAppProcess& app, int kivPort) {
  // The newline put in front lets the first line match like the others, and the one in the search
  // text ties the port to a line start, so that 3 does not match in "13 0 0". With "1 0 0\n3 133
  // 7\n" and port 3, the match is at 6 and the 7 characters from 7 are returned: "3 133 7". If the
  // last line has no newline, substr() stops at the end of the text.
  const std::string state = "\n" + app.readFile("var/state/crosspoint");
  const std::string start = "\n" + std::to_string(kivPort) + " ";
  const size_t at = state.find(start);
  if (at == std::string::npos) return "";
  return state.substr(at + 1, state.find('\n', at + 1) - at - 1);
}

// The management software's System GET INFO for `device` over TCP: the
// SystemInfo the unit answers for it, empty when none came within
// timeoutMs.
Bytes systemInfoOf(ManagementClient& client, const Bytes& device, int timeoutMs) {
  // The request goes out once and one packet is read back. A failed send, a timeout and a packet
  // with another command all give the same empty result, so a caller that expects silence should
  // first have seen an answer on the same client.
  if (!client.send(sim::addressedPacket(sim::command::kSystem, device, kManagement,
                                        {sim::request::kGet, sim::request::kInfo})))
    return {};
  const Bytes answer = client.receive(timeoutMs);
  return sim::commandOf(answer) == sim::command::kSystemInfo ? answer : Bytes();
}

bool ledShows(const MatrixAppProcess& app, int index, int value) {
  // Newlines on both sides make this a whole-line match: index 20 with value 1 is not found in
  // "120 1" or "20 10". The line therefore has to end in a newline.
  return contains("\n" + app.readFile("var/state/leds"),
                  "\n" + std::to_string(index) + " " + std::to_string(value) + "\n");
}

// A unit of 16 + 16 ports, SNMP agent enabled, with the given switches.
class MatrixAppDeviceLoss : public ::testing::Test {
 protected:
  // Returns false as soon as a step fails. A pod given by podBeforeStart is plugged in after the
  // process has started but before the wait for the unit to be up, so it is there during start-up.
  // Zero means no such pod.
  bool bringUp(std::initializer_list<uint8_t> debugSwitches = {kCriticalErrors, kDiscovery},
               int podBeforeStart = 0) {
    app_ = std::make_unique<MatrixAppProcess>(std::initializer_list<MatrixAppProcess::Setting>{
        {"server_ports", "16"}, {"station_ports", "16"}, {"time_scale", "0.05"}});
    // The EEPROM contents have to be in place before start(), so that the process finds its UID,
    // the enabled SNMP agent and the debug switches when it comes up.
    app_->writeEeprom(eeprom::kUid, kUnitUid);
    app_->writeEeprom(eeprom::kSnmpState, {1});
    Bytes block(eeprom::kDebugBlockSize, 0);
    // Byte 0 holds the marker and byte n belongs to switch n, so the numbers passed in must be
    // from 1 to below the block size. Switches not listed stay 0.
    block[0] = eeprom::kDebugMarker;
    for (uint8_t n : debugSwitches) block[n] = 1;
    app_->writeEeprom(eeprom::kDebugBlock, block);
    if (!app_->start()) return false;
    if (podBeforeStart != 0 && !startPod(podBeforeStart)) return false;
    return app_->waitUntilUp(20000);
  }
  // Returns a pointer owned by pods_, or nullptr if plugging in fails. It stays valid until the
  // fixture ends, even after the pod is unplugged or more pods are added, because the vector moves
  // the unique_ptrs and not the pods. An empty uid keeps the simulator's own, and a given one is
  // set before the plug goes in.
  sim::SimServerPod* startPod(int port, const Bytes& uid = {}) {
    auto pod = std::make_unique<sim::SimServerPod>(app_->folder(), port);
    if (!uid.empty()) pod->setUid(uid);
    if (!pod->plugIn()) return nullptr;
    pod->start();
    pods_.push_back(std::move(pod));
    return pods_.back().get();
  }
  // A station that pinged the switch and told it its information and name,
  // and whose plug the port scanner has seen: a station can be discovered
  // over its link before the scanner's next pass, and an unplug before that
  // pass is no change to the scanner.
  sim::SimUserStation* startStation(int port, uint32_t version = sim::kApplicationVersion) {
    // The version must be set before the station is plugged in and asked for its information. The
    // conditions below run in order and stop at the first failure, in which case the station is
    // destroyed and nullptr returned.
    auto station = std::make_unique<sim::SimUserStation>(app_->folder(), port);
    station->persona().applicationVersion = version;
    if (!station->plugIn() || station->deliver(sim::devicePing()) != BdtpAckCode::AckOk ||
        !station->waitFor(sim::command::kDeviceEcho) ||
        !station->waitFor(sim::command::kConfigure, {}, kWaitMs) ||
        !app_->waitForOutput("DeviceDiscovery::kivNameReported - port 0x" + hex(port)) ||
        !app_->waitForOutput("PortScanner::updateDeviceState() - Port 0x" + hex(port) +
                             " kivSide found"))
      return nullptr;
    stations_.push_back(std::move(station));
    return stations_.back().get();
  }
  // Whether the pod on `port` was announced to `station`.
  bool announced(sim::SimUserStation& station, const sim::SimServerPod& pod) {
    return bool(station.waitFor(sim::command::kEventDevice,
                                deviceEventOf(sim::event::kCipOn, pod.uid()), kWaitMs));
  }
  // The station's route to `pod` (which has no switching capabilities),
  // asked for until the pod is known and confirmed.
  bool routeTo(sim::SimUserStation& station, const sim::SimServerPod& pod,
               uint8_t mode = sim::route::kShared) {
    // A request without a route info within a second is sent again, since the pod may not be known
    // yet. A request that is not acknowledged fails at once. After the first info the result is
    // final: the confirmation must be acknowledged and the crosspoint row must appear, for station
    // 3 and pod 133 as "3 133 7". The deadline is checked between requests, so that last wait can
    // run past it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (station.deliver(sim::routeRequest(pod.uid(), station.uid(), mode, mode)) !=
          BdtpAckCode::AckOk)
        return false;
      if (std::optional<Bytes> info = station.waitFor(sim::route::kInfo, {}, 1000)) {
        return station.deliver(sim::confirmationOf(*info)) == BdtpAckCode::AckOk &&
               MatrixAppProcess::waitFor(
                   [&] {
                     return inputLine(*app_, station.port()) ==
                            std::to_string(station.port()) + " " + std::to_string(pod.port()) +
                                " 7";
                   },
                   kWaitMs);
      }
    }
    return false;
  }
  static std::string hex(int value) {
    // Lower case without leading zeros, as in the unit's output: 134 gives "86". Sixteen
    // characters are ample for a 32-bit int.
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
  }

  // Declared first and so destroyed last: the simulators below work in this process's folder and
  // go away before it does.
  std::unique_ptr<MatrixAppProcess> app_;
  std::vector<std::unique_ptr<sim::SimServerPod>> pods_;
  std::vector<std::unique_ptr<sim::SimUserStation>> stations_;
};

TEST_F(MatrixAppDeviceLoss, AnUnpluggedRoutedPodIsAnnouncedOffEverywhereAndItsRouteGoes) {
  ASSERT_TRUE(bringUp()) << app_->output();
  SnmpPipeReader snmp(*app_);
  ASSERT_TRUE(snmp.open());
  BroadcastListener management;
  ASSERT_TRUE(management.bound());
  sim::SimUserStation* station = startStation(3);
  sim::SimUserStation* other = startStation(4);
  ASSERT_TRUE(station && other) << app_->output();
  sim::SimServerPod* pod = startPod(133);
  ASSERT_TRUE(pod && announced(*station, *pod) && announced(*other, *pod)) << app_->output();
  ASSERT_TRUE(routeTo(*station, *pod)) << app_->output();
  // The LED is seen lit first, so that the later wait for 0 proves a change.
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return ledShows(*app_, 20, 1); }, kWaitMs));
  ManagementClient client;
  ASSERT_TRUE(client.connected());
  // This answer gives the silence checked at the end its meaning: the same request on the same
  // connection worked while the pod was plugged in.
  EXPECT_FALSE(systemInfoOf(client, pod->uid(), kWaitMs).empty())
      << "answered for while it is there";

  pod->stop();
  pod->unplug();
  const Bytes podUid = pod->uid();
  // Both stations must be told, not just the one with the route. The whole packet is compared,
  // including the pod's name and the ports 133 and 1.
  for (sim::SimUserStation* told : {station, other}) {
    std::optional<Bytes> off = told->waitFor(sim::command::kEventDevice,
                                             deviceEventOf(sim::event::kCipOff, podUid), kWaitMs);
    ASSERT_TRUE(off) << app_->output();
    EXPECT_EQ(*off, unitEvent(told->uid(), sim::event::kCipOff, podUid, "pod-133", 133, 1));
  }
  EXPECT_EQ(broadcastOf(management, deviceEventOf(sim::event::kCipOff, podUid), kWaitMs),
            unitEvent(kManagement, sim::event::kCipOff, podUid, "pod-133", 133, 1));
  EXPECT_EQ(snmp.packetOf(deviceEventOf(sim::event::kCipOff, podUid), kWaitMs),
            unitEvent(kSnmpAgent, sim::event::kCipOff, podUid, "pod-133", 133, 1));
  std::optional<Bytes> removal = station->waitFor(sim::route::kRemove, {}, kWaitMs);
  ASSERT_TRUE(removal);
  // The removal carries the station's UID followed by the pod's, in that order.
  EXPECT_EQ(*removal, sim::addressedPacket(sim::route::kRemove, station->uid(), kUnitUid, [&] {
    Bytes uids = station->uid();
    uids.insert(uids.end(), podUid.begin(), podUid.end());
    return uids;
  }()));
  // The row remains for the station port, with server port and settings both cleared: "3 133 7"
  // becomes "3 0 0".
  EXPECT_TRUE(MatrixAppProcess::waitFor([&] { return inputLine(*app_, 3) == "3 0 0"; }, kWaitMs))
      << inputLine(*app_, 3);
  EXPECT_TRUE(MatrixAppProcess::waitFor([&] { return ledShows(*app_, 20, 0); }, kWaitMs));
  EXPECT_TRUE(systemInfoOf(client, podUid, kQuietMs).empty());
}

TEST_F(MatrixAppDeviceLoss, APodRoutedInBiosModeKeepsItsRouteOnlyOnItsOwnPort) {
  ASSERT_TRUE(bringUp()) << app_->output();
  sim::SimUserStation* station = startStation(3);
  ASSERT_TRUE(station) << app_->output();
  sim::SimServerPod* pod = startPod(133);
  ASSERT_TRUE(pod && announced(*station, *pod)) << app_->output();
  ASSERT_TRUE(routeTo(*station, *pod, sim::route::kBios)) << app_->output();
  const Bytes podUid = pod->uid();

  // Dark: announced off, the route kept.
  pod->stop();
  pod->unplug();
  ASSERT_TRUE(station->waitFor(sim::command::kEventDevice,
                               deviceEventOf(sim::event::kCipOff, podUid), kWaitMs))
      << app_->output();
  // Read once, after the off event has arrived. In the shared-mode test the same row goes to "3 0
  // 0" at this stage.
  EXPECT_EQ(inputLine(*app_, 3), "3 133 7");

  // Back on its own port: announced again, the route carries on and the
  // port is polled again.
  sim::SimServerPod* back = startPod(133);
  // A new simulator on the same port stands for the returning pod. The old object stays in pods_,
  // stopped and unplugged.
  ASSERT_TRUE(back && announced(*station, *back)) << app_->output();
  EXPECT_EQ(inputLine(*app_, 3), "3 133 7");
  // The count is taken after the announcement and must grow by at least six, so polls from
  // discovery alone do not satisfy the check. With 12 so far, 18 are needed.
  const size_t polls = back->pollsReceived();
  EXPECT_TRUE(
      MatrixAppProcess::waitFor([&] { return back->pollsReceived() > polls + 5; }, kWaitMs));

  // Dark again and back on another port: the kept row goes.
  back->stop();
  back->unplug();
  ASSERT_TRUE(station->waitFor(sim::command::kEventDevice,
                               deviceEventOf(sim::event::kCipOff, podUid), kWaitMs));
  // The first pod's UID is passed in so that the unit meets the same device on port 135. That is
  // what makes the row kept for port 133 out of date.
  sim::SimServerPod* moved = startPod(135, podUid);
  ASSERT_TRUE(moved);
  EXPECT_TRUE(MatrixAppProcess::waitFor([&] { return inputLine(*app_, 3) == "3 0 0"; }, kWaitMs))
      << inputLine(*app_, 3) << app_->output();
  EXPECT_TRUE(station->waitFor(sim::route::kRemove, {}, kWaitMs));
  EXPECT_TRUE(announced(*station, *moved));
}

TEST_F(MatrixAppDeviceLoss, AnUnpluggedStationIsAnnouncedOffToManagementAndTheAgent) {
  ASSERT_TRUE(bringUp()) << app_->output();
  SnmpPipeReader snmp(*app_);
  ASSERT_TRUE(snmp.open());
  BroadcastListener management;
  ASSERT_TRUE(management.bound());
  sim::SimUserStation* station = startStation(5);
  ASSERT_TRUE(station) << app_->output();
  const Bytes uid = station->uid();
  station->unplug();
  // Unlike a pod's off event, which names its port, a station's has 0 for both ports.
  EXPECT_EQ(broadcastOf(management, deviceEventOf(sim::event::kKivOff, uid), kWaitMs),
            unitEvent(kManagement, sim::event::kKivOff, uid, "station-5", 0, 0))
      << app_->output();
  EXPECT_EQ(snmp.packetOf(deviceEventOf(sim::event::kKivOff, uid), kWaitMs),
            unitEvent(kSnmpAgent, sim::event::kKivOff, uid, "station-5", 0, 0));
}

TEST_F(MatrixAppDeviceLoss, ASwitchBelowAnnouncesItsPodsAndTheirLossAsEachListenerTakesThem) {
  ASSERT_TRUE(bringUp()) << app_->output();
  SnmpPipeReader snmp(*app_);
  ASSERT_TRUE(snmp.open());
  BroadcastListener management;
  ASSERT_TRUE(management.bound());
  sim::SimUserStation* current = startStation(3);
  sim::SimUserStation* old = startStation(4, kOldStationVersion);
  ASSERT_TRUE(current && old) << app_->output();
  // The switch family in the UID is what makes a pod simulator pass for a switch. Its name is
  // still "pod-134", as the ZOR OFF event below shows.
  const Bytes switchUid = sim::deviceUid(kSwitchFamily, 0x0999);
  sim::SimServerPod* below = startPod(134, switchUid);
  ASSERT_TRUE(below);
  // Port 134 is 0x86. The events queued next count only from a link known to lead to a switch, so
  // this line must have appeared first.
  ASSERT_TRUE(app_->waitForOutput("DeviceDiscovery::zorReported() -> localPortNum 0x86"))
      << app_->output();

  const Bytes far1 = sim::deviceUid(0x10, 0x0501), far2 = sim::deviceUid(0x10, 0x0502);
  below->queuePacket(sim::eventDeviceMultiple(kUnitUid, switchUid, sim::event::kCipOn, true,
                                              {{far1, "far1"}, {far2, "far2"}}));
  std::optional<Bytes> batch = current->waitFor(sim::command::kEventDeviceMultiple, {}, kWaitMs);
  ASSERT_TRUE(batch) << app_->output();
  // The batch is passed on with the same pods in the same order, but addressed to the station and
  // sent in this unit's name.
  EXPECT_EQ(*batch, sim::eventDeviceMultiple(current->uid(), kUnitUid, sim::event::kCipOn, true,
                                             {{far1, "far1"}, {far2, "far2"}}));
  for (const auto& [uid, name] : {std::pair{far1, "far1"}, std::pair{far2, "far2"}}) {
    std::optional<Bytes> single =
        old->waitFor(sim::command::kEventDevice, deviceEventOf(sim::event::kCipOn, uid), kWaitMs);
    ASSERT_TRUE(single);
    // Pods taken from a batch are reported with both ports 0, to the older station and to the
    // agent alike.
    EXPECT_EQ(*single, unitEvent(old->uid(), sim::event::kCipOn, uid, name, 0, 0));
    EXPECT_EQ(snmp.packetOf(deviceEventOf(sim::event::kCipOn, uid), kWaitMs),
              unitEvent(kSnmpAgent, sim::event::kCipOn, uid, name, 0, 0));
  }
  // Management gets no broadcast for a pod that appears behind another switch, although the agent
  // does.
  EXPECT_TRUE(broadcastOf(management, deviceEventOf(sim::event::kCipOn, far1), kQuietMs).empty());

  // One of them gone: told singly, with the link's ports.
  below->queuePacket(
      sim::eventDevice(kUnitUid, switchUid, sim::event::kCipOff, far1, "far1", 3, 1));
  std::optional<Bytes> off = current->waitFor(sim::command::kEventDevice,
                                              deviceEventOf(sim::event::kCipOff, far1), kWaitMs);
  ASSERT_TRUE(off) << app_->output();
  // The switch below sent its own local port 3. The station sees 134, the port of this unit that
  // leads there, while the agent gets 0 and 0.
  EXPECT_EQ(*off, unitEvent(current->uid(), sim::event::kCipOff, far1, "far1", 134, 1));
  EXPECT_EQ(snmp.packetOf(deviceEventOf(sim::event::kCipOff, far1), kWaitMs),
            unitEvent(kSnmpAgent, sim::event::kCipOff, far1, "far1", 0, 0));

  // The switch unplugged: ZOR OFF to management, the pod still behind it
  // off in one batch.
  below->stop();
  below->unplug();
  EXPECT_EQ(broadcastOf(management, deviceEventOf(sim::event::kZorOff, switchUid), kWaitMs),
            unitEvent(kManagement, sim::event::kZorOff, switchUid, "pod-134", 134, 1))
      << app_->output();
  std::optional<Bytes> gone = current->waitFor(
      sim::command::kEventDeviceMultiple,
      [](const Bytes& packet) { return packet[sim::event::kTypeOffset] == sim::event::kCipOff; },
      kWaitMs);
  ASSERT_TRUE(gone) << app_->output();
  // far1 was already reported gone, so the batch holds far2 alone.
  EXPECT_EQ(*gone, sim::eventDeviceMultiple(current->uid(), kUnitUid, sim::event::kCipOff, true,
                                            {{far2, "far2"}}));
  EXPECT_TRUE(
      old->waitFor(sim::command::kEventDevice, deviceEventOf(sim::event::kCipOff, far2), kWaitMs));
}

TEST_F(MatrixAppDeviceLoss, PodEventsFromAStationAreIgnored) {
  ASSERT_TRUE(bringUp()) << app_->output();
  sim::SimUserStation* station = startStation(3);
  sim::SimUserStation* other = startStation(4);
  ASSERT_TRUE(station && other) << app_->output();
  sim::SimServerPod* pod = startPod(133);
  ASSERT_TRUE(pod && announced(*other, *pod));
  // The packet is acknowledged on the link even though its content is dropped, so the proof lies
  // in the output line and in the other station hearing nothing.
  ASSERT_EQ(station->deliver(sim::eventDevice(kUnitUid, station->uid(), sim::event::kCipOff,
                                              pod->uid(), "pod-133", 0, 0)),
            BdtpAckCode::AckOk);
  EXPECT_TRUE(app_->waitForOutput(
      "EventDeviceZor::process() - not from a switch link, ignored on port 0x3"));
  EXPECT_FALSE(other->waitFor(sim::command::kEventDevice,
                              deviceEventOf(sim::event::kCipOff, pod->uid()), kQuietMs));
}

TEST_F(MatrixAppDeviceLoss, APodRenamedByAStationIsRenamedForEveryOtherStation) {
  ASSERT_TRUE(bringUp()) << app_->output();
  sim::SimUserStation* renaming = startStation(3);
  sim::SimUserStation* other = startStation(4);
  ASSERT_TRUE(renaming && other) << app_->output();
  sim::SimServerPod* pod = startPod(133);
  ASSERT_TRUE(pod && announced(*other, *pod) && announced(*renaming, *pod)) << app_->output();
  ASSERT_EQ(
      renaming->deliver(sim::eventName(kUnitUid, renaming->uid(), sim::event::kNameUpdated,
                                       pod->uid(), "pod-133", "mail", renaming->uid(), "ann")),
      BdtpAckCode::AckOk);
  std::optional<Bytes> renamed = other->waitFor(sim::event::kName, {}, kWaitMs);
  ASSERT_TRUE(renamed) << app_->output();
  // The old name, the new name and the renaming station's UID are passed on, but that station's
  // name is left out: "ann" arrives as an empty string.
  EXPECT_EQ(*renamed, sim::eventName(other->uid(), kUnitUid, sim::event::kNameUpdated, pod->uid(),
                                     "pod-133", "mail", renaming->uid(), ""));
  // The station that made the change gets no copy back.
  EXPECT_FALSE(renaming->waitFor(sim::event::kName, {}, kQuietMs));
}

TEST_F(MatrixAppDeviceLoss, TestServerModeAnnouncesFiveHundredElevenPodsBehindPort129) {
  ASSERT_TRUE(bringUp({kServers511}, 129)) << app_->output();
  ASSERT_TRUE(app_->waitForOutput("ZorApp::init() -  creating imaginaryServers [511]"));
  // Numbering starts at 0, so 510 is the last of 511. Waiting for it before taking the output
  // ensures that the count below covers the whole list.
  ASSERT_TRUE(app_->waitForOutput("iServer Num [510] Uid [0x01:0x1A:0x0E:000510:0x10:0x10] Name ["))
      << app_->output();
  const std::string out = app_->output();
  size_t count = 0;
  for (size_t at = out.find("iServer Num ["); at != std::string::npos;
       at = out.find("iServer Num [", at + 1))
    ++count;
  EXPECT_EQ(count, 511u);
  // The pod's number appears in its UID as six decimal digits, so number 123 reads 000123. The
  // first and a middle one are checked here, the last one above.
  EXPECT_TRUE(contains(out, "iServer Num [0] Uid [0x01:0x1A:0x0E:000000:0x10:0x10] Name ["));
  EXPECT_TRUE(contains(out, "iServer Num [123] Uid [0x01:0x1A:0x0E:000123:0x10:0x10] Name ["));
}

}  // namespace
}  // namespace device_loss_test
}  // namespace e2e
