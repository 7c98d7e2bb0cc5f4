// One station file through the update module to a scripted station loader
// on a simulated unit (unit time ten times real time): the file's checks,
// the transfer, and the failures of the station, each with its result.
#include "matrixapp/update/DefaultUpdateModule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/testing/KivUpdateTestSupport.h"
#include "matrixapp/update/DefaultProgressMonitor.h"
#include "matrixapp/update/engine/BdtpTestSupport.h"
#include "matrixapp/update/engine/UpdateStateMachine.h"

namespace default_update_module_test {
namespace {

using kiv_update_test::Bytes;
using sim::LoaderScript;
using sim::LoaderStep;
using Codes = SoftwareUpdatePurpose;

const Bytes kSwitchUid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x07, 0x20, 0x01};
constexpr const char* kFile = "/home/adminupgrade_user/kivapp";
constexpr const char* kDevice = "/dev/dlout0";
// Real milliseconds a failing station keeps polling: longer than every
// limit of the engine in unit time.
constexpr int kPollingMs = 6000;
// Real milliseconds the module takes at most to open its socket.
constexpr int kOpenMs = 500;

class RecordingMonitor : public DefaultProgressMonitor {
 public:
  void setProgress(int32_t value) override { values.push_back(value); }
  std::vector<int32_t> values;
};

class UpdateModuleOnStation : public ::testing::Test {
 protected:
  UpdateModuleOnStation() : UpdateModuleOnStation("0.1") {}
  explicit UpdateModuleOnStation(const char* timeScale) : unit_{{"time_scale", timeScale}} {}

  void SetUp() override {
    ASSERT_TRUE(unit_.env().startLinks());
    station_ = std::make_unique<sim::SimStationLoader>(unit_.folder(), 1);
    ASSERT_TRUE(station_->plugIn());
  }
  void TearDown() override {
    station_->stop();
    station_->join();
  }

  // Updates the station with the module on a thread of its own while the
  // station runs `script`, from when the module's socket had time to open
  // (a poll before that is lost and holds the station up for longer than
  // the socket waits for the echo).
  int32_t updateWith(const LoaderScript& script) {
    std::future<int32_t> result = std::async(std::launch::async, [this] { return update(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(kOpenMs));
    station_->start(script);
    return result.get();
  }
  int32_t update(const char* device = kDevice, const uint8_t* source = kSwitchUid.data()) {
    return DefaultUpdateModule().update(device, kFile, source, &monitor_);
  }
  void expectNoProblems() {
    station_->join();
    for (const std::string& problem : station_->problems()) ADD_FAILURE() << problem;
  }

  platform::TestUnit unit_;
  std::unique_ptr<sim::SimStationLoader> station_;
  RecordingMonitor monitor_;
};

// In real time: the transfer has no time limit to test.
class UpdateModuleInRealTime : public UpdateModuleOnStation {
 protected:
  UpdateModuleInRealTime() : UpdateModuleOnStation("1") {}
};

TEST_F(UpdateModuleInRealTime, AGoodFileIsStoredByteForByteAndRun) {
  const Bytes file = kiv_update_test::stationFile(700);
  kiv_update_test::upload(unit_, "kivapp", file);
  LoaderScript script;
  kiv_update_test::takeFile(script, file);

  EXPECT_EQ(updateWith(script), Codes::SUCCESS);
  expectNoProblems();
  EXPECT_EQ(kiv_update_test::storedImage(*station_, file.size()), file);
  const std::vector<Bytes> transfers = station_->packetsWith(sim::transfer::kTransferSend);
  ASSERT_FALSE(transfers.empty());
  EXPECT_TRUE(sim::isRun(transfers.back()));
  EXPECT_EQ(kiv_update_test::xmodemCrc(Bytes(file.begin(), file.end() - 2)),
            file[file.size() - 2] + 256 * file.back());
  EXPECT_EQ(monitor_.values, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(UpdateModuleOnStation, FilesAndDevicesThatFailTheirChecksNeverReachTheStation) {
  struct Case {
    const char* what;
    Bytes file;
    const char* device;
    bool source;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"bad CRC", kiv_update_test::withBadCrc(kiv_update_test::stationFile(700)), kDevice, true,
       Codes::INVALID_UPDATE_FILE},
      {"bad logo", kiv_update_test::stationFile(700, 3, "CORVANEX"), kDevice, true,
       Codes::INVALID_UPDATE_FILE},
      {"too short for the signature", kiv_update_test::stationFile(520), kDevice, true,
       Codes::INVALID_UPDATE_FILE},
      {"device is a folder", kiv_update_test::stationFile(700), "/dev", true,
       Codes::INVALID_DEVICE},
      {"device missing", kiv_update_test::stationFile(700), "/dev/dlout99", true,
       Codes::INVALID_DEVICE},
      {"no source", kiv_update_test::stationFile(700), kDevice, false, Codes::INVALID_UID},
  };
  station_->start({LoaderStep::pollFor(500)});
  for (const Case& c : cases) {
    kiv_update_test::upload(unit_, "kivapp", c.file);
    EXPECT_EQ(update(c.device, c.source ? kSwitchUid.data() : nullptr), c.result) << c.what;
  }
  expectNoProblems();
  EXPECT_TRUE(station_->received().empty());
}

TEST_F(UpdateModuleOnStation, AStationThatDoesNotEchoFailsTheTransmission) {
  kiv_update_test::upload(unit_, "kivapp", kiv_update_test::stationFile(700));
  station_->setSilent(true);

  const uint64_t start = unit_.env().nowMs();
  EXPECT_EQ(updateWith({LoaderStep::pollFor(kPollingMs)}), Codes::TRANSMISSION_FAILED);
  EXPECT_LT(unit_.env().nowMs() - start, 30000u);
  EXPECT_TRUE(station_->running());
  EXPECT_TRUE(station_->packetsWith(sim::transfer::kControl).empty());
}

TEST_F(UpdateModuleOnStation, AStationThatStallsWhilePollingFailsTheTransmission) {
  kiv_update_test::upload(unit_, "kivapp", kiv_update_test::stationFile(700));

  const uint64_t start = unit_.env().nowMs();
  EXPECT_EQ(
      updateWith(
          {LoaderStep::await(sim::transfer::kControl), LoaderStep::deliver(sim::sectorRequest(0)),
           LoaderStep::await(sim::transfer::kTransferSend), LoaderStep::pollFor(kPollingMs)}),
      Codes::TRANSMISSION_FAILED);
  EXPECT_GE(unit_.env().nowMs() - start, UpdateStateMachine::kStallLimitMs);
  EXPECT_TRUE(station_->running());  // still polling
  EXPECT_EQ(monitor_.values, (std::vector<int32_t>{1}));
}

}  // namespace
}  // namespace default_update_module_test
