// matrixapp completing and removing the routes of simulated stations on a
// unit of 16 station and 16 server ports, stations S on port 3 and S2 on
// port 4, pod P on port 133: a confirmed route switches the crosspoint and
// grants the pod's keyboard and mouse, a second station shares the pod and
// takes it over once the pod says nobody is active on it, removals from
// either side clear the crosspoint and the user counts, and a pod with
// switching capabilities takes part in its routes itself. The simulators
// build and read every packet byte by byte, on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "sim/SimPackets.h"
#include "sim/SimRoutePackets.h"
#include "sim/SimServerPod.h"
#include "sim/SimUserStation.h"
#include "tests/matrixapp/ManagementClient.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace route_completion_test {
namespace {

constexpr int kPodPort = 133;  // dev/dlin4
constexpr uint8_t kPodHop = 0x85;
constexpr int kDiscoveryMs = 20000;
constexpr int kReplyMs = 5000;
constexpr int kAnswerSliceMs = 20;
// Long enough for the switch to have acted on a packet it acknowledged.
constexpr int kQuietMs = 300;
// Debug switches: 1 critical errors, 6 routes.
constexpr uint8_t kCriticalErrors = 1;
constexpr uint8_t kRoutes = 6;
// Link record states in the link report.
constexpr uint8_t kUnused = 0;
constexpr uint8_t kUsed = 1;
constexpr size_t kReportHeaderSize = 20;
constexpr size_t kLinkRecordSize = 12;

const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, 0x20, 0x10};
const Bytes kManagementUid = {0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00};
const std::string kCrosspointFile = "var/state/crosspoint";
constexpr size_t kRouteTimeoutCounter = 2024;

// One input's line in the crosspoint file: "<station port> <server port or
// 0> <settings>" (settings 7 with keyboard and mouse, 1 video only).
std::string inputLine(const MatrixAppProcess& app, int kivPort) {
  const std::string state = "\n" + app.readFile(kCrosspointFile);
  const std::string start = "\n" + std::to_string(kivPort) + " ";
  const size_t at = state.find(start);
  if (at == std::string::npos) return "";
  return state.substr(at + 1, state.find('\n', at + 1) - at - 1);
}

uint8_t routeTimeouts(const MatrixAppProcess& app) {
  return app.readEeprom(kRouteTimeoutCounter, 1).at(0);
}

bool waitForInput(const MatrixAppProcess& app, int kivPort, const std::string& line) {
  return MatrixAppProcess::waitFor([&] { return inputLine(app, kivPort) == line; }, kReplyMs);
}

// The link record of `port` in the unit's link report (ZorReportNet) to
// a StatusRequest over TCP: port, state, device Uid, far-end port, users;
// empty when the report lists none.
Bytes linkRecordOf(ManagementClient& client, uint8_t port) {
  if (!client.send(
          sim::addressedPacket(sim::command::kStatusRequest, kUnitUid, kManagementUid, {0})))
    return {};
  const Bytes report = client.receive();
  for (size_t at = kReportHeaderSize; at + kLinkRecordSize <= report.size();
       at += kLinkRecordSize) {
    if (report[at] == port)
      return Bytes(report.begin() + at, report.begin() + at + kLinkRecordSize);
  }
  return {};
}

Bytes linkRecord(uint8_t port, uint8_t state, const Bytes& device, uint8_t users) {
  Bytes record = {port, state};
  record.insert(record.end(), device.begin(), device.end());
  record.push_back(1);  // both simulators number their end of the link 1
  record.push_back(users);
  return record;
}

sim::PacketTest withPurpose(uint8_t purpose) {
  return [purpose](const Bytes& packet) {
    return packet.size() > sim::route::kPodPurposeOffset &&
           packet[sim::route::kPodPurposeOffset] == purpose;
  };
}

std::vector<Bytes> routePacketsOf(const sim::SimServerPod& pod) {
  std::vector<Bytes> routes;
  for (const Bytes& packet : pod.receivedPackets()) {
    if (sim::isRoutePacket(packet)) routes.push_back(packet);
  }
  return routes;
}

