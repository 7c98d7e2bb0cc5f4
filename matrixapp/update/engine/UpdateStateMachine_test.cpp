// Sending one firmware file to a scripted station on a simulated unit: the
// upgrade command, the sectors the station asks for, the run message, and
// the failures: a lower sector asked for, one sector asked for over and
// over, a request past the end before every sector went out, a station
// that stops asking.
#include "matrixapp/update/engine/UpdateStateMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lib/io/ByteArrayInputStream.h"
#include "lib/testsupport/WaitUntil.h"
#include "matrixapp/testing/StationLinkFixture.h"
#include "sim/SimUpdatePackets.h"

namespace update_state_machine_test {
namespace {

using bdtp_test::Bytes;
using bdtp_test::thrownBy;
using bdtp_test::unitIdOf;
using sim::LoaderScript;
using sim::LoaderStep;

constexpr uint8_t kDevicePing = 0x70;
constexpr uint8_t kDeviceEcho = 0x71;
constexpr size_t kFileSize = 300;
// Unit milliseconds without a sector request that fail the transfer.
constexpr uint64_t kStallMs = 40001;
// Real milliseconds a stalled station keeps polling: twice the stall.
constexpr int kStalledPollingMs = 8000;

// The update file: 300 bytes that differ from sector to sector.
Bytes imageBytes() {
  Bytes image(kFileSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
  return image;
}

// Sector n of the image as the station must get it: 128 bytes from n x 128,
// padded with 0xFF.
Bytes sectorBytes(const Bytes& image, size_t n) {
  const size_t begin = std::min(n * sim::transfer::kSectorSize, image.size());
  const size_t end = std::min(begin + sim::transfer::kSectorSize, image.size());
  Bytes sector(image.begin() + static_cast<long>(begin), image.begin() + static_cast<long>(end));
  sector.resize(sim::transfer::kSectorSize, 0xFF);
  return sector;
}

// The update file's stream; records whether it was closed.
class ImageStream : public classlib::ByteArrayInputStream {
 public:
  explicit ImageStream(const Bytes& image)
      : ByteArrayInputStream(image.data(), static_cast<int>(image.size())) {}
  void close() override {
    closed = true;
    ByteArrayInputStream::close();
  }
  bool closed = false;
};

// Records every progress value reported.
class RecordingMonitor : public ProgressMonitor {
 public:
  void setProgressListener(ProgressListener*) override {}
  void setMinimum(int32_t) override {}
  void setMaximum(int32_t) override {}
  void setProgress(int32_t value) override { values.push_back(value); }
  void done() override {}
  void start() override {}
  int32_t getMinimum() const override { return 0; }
  int32_t getMaximum() const override { return 0; }
  std::vector<int32_t> values;
};

// The station asks for `sector` and waits for the switch's answer.
void requestSector(LoaderScript& script, uint16_t sector) {
  script.push_back(LoaderStep::deliver(sim::sectorRequest(sector)));
  script.push_back(LoaderStep::await(sim::transfer::kTransferSend));
}

// What a station does before its requests: waits for the upgrade command.
LoaderScript upgradeAwaited() { return {LoaderStep::await(sim::transfer::kControl)}; }

// After the run message a station starts its new image and pings.
void pingAfterRun(LoaderScript& script) {
  script.push_back(LoaderStep::deliver(sim::devicePing()));
  script.push_back(LoaderStep::await(kDeviceEcho));
}

class UpdateOnStation : public station_link::StationLinkTest {
 protected:
  // Runs the transfer of the image to the station; what it threw.
  std::string performUpdate() {
    UpdateStateMachine machine(&file_, *socket_, unitIdOf(station_link::kSwitchUnitId),
                               unitIdOf(station_->uid()));
    machine.setProgressMonitor(&monitor_);
    return thrownBy([&] { machine.performUpdate(); });
  }

  // The sectors the station got: their numbers and data, in order.
  std::vector<sim::SectorMessage> sectorsReceived() const {
    std::vector<sim::SectorMessage> sectors;
    for (const Bytes& packet : station_->packetsWith(sim::transfer::kTransferSend)) {
      if (std::optional<sim::SectorMessage> sector = sim::sectorOf(packet)) {
        sectors.push_back(*sector);
      }
    }
    return sectors;
  }

  void expectSectors(const std::vector<uint16_t>& numbers) const {
    const std::vector<sim::SectorMessage> sectors = sectorsReceived();
    ASSERT_EQ(sectors.size(), numbers.size());
    for (size_t i = 0; i < sectors.size(); ++i) {
      EXPECT_EQ(sectors[i].number, numbers[i]);
      EXPECT_EQ(sectors[i].data, sectorBytes(image_, numbers[i])) << "sector " << numbers[i];
    }
  }

  Bytes image_ = imageBytes();
  ImageStream file_{image_};
  RecordingMonitor monitor_;
};

TEST_F(UpdateOnStation, AFileOf300BytesGoesInSectorsOf128And128And44ThenRun) {
  connect();
  LoaderScript script = upgradeAwaited();
  for (uint16_t sector = 0; sector <= 3; ++sector) requestSector(script, sector);
  pingAfterRun(script);
  station_->start(script);

  EXPECT_EQ(performUpdate(), "nothing");
  finishStation();
  const std::vector<Bytes> received = station_->received();
  ASSERT_EQ(received.size(), 6u);
  EXPECT_TRUE(sim::isUpgradeFirmware(received[0], station_->uid(), station_link::kSwitchUnitId));
  expectSectors({0, 1, 2});
  const Bytes lastSector = sectorsReceived().back().data;
  EXPECT_EQ(Bytes(lastSector.begin(), lastSector.begin() + 44),
            Bytes(image_.begin() + 256, image_.end()));
  EXPECT_EQ(Bytes(lastSector.begin() + 44, lastSector.end()), Bytes(84, 0xFF));
  EXPECT_TRUE(sim::isRun(received[4]));
  // The station's ping during the update is answered as in normal
  // operation: the switch's unit id and the station's port.
  Bytes echo = station_link::kSwitchUnitId;
  echo.insert(echo.begin(), {0x70, 0x70, 0x0A, kDeviceEcho});
  echo.push_back(1);
  EXPECT_EQ(received[5], echo);
  EXPECT_EQ(monitor_.values, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(file_.closed);
  // The station's Ack Ok of the echo reaches the socket's thread soon after.
  EXPECT_TRUE(classlib::testsupport::waitUntil([&] { return !socket_->hasPendingTraffic(); }));
}

TEST_F(UpdateOnStation, ARepeatedRequestGetsTheSameSectorAndOddTransferMessagesAreIgnored) {
  connect(10);  // "/dev/dlout9"
  LoaderScript script = upgradeAwaited();
  requestSector(script, 0);
  // Transfer messages that ask for no sector: a payload too short for a
  // sector number, and a sector of the station's own.
  script.push_back(LoaderStep::deliver(sim::transferMessage({1, 0, 0, 3, 19, 0})));
  script.push_back(LoaderStep::deliver(sim::transferMessage({1, 0, 0, 3, 18, 0, 1})));
  requestSector(script, 1);
  requestSector(script, 2);
  requestSector(script, 2);
  script.push_back(LoaderStep::deliver(sim::devicePing()));
  script.push_back(LoaderStep::await(kDeviceEcho));
  requestSector(script, 3);
  pingAfterRun(script);
  station_->start(script);

  EXPECT_EQ(performUpdate(), "nothing");
  finishStation();
  expectSectors({0, 1, 2, 2});
  EXPECT_EQ(monitor_.values, (std::vector<int32_t>{1, 2, 3}));
  const std::vector<Bytes> echoes = station_->packetsWith(kDeviceEcho);
  ASSERT_EQ(echoes.size(), 2u);
  for (const Bytes& echo : echoes) EXPECT_EQ(echo.back(), 10);
}

TEST_F(UpdateOnStation, ALowerSectorThanTheLastSentFailsTheTransfer) {
  connect();
  LoaderScript script = upgradeAwaited();
  for (uint16_t sector : {0, 1, 2}) requestSector(script, sector);
  script.push_back(LoaderStep::deliver(sim::sectorRequest(1)));
  station_->start(script);

  EXPECT_EQ(performUpdate(), "IoException: UpdateStateMachine::performUpdate");
  stopStation();
  expectSectors({0, 1, 2});
}

TEST_F(UpdateOnStation, AStationThatStopsAskingFailsOnTimeWhileItKeepsPolling) {
  connect();
  LoaderScript script = upgradeAwaited();
  requestSector(script, 0);
  script.push_back(LoaderStep::pollFor(kStalledPollingMs));
  station_->start(script);

  const uint64_t start = unitNowMs();
  EXPECT_EQ(performUpdate(), "IoException: UpdateStateMachine::performUpdate");
  EXPECT_GE(unitNowMs() - start, kStallMs);
  EXPECT_TRUE(station_->running());  // still polling
  stopStation();
  expectSectors({0});
}

TEST_F(UpdateOnStation, AStationThatNeverAnswersTheUpgradeFails) {
  connect();
  station_->setSilent(true);
  station_->start({LoaderStep::pollFor(kStalledPollingMs)});

  EXPECT_EQ(performUpdate(), "IoException: UpdateStateMachine::performUpdate");
  EXPECT_TRUE(station_->running());
  stopStation();
  EXPECT_TRUE(monitor_.values.empty());
}

// A loader that asks for sectors other than the file's in order: what the
// switch sends and whether the transfer ends well. The 300-byte file has
// sectors 0 to 2; a request for 3 or later is past its end.
struct Requests {
  const char* name;
  std::vector<uint16_t> answered;  // each request the switch answers
  std::vector<uint16_t> sectors;   // what it sends for them
  int refusedRequest;              // the request that fails it, -1 none
};

void PrintTo(const Requests& requests, std::ostream* out) { *out << requests.name; }

std::vector<uint16_t> repeated(uint16_t sector, size_t times) {
  return std::vector<uint16_t>(times, sector);
}

std::vector<uint16_t> joinedSectors(std::vector<uint16_t> head, const std::vector<uint16_t>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

const Requests kRequests[] = {
    {"TwelveSendsOfOneSectorThenOn", joinedSectors(repeated(0, 12), {1, 2, 3}),
     joinedSectors(repeated(0, 12), {1, 2}), -1},
    {"OneSectorOverAndOver", repeated(0, 12), repeated(0, 12), 0},
    {"SkipsASectorThenAsksPastTheEnd", {0, 2}, {0, 2}, 3},
    {"PastTheEndBeforeTheLastSector", {0, 1}, {0, 1}, 65535},
};

class LyingLoader : public UpdateOnStation, public ::testing::WithParamInterface<Requests> {};

TEST_P(LyingLoader, SucceedsOnlyWhenEverySectorWentOut) {
  const Requests& requests = GetParam();
  connect();
  LoaderScript script = upgradeAwaited();
  for (uint16_t sector : requests.answered) requestSector(script, sector);
  if (requests.refusedRequest >= 0) {
    script.push_back(
        LoaderStep::deliver(sim::sectorRequest(static_cast<uint16_t>(requests.refusedRequest))));
  } else {
    pingAfterRun(script);
  }
  station_->start(script);

  EXPECT_EQ(performUpdate(), requests.refusedRequest < 0
                                 ? "nothing"
                                 : "IoException: UpdateStateMachine::performUpdate");
  if (requests.refusedRequest < 0) {
    finishStation();
  } else {
    stopStation();
  }
  std::vector<uint16_t> numbers;
  for (const sim::SectorMessage& sector : sectorsReceived()) numbers.push_back(sector.number);
  EXPECT_EQ(numbers, requests.sectors);
  const std::vector<Bytes> received = station_->received();
  const bool ran = std::any_of(received.begin(), received.end(),
                               [](const Bytes& packet) { return sim::isRun(packet); });
  EXPECT_EQ(ran, requests.refusedRequest < 0) << "the run message only for the whole file";
}

INSTANTIATE_TEST_SUITE_P(Requests, LyingLoader, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace update_state_machine_test
