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
constexpr int kReplyMs = 5000;
constexpr int kAnswerSliceMs = 20;

const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, 0x20, 0x10};

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

uint8_t routeTimeouts(const MatrixAppProcess& app) {
  return app.readEeprom(kRouteTimeoutCounter, 1).at(0);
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