// The switch's answer to a route request: a RouteInfo or a refusal.
std::optional<Bytes> answerTo(sim::SimUserStation& station, const Bytes& request) {
  if (station.deliver(request) != BdtpAckCode::AckOk) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyMs);
  while (std::chrono::steady_clock::now() < deadline) {
    for (uint8_t command : {sim::route::kInfo, sim::route::kRefuse}) {
      if (std::optional<Bytes> got = station.waitFor(command, {}, kAnswerSliceMs)) return got;
    }
  }
  return std::nullopt;
}

// Stations S (3) and S2 (4) known to the switch and pod P on 133, on a unit
// whose time runs at a fifth (a request's window lasts two seconds).
class MatrixAppRouteCompletion : public ::testing::Test {
 protected:
  bool bringUp(uint32_t podCapabilities = 0) {
    app_ = std::make_unique<MatrixAppProcess>(std::initializer_list<MatrixAppProcess::Setting>{
        {"server_ports", "16"}, {"station_ports", "16"}, {"time_scale", "0.2"}});
    app_->writeEeprom(eeprom::kUid, kUnitUid);
    app_->writeEeprom(eeprom::kDebugBlock, {eeprom::kDebugMarker});
    for (uint8_t debugSwitch : {kCriticalErrors, kRoutes})
      app_->writeEeprom(eeprom::kDebugBlock + debugSwitch, {1});
    if (!app_->start() || !app_->waitUntilUp()) return false;
    pod_ = std::make_unique<sim::SimServerPod>(app_->folder(), kPodPort);
    pod_->setCapabilities(podCapabilities);
    if (!pod_->plugIn()) return false;
    pod_->start();
    s_ = std::make_unique<sim::SimUserStation>(app_->folder(), 3);
    s2_ = std::make_unique<sim::SimUserStation>(app_->folder(), 4);
    for (sim::SimUserStation* station : {s_.get(), s2_.get()}) {
      if (!station->plugIn() || station->deliver(sim::devicePing()) != BdtpAckCode::AckOk ||
          !station->waitFor(sim::command::kDeviceEcho) ||
          !station->waitFor(sim::command::kDevicePing))
        return false;
    }
    return true;
  }

