// matrixapp deciding route requests of simulated stations on a unit of 16
// station and 16 server ports: a pod without switching capabilities is
// answered for by the switch, an unanswered request ends after its window
// and is counted in the EEPROM, two requests wait behind the one in
// progress and a further one is refused busy at once, and a pod nobody
// knows is refused. The simulators build and read every packet byte by
// byte, on their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>

#include "sim/SimPackets.h"
#include "sim/SimRoutePackets.h"
#include "sim/SimServerPod.h"
#include "sim/SimUserStation.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace routes_test {
namespace {

constexpr uint8_t kPodFamily = 0x10;
constexpr int kStationPort = 3;
constexpr int kPodPort = 133;  // dev/dlin4
constexpr size_t kRouteTimeoutCounter = 2024;
constexpr int kDiscoveryMs = 20000;
constexpr int kReplyMs = 5000;
constexpr int kAnswerSliceMs = 20;

const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, 0x20, 0x10};

using sim::joined;

uint8_t routeTimeouts(const MatrixAppProcess& app) {
  return app.readEeprom(kRouteTimeoutCounter, 1).at(0);
}

bool isRefusal(const Bytes& packet, uint8_t reason) {
  return packet.size() > sim::route::kRefuseReasonOffset &&
         packet[sim::route::kRefuseReasonOffset] == reason;
}

// The station's route request, and the switch's answer to it: a RouteInfo
// or a refusal.
std::optional<Bytes> ask(sim::SimUserStation& station, const Bytes& pod, uint8_t keymse,
                         uint8_t video) {
  if (station.deliver(sim::routeRequest(pod, station.uid(), keymse, video)) != BdtpAckCode::AckOk)
    return std::nullopt;
  // A poll brings one packet: the answer is whichever of the two comes.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyMs);
       std::chrono::steady_clock::now() < deadline;) {
    for (uint8_t command : {sim::route::kInfo, sim::route::kRefuse}) {
      if (std::optional<Bytes> got = station.waitFor(command, {}, kAnswerSliceMs)) return got;
    }
  }
  return std::nullopt;
}

// Asks until the pod has been discovered (a refusal of an unknown pod
// means it has not been yet); the first RouteInfo.
std::optional<Bytes> askOnceDiscovered(sim::SimUserStation& station, const Bytes& pod,
                                       uint8_t keymse, uint8_t video) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDiscoveryMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<Bytes> answer = ask(station, pod, keymse, video);
    if (!answer || sim::commandOf(*answer) == sim::route::kInfo) return answer;
    if (!isRefusal(*answer, sim::route::kPathNotAvailable)) return answer;
    ::usleep(50000);
  }
  return std::nullopt;
}

// What the switch answers for the pod: destination the station, source the
// pod, the path [the pod's own port 1, 0x85, station port 3, the station's
// own port 1] and the modes asked for.
Bytes answeredForPod(const sim::SimUserStation& station, const sim::SimServerPod& pod,
                     uint8_t keymse, uint8_t video) {
  return sim::addressedPacket(sim::route::kInfo, station.uid(), pod.uid(),
                              {0x01, 0x85, 0x03, 0x01, 0, 0, 0, 0, keymse, video});
}

std::vector<Bytes> routePacketsOf(const sim::SimServerPod& pod) {
  std::vector<Bytes> routes;
  for (const Bytes& packet : pod.receivedPackets()) {
    if (sim::isRoutePacket(packet)) routes.push_back(packet);
  }
  return routes;
}

// A unit of 16 + 16 ports up, with a station on port 3 that the switch
// knows (it pinged the switch and echoed its ping) and, when asked for, a
// pod without switching capabilities on 133.
class MatrixAppRoutes : public ::testing::Test {
 protected:
  // Unit time runs at `timeScale`. False when something did not come up.
  bool bringUp(const char* timeScale, bool withPod) {
    app_ = std::make_unique<MatrixAppProcess>(std::initializer_list<MatrixAppProcess::Setting>{
        {"server_ports", "16"}, {"station_ports", "16"}, {"time_scale", timeScale}});
    app_->writeEeprom(eeprom::kUid, kUnitUid);
    if (!app_->start() || !app_->waitUntilUp()) return false;
    if (withPod) {
      pod_ = std::make_unique<sim::SimServerPod>(app_->folder(), kPodPort);
      if (!pod_->plugIn()) return false;
      pod_->start();
    }
    station_ = std::make_unique<sim::SimUserStation>(app_->folder(), kStationPort);
    return station_->plugIn() && station_->deliver(sim::devicePing()) == BdtpAckCode::AckOk &&
           station_->waitFor(sim::command::kDeviceEcho) &&
           station_->waitFor(sim::command::kDevicePing);
  }