  // The station's request for the pod, asked until the pod has been
  // discovered (until then it is refused as not available); the RouteInfo.
  std::optional<Bytes> routeInfoFor(sim::SimUserStation& station, uint8_t keymse, uint8_t video) {
    const Bytes request = sim::routeRequest(pod_->uid(), station.uid(), keymse, video);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kDiscoveryMs);
    while (std::chrono::steady_clock::now() < deadline) {
      std::optional<Bytes> answer = answerTo(station, request);
      if (!answer || sim::commandOf(*answer) == sim::route::kInfo) return answer;
      if (answer->at(sim::route::kRefuseReasonOffset) != sim::route::kPathNotAvailable)
        return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  // The station asks for the pod and confirms the route it is given.
  bool connect(sim::SimUserStation& station, uint8_t keymse, uint8_t video) {
    std::optional<Bytes> info = routeInfoFor(station, keymse, video);
    return info && station.deliver(sim::confirmationOf(*info)) == BdtpAckCode::AckOk;
  }

  // S with the pod (settings 7), S2 sharing it (settings 1).
  bool connectBoth() {
    return connect(*s_, sim::route::kShared, sim::route::kShared) &&
           waitForInput(*app_, 3, "3 133 7") &&
           s_->waitFor(sim::route::kPod, withPurpose(sim::route::kGrantedPort1)) &&
           connect(*s2_, sim::route::kShared, sim::route::kShared) &&
           waitForInput(*app_, 4, "4 133 1");
  }

  Bytes matingCall(const sim::SimUserStation& station) const {
    return sim::routePod(pod_->uid(), station.uid(), sim::route::kMatingCall);
  }
  Bytes podReply(const sim::SimUserStation& station, uint8_t purpose) const {
    return sim::routePod(station.uid(), pod_->uid(), purpose);
  }
  // The switch tells a station its route to the pod is gone.
  Bytes removalTo(const sim::SimUserStation& station) const {
    return sim::routeRemove(station.uid(), kUnitUid, station.uid(), pod_->uid());
  }

  std::unique_ptr<MatrixAppProcess> app_;
  std::unique_ptr<sim::SimServerPod> pod_;
  std::unique_ptr<sim::SimUserStation> s_;
  std::unique_ptr<sim::SimUserStation> s2_;
};

TEST_F(MatrixAppRouteCompletion, AConfirmedRouteIsSwitchedWithThePodAndBothLinksAreUsed) {
  ASSERT_TRUE(bringUp()) << app_->output();
  MatrixAppProcess& app = *app_;
  sim::SimUserStation& s = *s_;
  ASSERT_TRUE(connect(s, sim::route::kShared, sim::route::kShared)) << app.output();

  EXPECT_TRUE(waitForInput(app, 3, "3 133 7")) << app.readFile(kCrosspointFile);
  std::optional<Bytes> granted = s.waitFor(sim::route::kPod);
  ASSERT_TRUE(granted);
  EXPECT_EQ(*granted, podReply(s, sim::route::kGrantedPort1));
  EXPECT_TRUE(routePacketsOf(*pod_).empty()) << "a pod without switching capabilities";

  ManagementClient client;
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(linkRecordOf(client, 3), linkRecord(3, kUsed, s.uid(), 1));
  EXPECT_EQ(linkRecordOf(client, kPodHop), linkRecord(kPodHop, kUsed, pod_->uid(), 1));
  EXPECT_TRUE(s.problems().empty());
}

TEST_F(MatrixAppRouteCompletion, ASharingStationTakesThePodOnlyWhenNobodyIsActiveOnIt) {
  ASSERT_TRUE(bringUp()) << app_->output();
  MatrixAppProcess& app = *app_;
  sim::SimServerPod& pod = *pod_;
  sim::SimUserStation& s = *s_;
  sim::SimUserStation& s2 = *s2_;
  ASSERT_TRUE(connectBoth()) << app.output() << app.readFile(kCrosspointFile);
  EXPECT_FALSE(s2.waitFor(sim::route::kPod, {}, kQuietMs)) << "sharing grants nothing";
  ManagementClient client;
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(linkRecordOf(client, kPodHop), linkRecord(kPodHop, kUsed, pod.uid(), 2));

  // A user is active on the pod: nothing changes, nobody is told.
  ASSERT_EQ(s2.deliver(matingCall(s2)), BdtpAckCode::AckOk);
  std::optional<Bytes> asked = pod.waitFor(sim::route::kCipStatus);
  ASSERT_TRUE(asked) << app.output();
  EXPECT_EQ(*asked, sim::cipStatusGet());
  pod.queuePacket(sim::cipReply(1));
  EXPECT_TRUE(app.waitForOutput("RouteHandler::storeCipReply - pod used by "));
  EXPECT_FALSE(s2.waitFor(sim::route::kPod, {}, kQuietMs));
  EXPECT_FALSE(s.waitFor(sim::route::kPod, {}, kQuietMs));
  EXPECT_EQ(inputLine(app, 3), "3 133 7");
  EXPECT_EQ(inputLine(app, 4), "4 133 1");

  // Asked again, nobody is active: the settings swap, both stations hear.
  ASSERT_EQ(s2.deliver(matingCall(s2)), BdtpAckCode::AckOk);
  ASSERT_TRUE(pod.waitFor(sim::route::kCipStatus));
  pod.queuePacket(sim::cipReply(0));
  EXPECT_TRUE(waitForInput(app, 4, "4 133 7")) << app.readFile(kCrosspointFile);
  EXPECT_EQ(inputLine(app, 3), "3 133 1");
  std::optional<Bytes> granted = s2.waitFor(sim::route::kPod);
  ASSERT_TRUE(granted);
  EXPECT_EQ(*granted, podReply(s2, sim::route::kGrantedPort1));
  std::optional<Bytes> taken = s.waitFor(sim::route::kPod);
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, podReply(s, sim::route::kNoActiveUser));
  for (const Bytes& packet : routePacketsOf(pod))
    EXPECT_EQ(sim::commandOf(packet), sim::route::kCipStatus) << "the pod is only asked";
}

TEST_F(MatrixAppRouteCompletion, APodRemovingItsRouteDisconnectsEveryStationOnce) {
  ASSERT_TRUE(bringUp()) << app_->output();
  MatrixAppProcess& app = *app_;
  sim::SimServerPod& pod = *pod_;
  ASSERT_TRUE(connectBoth()) << app.output() << app.readFile(kCrosspointFile);

  const Bytes removal = sim::routeRemove(kUnitUid, pod.uid(), s_->uid(), pod.uid());
  pod.queuePacket(removal);
  EXPECT_TRUE(waitForInput(app, 3, "3 0 0")) << app.readFile(kCrosspointFile);
  EXPECT_TRUE(waitForInput(app, 4, "4 0 0")) << app.readFile(kCrosspointFile);
  for (sim::SimUserStation* station : {s_.get(), s2_.get()}) {
    std::optional<Bytes> told = station->waitFor(sim::route::kRemove);
    ASSERT_TRUE(told) << station->port();
    EXPECT_EQ(*told, removalTo(*station));
  }
  ManagementClient client;
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(linkRecordOf(client, 3), linkRecord(3, kUnused, s_->uid(), 0));
  EXPECT_EQ(linkRecordOf(client, 4), linkRecord(4, kUnused, s2_->uid(), 0));
  EXPECT_EQ(linkRecordOf(client, kPodHop), linkRecord(kPodHop, kUnused, pod.uid(), 0));

  // Nothing is switched to the pod any more: a repeat changes nothing.
  pod.queuePacket(removal);
  EXPECT_TRUE(app.waitForOutput("switched route CipSide port Ox85"));
  for (sim::SimUserStation* station : {s_.get(), s2_.get()})
    EXPECT_FALSE(station->waitFor(sim::route::kRemove, {}, kQuietMs)) << station->port();
  EXPECT_EQ(linkRecordOf(client, kPodHop), linkRecord(kPodHop, kUnused, pod.uid(), 0));
}