  std::unique_ptr<MatrixAppProcess> app_;
  std::unique_ptr<sim::SimServerPod> pod_;
  std::unique_ptr<sim::SimUserStation> station_;
};

TEST_F(MatrixAppRoutes, APodWithoutSwitchingCapabilitiesIsAnsweredForAndAnUnconfirmedRouteExpires) {
  ASSERT_TRUE(bringUp(MatrixAppProcess::kTimeScale, true)) << app_->output();
  MatrixAppProcess& app = *app_;
  sim::SimServerPod& pod = *pod_;
  sim::SimUserStation& station = *station_;

  std::optional<Bytes> info =
      askOnceDiscovered(station, pod.uid(), sim::route::kShared, sim::route::kPrivate);
  ASSERT_TRUE(info) << app.output();
  EXPECT_EQ(*info, answeredForPod(station, pod, sim::route::kShared, sim::route::kPrivate));
  EXPECT_TRUE(routePacketsOf(pod).empty());

  // Never confirmed: the window passes and is counted once.
  EXPECT_TRUE(MatrixAppProcess::waitFor([&] { return routeTimeouts(app) == 1; }, kReplyMs));
  std::optional<Bytes> next = ask(station, pod.uid(), sim::route::kShared, sim::route::kShared);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, answeredForPod(station, pod, sim::route::kShared, sim::route::kShared));
  EXPECT_TRUE(routePacketsOf(pod).empty());
  EXPECT_TRUE(station.problems().empty());
}

TEST_F(MatrixAppRoutes, TwoRequestsWaitAndAFurtherOneIsRefusedBusyAtOnce) {
  // Unit time at a fifth: a request's window lasts two seconds.
  ASSERT_TRUE(bringUp("0.2", true)) << app_->output();
  MatrixAppProcess& app = *app_;
  sim::SimServerPod& pod = *pod_;
  sim::SimUserStation& station = *station_;
  ASSERT_TRUE(askOnceDiscovered(station, pod.uid(), sim::route::kShared, sim::route::kShared))
      << app.output();

  // One in progress: two more wait, the fourth is refused while they do.
  const Bytes request =
      sim::routeRequest(pod.uid(), station.uid(), sim::route::kShared, sim::route::kPrivate);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(station.deliver(request), BdtpAckCode::AckOk);
  const auto busy = [](const Bytes& packet) { return isRefusal(packet, sim::route::kZorBusy); };
  std::optional<Bytes> refused = station.waitFor(sim::route::kRefuse, busy, kReplyMs);
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused,
            sim::addressedPacket(
                sim::route::kRefuse, station.uid(), kUnitUid,
                joined({{sim::route::kPrivate, sim::route::kZorBusy}, station.uid(), pod.uid()})));

  // Each waiting one is answered once the station gave up the one before.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(station.deliver(sim::routeUnlock(pod.uid(), station.uid())), BdtpAckCode::AckOk);
    std::optional<Bytes> info = station.waitFor(sim::route::kInfo, {}, kReplyMs);
    ASSERT_TRUE(info) << i;
    EXPECT_EQ(*info, answeredForPod(station, pod, sim::route::kShared, sim::route::kPrivate));
  }
  EXPECT_FALSE(station.waitFor(sim::route::kRefuse, {}, 0)) << "only the one refusal";
  // The pod is told only that requests were given up.
  for (const Bytes& packet : routePacketsOf(pod))
    EXPECT_EQ(sim::commandOf(packet), sim::route::kUnlock);
}

TEST_F(MatrixAppRoutes, APodNobodyKnowsIsRefusedAsNotAvailable) {
  ASSERT_TRUE(bringUp(MatrixAppProcess::kTimeScale, false)) << app_->output();
  MatrixAppProcess& app = *app_;
  sim::SimUserStation& station = *station_;
  const Bytes unknown = sim::deviceUid(kPodFamily, 0x0999);
  std::optional<Bytes> answer = ask(station, unknown, sim::route::kShared, sim::route::kShared);
  ASSERT_TRUE(answer);
  EXPECT_EQ(
      *answer,
      sim::addressedPacket(
          sim::route::kRefuse, station.uid(), kUnitUid,
          joined({{sim::route::kShared, sim::route::kPathNotAvailable}, station.uid(), unknown})));
  EXPECT_EQ(routeTimeouts(app), 0xFF) << "a refusal is no time-out";
}

}  // namespace
}  // namespace routes_test
}  // namespace e2e