TEST_F(MatrixAppRouteCompletion, AStationRemovingItsRouteLeavesThePodAloneAndUnpolled) {
  ASSERT_TRUE(bringUp()) << app_->output();
  MatrixAppProcess& app = *app_;
  sim::SimServerPod& pod = *pod_;
  sim::SimUserStation& s = *s_;
  ASSERT_TRUE(connect(s, sim::route::kShared, sim::route::kShared)) << app.output();
  ASSERT_TRUE(waitForInput(app, 3, "3 133 7")) << app.readFile(kCrosspointFile);

  // While routed the pod is polled every unit second (a fifth of one here);
  // unused, ever more rarely.
  const auto pollsWithin = [&pod](int ms) {
    const size_t before = pod.pollsReceived();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return pod.pollsReceived() - before;
  };
  EXPECT_GE(pollsWithin(2000), 4u);

  ASSERT_EQ(s.deliver(sim::routeRemove(pod.uid(), s.uid(), s.uid(), pod.uid())),
            BdtpAckCode::AckOk);
  EXPECT_TRUE(waitForInput(app, 3, "3 0 0")) << app.readFile(kCrosspointFile);
  ManagementClient client;
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(linkRecordOf(client, 3), linkRecord(3, kUnused, s.uid(), 0));
  EXPECT_EQ(linkRecordOf(client, kPodHop), linkRecord(kPodHop, kUnused, pod.uid(), 0));
  EXPECT_TRUE(routePacketsOf(pod).empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  EXPECT_LE(pollsWithin(3000), 3u);
}

TEST_F(MatrixAppRouteCompletion, AConfirmationOfAnotherPortOrWithoutRequestChangesNothing) {
  ASSERT_TRUE(bringUp()) << app_->output();
  MatrixAppProcess& app = *app_;
  sim::SimUserStation& s2 = *s2_;
  ASSERT_TRUE(connect(*s_, sim::route::kShared, sim::route::kShared)) << app.output();
  ASSERT_TRUE(waitForInput(app, 3, "3 133 7")) << app.readFile(kCrosspointFile);

  // S2's request in progress, confirmed with a path through S's port.
  const uint8_t timeoutsBefore = routeTimeouts(app);
  std::optional<Bytes> info = routeInfoFor(s2, sim::route::kShared, sim::route::kShared);
  ASSERT_TRUE(info);
  const Bytes throughPort3 = sim::routeAdd(pod_->uid(), s2.uid(), {0x01, kPodHop, 0x03, 0x01},
                                           sim::route::kShared, sim::route::kShared);
  ASSERT_EQ(s2.deliver(throughPort3), BdtpAckCode::AckOk);
  EXPECT_TRUE(app.waitForOutput("names port 0x3, dropped from Port 0x4"));
  EXPECT_EQ(inputLine(app, 3), "3 133 7");
  EXPECT_EQ(inputLine(app, 4), "4 0 0");

  // Its own path once the request's window passed (the time-out counted):
  // no request, so the route is removed again.
  ASSERT_TRUE(
      MatrixAppProcess::waitFor([&] { return routeTimeouts(app) != timeoutsBefore; }, kReplyMs));
  ASSERT_EQ(s2.deliver(sim::confirmationOf(*info)), BdtpAckCode::AckOk);
  std::optional<Bytes> removed = s2.waitFor(sim::route::kRemove);
  ASSERT_TRUE(removed) << app.output();
  EXPECT_EQ(*removed, removalTo(s2));
  EXPECT_EQ(inputLine(app, 3), "3 133 7");
  EXPECT_EQ(inputLine(app, 4), "4 0 0");
  EXPECT_TRUE(routePacketsOf(*pod_).empty());
}

TEST_F(MatrixAppRouteCompletion, APodWithSwitchingCapabilitiesTakesPartInItsRoute) {
  ASSERT_TRUE(bringUp(sim::capability::kMdm)) << app_->output();
  MatrixAppProcess& app = *app_;
  sim::SimServerPod& pod = *pod_;
  sim::SimUserStation& s = *s_;
  const Bytes request =
      sim::routeRequest(pod.uid(), s.uid(), sim::route::kShared, sim::route::kShared);

  // The request goes to the pod, whose information comes back extended.
  std::optional<Bytes> forwarded;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDiscoveryMs);
  while (!forwarded && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(s.deliver(request), BdtpAckCode::AckOk);
    forwarded = pod.waitFor(sim::route::kRequest, {}, kQuietMs);
  }
  ASSERT_TRUE(forwarded) << app.output();
  EXPECT_EQ(*forwarded, request);
  pod.queuePacket(sim::routeInfoCip(s.uid(), pod.uid(), sim::route::kShared, sim::route::kShared));
  std::optional<Bytes> info = s.waitFor(sim::route::kInfo);
  ASSERT_TRUE(info) << app.output();
  EXPECT_EQ(*info, sim::routeInfo(s.uid(), pod.uid(), {0x01, kPodHop, 0x03, 0x01},
                                  sim::route::kShared, sim::route::kShared));

  // Confirmed: video only here, the rest of the path on to the pod.
  ASSERT_EQ(s.deliver(sim::confirmationOf(*info)), BdtpAckCode::AckOk);
  std::optional<Bytes> added = pod.waitFor(sim::route::kAdd);
  ASSERT_TRUE(added) << app.output();
  EXPECT_EQ(*added,
            sim::routeAdd(pod.uid(), s.uid(), {0x01}, sim::route::kShared, sim::route::kShared));
  EXPECT_EQ(inputLine(app, 3), "3 133 1");
  EXPECT_FALSE(s.waitFor(sim::route::kPod, {}, kQuietMs)) << "the pod grants, not the switch";

  // The pod itself decides on its keyboard and mouse; the switch relays.
  ASSERT_EQ(s.deliver(matingCall(s)), BdtpAckCode::AckOk);
  std::optional<Bytes> call = pod.waitFor(sim::route::kPod);
  ASSERT_TRUE(call);
  EXPECT_EQ(*call, matingCall(s));
  pod.queuePacket(podReply(s, sim::route::kGrantedPort1));
  std::optional<Bytes> granted = s.waitFor(sim::route::kPod);
  ASSERT_TRUE(granted);
  EXPECT_EQ(*granted, podReply(s, sim::route::kGrantedPort1));
  EXPECT_TRUE(waitForInput(app, 3, "3 133 7")) << app.readFile(kCrosspointFile);
  EXPECT_FALSE(pod.waitFor(sim::route::kCipStatus, {}, 0)) << "the pod is never queried";
}

}  // namespace
}  // namespace route_completion_test
}  // namespace e2e
