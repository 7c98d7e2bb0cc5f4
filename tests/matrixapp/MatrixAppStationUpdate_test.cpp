// User stations updated as the management software drives it over TCP
// 9734: START FTP SERVER, the station files uploaded, STOP FTP SERVER, then
// START UPGRADE for one station or a list of them. For each station the
// link slave of its port stops; for each file the station is pinged, told
// to upgrade its firmware, served the sectors it asks for and told to run;
// then the slave starts again and pings the station. Simulated stations
// with their loaders (sim::SimFirmwareStation) keep what they load and
// check it; their knobs make the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/SimFirmwareStation.h"
#include "sim/SimStationImage.h"
#include "sim/SimUpdatePackets.h"
#include "tests/matrixapp/ManagementClient.h"
#include "tests/matrixapp/MatrixAppProcess.h"
#include "tests/matrixapp/UpdateTestUnit.h"

namespace e2e {
namespace station_update_test {
using namespace update_unit;
namespace {

using Clock = std::chrono::steady_clock;
using sim::SimFirmwareStation;
using Kind = SimFirmwareStation::Event::Kind;
using Files = std::map<std::string, Bytes>;

constexpr uint8_t kResponse = 2;
constexpr uint8_t kParallel = 1;
constexpr uint8_t kTransmissionFailed = 7;
constexpr int kAttempts = 5;
// Unit time runs twenty times faster: the station has 500 ms (real) to
// echo, a transfer fails after 2 s without a sector request.
constexpr const char* kTimeScale = "0.05";
constexpr int kDiscoveryMs = 10000;
// Five attempts that each stall until the transfer gives up, with room.
constexpr int kResultMs = 40000;
constexpr int kStatusRequests = 60;
constexpr const char* kBoot = "kivboot";
constexpr const char* kApplication = "kivapp";
constexpr const char* kImage = "KIV.IMG";

bool isStatusResponse(const Bytes& packet) {
  return packet.size() == 23 && packet[3] == kSoftwareUpdateStatus && packet[20] == kResponse;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// What a station did since `from`, one letter an event: P pinged by the
// switch, E echoed, U told to upgrade, R told to run, S pinged the switch,
// e echoed by the switch. Sectors are left out.
std::string outline(const std::vector<SimFirmwareStation::Event>& events, size_t from) {
  static const std::map<Kind, char> letterOf = {
      {Kind::SwitchPing, 'P'}, {Kind::EchoSent, 'E'},    {Kind::UpgradeCommand, 'U'},
      {Kind::ImageRun, 'R'},   {Kind::StationPing, 'S'}, {Kind::SwitchEcho, 'e'}};
  std::string letters;
  for (size_t i = from; i < events.size(); ++i) {
    const auto letter = letterOf.find(events[i].kind);
    if (letter != letterOf.end()) letters += letter->second;
  }
  return letters;
}

// The sectors a station asked for, each image's requests in one list.
std::vector<std::vector<int>> sectorsAsked(const std::vector<SimFirmwareStation::Event>& events) {
  std::vector<std::vector<int>> images;
  for (const SimFirmwareStation::Event& event : events) {
    if (event.kind == Kind::UpgradeCommand) images.emplace_back();
    if (event.kind == Kind::SectorAsked && !images.empty()) images.back().push_back(event.value);
  }
  return images;
}

std::vector<int> countingUpTo(int last) {
  std::vector<int> numbers;
  for (int n = 0; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

size_t sectorCount(const Bytes& file) { return (file.size() + 127) / 128; }

// A unit with the update and discovery diagnostics on.
class MatrixAppStationUpdate : public UpdateTestUnit {
 protected:
  MatrixAppStationUpdate()
      : UpdateTestUnit(
            {kTimeScale,
             {debug_switch::kCritical, debug_switch::kDiscovery, debug_switch::kUpgrades}}) {}

  void TearDown() override {
    for (auto& station : stations_) {
      station->stop();
      for (const std::string& problem : station->problems())
        ADD_FAILURE() << "station " << station->port() << ": " << problem;
    }
  }

  // A station with its loader on `port`, polling, once the unit has
  // discovered it.
  SimFirmwareStation& plugStation(int port) {
    stations_.push_back(std::make_unique<SimFirmwareStation>(app_->folder(), port));
    SimFirmwareStation& station = *stations_.back();
    EXPECT_TRUE(station.plugIn());
    station.start();
    EXPECT_TRUE(app_->waitForOutput(discovered(port), kDiscoveryMs)) << app_->output();
    return station;
  }
  static std::string discovered(int port) {
    return "DeviceDiscovery::kivNameReported - port " + hexPort(port) + " ";
  }

  bool askAndAwait(const Bytes& request, uint8_t command, const Bytes& fields) {
    return !askFor(request, answer(command, fields)).empty();
  }

  // The file-transfer phase with `files` uploaded.
  void upload(const Files& files) {
    ASSERT_TRUE(askAndAwait(control(kStartFtpServer), kControl, {kFtpStarted})) << app_->output();
    for (const auto& [name, bytes] : files) storeUpload(name, bytes);
    ASSERT_TRUE(askAndAwait(control(kStopFtpServer), kControl, {kFtpStopped}));
  }

  // The result the unit answers a single station's update with; -1 when
  // none came within kResultMs.
  int singleUpdateResult(const Bytes& station) {
    const Bytes result = askFor(
        startUpgrade(station),
        [&](const Bytes& p) {
          return p.size() == 29 && p[3] == kSoftwareUpgrade && slice(p, 21, 8) == station;
        },
        kResultMs);
    return result.empty() ? -1 : result[20];
  }

  // Asks for the progress until it is 100 %, at most kStatusRequests
  // times; the percentages answered.
  std::vector<int> progressUntilComplete() {
    std::vector<int> percentages;
    while (int(percentages.size()) < kStatusRequests &&
           (percentages.empty() || percentages.back() != 100)) {
      const Bytes response = askFor(statusRequest(), isStatusResponse);
      if (response.empty()) break;
      percentages.push_back(response[21]);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return percentages;
  }

  // Starts a parallel list of `stations`, asks for the progress until it
  // is 100 % and then for the results; true when they are ALL OK.
  bool parallelListEndsAllOk(const std::vector<Bytes>& stations) {
    if (!askAndAwait(multipleNet(kStartUpgrade, kParallel, stations), kSoftwareUpdateMultipleNet,
                     {kUpgradeStarted, 1}))
      return false;
    const bool complete = MatrixAppProcess::waitFor(
        [&] {
          const std::vector<int> percentages = progressUntilComplete();
          return !percentages.empty() && percentages.back() == 100;
        },
        kResultMs);
    return complete && askAndAwait(multipleNet(kGetResults, 0, {}), kSoftwareUpdateResultNet, {1});
  }

  std::vector<std::unique_ptr<SimFirmwareStation>> stations_;
};

// A station update that succeeds: the station's port and the files it
// gets, in the order they are sent.
struct SuccessCase {
  const char* name;
  int port;
  std::vector<std::pair<std::string, Bytes>> files;
};

void PrintTo(const SuccessCase& success, std::ostream* out) { *out << success.name; }

const SuccessCase kSuccesses[] = {
    {"BootAndApplication",
     1,  // dev/dlout0
     {{kBoot, sim::stationUpdateFile(700, 0x11)},
      {kApplication, sim::stationUpdateFile(1500, 0x22)}}},
    {"ImageAlone", 10, {{kImage, sim::stationUpdateFile(1100, 0x5A)}}},
};

class MatrixAppStationUpdateSuccess : public MatrixAppStationUpdate,
                                      public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(MatrixAppStationUpdateSuccess, FilesReachTheStationWhichIsPingedAgain) {
  const SuccessCase& success = GetParam();
  SimFirmwareStation& station = plugStation(success.port);
  upload(Files(success.files.begin(), success.files.end()));
  const size_t before = station.events().size();
  const size_t discoveries = occurrences(app_->output(), discovered(success.port));

  EXPECT_EQ(singleUpdateResult(station.uid()), kSuccess) << app_->output();
  const std::string out = app_->output();
  EXPECT_NE(out.find("CommsController::cancelThread - request to cancel thread for Port " +
                     hexPort(success.port)),
            std::string::npos)
      << "the link slave stops";
  EXPECT_NE(out.find("CommsController::startThread - Thread Started"), std::string::npos)
      << "and starts again";

  // Each file: ping, echo, upgrade, run, the station's ping and the
  // switch's echo; then the restarted slave pings.
  std::string expected;
  for (size_t i = 0; i < success.files.size(); ++i) expected += "PEURSe";
  expected += 'P';
  ASSERT_TRUE(MatrixAppProcess::waitFor(
      [&] { return outline(station.events(), before).size() >= expected.size(); }, kDiscoveryMs));
  const std::string steps = outline(station.events(), before);
  EXPECT_EQ(steps.substr(0, expected.size()), expected) << steps;
  EXPECT_TRUE(MatrixAppProcess::waitFor(
      [&] { return occurrences(app_->output(), discovered(success.port)) > discoveries; },
      kDiscoveryMs))
      << "discovered again";

  const std::vector<SimFirmwareStation::Image> images = station.images();
  const auto asked = sectorsAsked(station.events());
  ASSERT_EQ(images.size(), success.files.size());
  ASSERT_EQ(asked.size(), success.files.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const Bytes& file = success.files[i].second;
    EXPECT_EQ(images[i].file, file) << success.files[i].first;
    EXPECT_TRUE(images[i].crcValid);
    EXPECT_EQ(asked[i], countingUpTo(int(sectorCount(file))));
  }
  for (const Bytes& echo : station.packetsWith(sim::command::kDeviceEcho)) {
    EXPECT_EQ(echo, sim::deviceEcho(kUnitUid, uint8_t(success.port)))
        << "the unit's Uid and the station's port";
  }
  for (const Bytes& ping : station.packetsWith(sim::command::kDevicePing))
    EXPECT_EQ(ping, sim::devicePing());
  const std::vector<Bytes> upgrades = station.packetsWith(sim::transfer::kControl);
  EXPECT_EQ(upgrades.size(), success.files.size());
  for (const Bytes& upgrade : upgrades)
    EXPECT_TRUE(sim::isUpgradeFirmware(upgrade, station.uid(), kUnitUid)) << sim::hexText(upgrade);

  const std::vector<int> percentages = progressUntilComplete();
  ASSERT_FALSE(percentages.empty());
  EXPECT_EQ(percentages.back(), 100);
  EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
}

INSTANTIATE_TEST_SUITE_P(Successes, MatrixAppStationUpdateSuccess, ::testing::ValuesIn(kSuccesses),
                         [](const auto& info) { return std::string(info.param.name); });

// A station update that fails: the files uploaded, what the station does
// wrong, the result, and whether the files reach the transfer at all.
struct FailureCase {
  const char* name;
  std::function<Files()> files;
  std::function<void(SimFirmwareStation&)> fault;
  uint8_t result;
  bool transfers;
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

Files bootAndApplication(const Bytes& boot) {
  return {{kBoot, boot}, {kApplication, sim::stationUpdateFile(800, 0x33)}};
}

Bytes withCrcFlipped() {
  Bytes boot = sim::stationUpdateFile(700, 0x44);
  boot.back() ^= 0x01;
  return boot;
}

void noFault(SimFirmwareStation&) {}

const FailureCase kFailures[] = {
    {"BadCrc", [] { return bootAndApplication(withCrcFlipped()); }, noFault, kInvalidUpdateFile,
     false},
    {"BadLogo",
     [] {
       return bootAndApplication(sim::stationUpdateFile(
           700, 0x55, sim::firmwareSignature(sim::station_file::kMagic, "CORVANES")));
     },
     noFault, kInvalidUpdateFile, false},
    {"BadMagic",
     [] {
       return bootAndApplication(
           sim::stationUpdateFile(700, 0x66, sim::firmwareSignature(0x12345677)));
     },
     noFault, kInvalidUpdateFile, false},
    {"ImageBesideBootAndApplication",
     [] {
       Files files = bootAndApplication(sim::stationUpdateFile(700, 0x77));
       files[kImage] = sim::stationUpdateFile(900, 0x88);
       return files;
     },
     noFault, kInvalidUpdateFile, false},
    {"NoEcho", [] { return bootAndApplication(sim::stationUpdateFile(700, 0x99)); },
     [](SimFirmwareStation& s) { s.failEchoes(SimFirmwareStation::EchoFault::Silent, kAttempts); },
     kTransmissionFailed, false},
    {"ShortEcho", [] { return bootAndApplication(sim::stationUpdateFile(700, 0xAA)); },
     [](SimFirmwareStation& s) { s.failEchoes(SimFirmwareStation::EchoFault::Short, kAttempts); },
     kTransmissionFailed, false},
    {"StallWhilePolling", [] { return bootAndApplication(sim::stationUpdateFile(700, 0xBB)); },
     [](SimFirmwareStation& s) { s.stallAfter(1, 60000, kAttempts); }, kTransmissionFailed, true},
    {"LowerSector", [] { return bootAndApplication(sim::stationUpdateFile(700, 0xCC)); },
     [](SimFirmwareStation& s) { s.askAfter(2, 1, kAttempts); }, kTransmissionFailed, true},
    {"OneSectorOverAndOver", [] { return bootAndApplication(sim::stationUpdateFile(700, 0xCD)); },
     [](SimFirmwareStation& s) { s.askAfter(0, 0); }, kTransmissionFailed, true},
    {"SkipsSectors", [] { return bootAndApplication(sim::stationUpdateFile(700, 0xCE)); },
     [](SimFirmwareStation& s) {
       s.askAfter(0, 5);
       s.askAfter(5, 65535);
     },
     kTransmissionFailed, true},
    {"PastTheEndEarly", [] { return bootAndApplication(sim::stationUpdateFile(700, 0xCF)); },
     [](SimFirmwareStation& s) { s.askAfter(2, 65535); }, kTransmissionFailed, true},
    {"TruncatedApplication",
     [] {
       Bytes application = sim::stationUpdateFile(800, 0xD0);
       application.resize(application.size() - 100);
       return Files{{kBoot, sim::stationUpdateFile(700, 0xD1)}, {kApplication, application}};
     },
     noFault, kInvalidUpdateFile, false},
};

class MatrixAppStationUpdateFailure : public MatrixAppStationUpdate,
                                      public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MatrixAppStationUpdateFailure, GivesItsResultAfterFiveAttempts) {
  const FailureCase& failure = GetParam();
  SimFirmwareStation& station = plugStation(1);
  upload(failure.files());
  failure.fault(station);
  const size_t before = station.events().size();
  EXPECT_EQ(singleUpdateResult(station.uid()), failure.result) << app_->output();
  const auto events = station.events();
  const size_t upgrades =
      size_t(std::count_if(events.begin() + long(before), events.end(),
                           [](const auto& e) { return e.kind == Kind::UpgradeCommand; }));
  EXPECT_EQ(upgrades, failure.transfers ? size_t(kAttempts) : 0u) << outline(events, before);
  EXPECT_TRUE(station.images().empty()) << "no image ran";
  const std::vector<int> percentages = progressUntilComplete();
  EXPECT_TRUE(!percentages.empty() && percentages.back() == 100);
}

INSTANTIATE_TEST_SUITE_P(Failures, MatrixAppStationUpdateFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Three stations at once; the first fails its first two attempts at once
// (short echoes) while the others are slowed down by stalls. After each
// failure it waits for one of the others to finish before it tries again.
TEST_F(MatrixAppStationUpdate, AStationThatFailsRetriesOnlyWhenAnotherHasFinished) {
  SimFirmwareStation& failing = plugStation(1);
  SimFirmwareStation& quick = plugStation(2);
  SimFirmwareStation& slow = plugStation(3);
  const Bytes boot = sim::stationUpdateFile(700, 0x13);
  const Bytes application = sim::stationUpdateFile(1000, 0x24);
  upload({{kBoot, boot}, {kApplication, application}});
  failing.failEchoes(SimFirmwareStation::EchoFault::Short, 2);
  quick.stallAfter(1, 600, 1);
  slow.stallAfter(1, 600, 2);
  const auto started = Clock::now();

  ASSERT_TRUE(parallelListEndsAllOk({failing.uid(), quick.uid(), slow.uid()})) << app_->output();

  for (SimFirmwareStation* station : {&failing, &quick, &slow}) {
    const auto images = station->images();
    ASSERT_EQ(images.size(), 2u) << station->port();
    EXPECT_EQ(images[0].file, boot);
    EXPECT_EQ(images[1].file, application);
  }
  std::vector<Clock::time_point> pings;
  for (Clock::time_point at : failing.timesOf(Kind::SwitchPing))
    if (at > started) pings.push_back(at);
  ASSERT_GE(pings.size(), 3u);
  EXPECT_GT(pings[1], quick.timesOf(Kind::ImageRun).back()) << "second attempt after one finished";
  EXPECT_GT(pings[2], slow.timesOf(Kind::ImageRun).back()) << "third attempt after the other";
}

// A peer the cluster list does not hold (127.0.0.2) may neither cancel
// nor start nor move the cycle on by asking for the status or the results:
// each gets REFUSE_INVALID (a single start INVALID DEVICE) and the admitted
// client's list runs to its end and is reported.
TEST_F(MatrixAppStationUpdate, ARefusedSenderChangesNothingInTheUpdate) {
  SimFirmwareStation& first = plugStation(1);
  SimFirmwareStation& second = plugStation(2);
  upload(bootAndApplication(sim::stationUpdateFile(700, 0x31)));
  first.stallAfter(1, 1000, 1);
  ManagementClient stranger("127.0.0.2");
  ASSERT_TRUE(stranger.connected());
  const auto strangerAsks = [&](const Bytes& request, uint8_t command, const Bytes& fields) {
    EXPECT_TRUE(stranger.send(request));
    const Bytes reply = stranger.receive();
    return answers(reply, command, fields);
  };
  const struct {
    const char* name;
    Bytes request;
    uint8_t command;
    Bytes fields;
  } refusals[] = {
      {"cancel",
       multipleNet(kCancelRequest, 0, {}),
       kSoftwareUpdateMultipleNet,
       {kRefuseInvalid, 1}},
      {"status", statusRequest(), kSoftwareUpdateMultipleNet, {kRefuseInvalid, 1}},
      {"results", multipleNet(kGetResults, 0, {}), kSoftwareUpdateMultipleNet, {kRefuseInvalid, 1}},
      {"list start",
       multipleNet(kStartUpgrade, kParallel, {second.uid()}),
       kSoftwareUpdateMultipleNet,
       {kRefuseInvalid, 1}},
      {"single start", startUpgrade(second.uid()), kSoftwareUpgrade,
       joined({{kInvalidDevice}, second.uid()})},
  };

  ASSERT_TRUE(askAndAwait(multipleNet(kStartUpgrade, 0, {first.uid(), second.uid()}),
                          kSoftwareUpdateMultipleNet, {kUpgradeStarted, 1}))
      << app_->output();
  for (const auto& r : refusals)
    EXPECT_TRUE(strangerAsks(r.request, r.command, r.fields)) << r.name << " while it runs";
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return second.images().size() == 2; }, kResultMs))
      << "the second station is updated too";
  for (const auto& r : refusals)
    EXPECT_TRUE(strangerAsks(r.request, r.command, r.fields)) << r.name << " once it ended";

  const std::vector<int> percentages = progressUntilComplete();
  ASSERT_FALSE(percentages.empty());
  EXPECT_EQ(percentages.back(), 100);
  EXPECT_TRUE(askAndAwait(multipleNet(kGetResults, 0, {}), kSoftwareUpdateResultNet, {1}))
      << "the results are still there for the admitted client";
  EXPECT_EQ(first.images().size(), 2u);
}

// The result a single update answers for `target`.
PacketWanted resultFor(const Bytes& target) {
  return [target](const Bytes& p) {
    return p.size() == 29 && p[3] == kSoftwareUpgrade && slice(p, 21, 8) == target;
  };
}

int resultIn(const Bytes& answer) { return answer.size() == 29 ? answer[20] : -1; }

// While a station is updated, a self-upgrade and a pod's start are busy and
// a new file transfer is refused; the update runs on to its result, the
// uploaded files stay until it ends and the unit is not flashed.
TEST_F(MatrixAppStationUpdate, WhileAStationIsUpdatedOtherStartsAreBusy) {
  SimFirmwareStation& station = plugStation(1);
  const Files files = bootAndApplication(sim::stationUpdateFile(700, 0x41));
  upload(files);
  station.stallAfter(1, 1000, 1);
  const Bytes pod = {0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10};
  ASSERT_TRUE(client_->send(startUpgrade(station.uid())));
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return !sectorsAsked(station.events()).empty(); },
                                        kDiscoveryMs));

  EXPECT_EQ(resultIn(askFor(startUpgrade(kUnitUid), resultFor(kUnitUid))), kUnknownError);
  EXPECT_EQ(resultIn(askFor(startUpgrade(pod), resultFor(pod))), kCipUpdateFailed);
  EXPECT_TRUE(
      askAndAwait(control(kStartFtpServer), kSoftwareUpdateMultipleNet, {kRefuseInvalid, 1}));
  const Bytes& application = files.at(kApplication);
  EXPECT_EQ(app_->readFile(std::string(kUploadFolder) + kApplication),
            std::string(application.begin(), application.end()))
      << "the files stay while the update runs";

  EXPECT_EQ(resultIn(awaitPacket(resultFor(station.uid()), kResultMs)), kSuccess) << app_->output();
  EXPECT_EQ(station.images().size(), 2u);
  EXPECT_EQ(app_->readFile("var/log/commands.log").find("/bin/flash"), std::string::npos);
}

// A station listed twice in a parallel list is updated once, beside the
// other, and the list ends with every station updated.
TEST_F(MatrixAppStationUpdate, AStationListedTwiceIsUpdatedOnce) {
  SimFirmwareStation& first = plugStation(1);
  SimFirmwareStation& second = plugStation(2);
  upload(bootAndApplication(sim::stationUpdateFile(700, 0x51)));
  first.stallAfter(1, 500, 1);
  EXPECT_TRUE(parallelListEndsAllOk({first.uid(), second.uid(), first.uid()})) << app_->output();
  EXPECT_EQ(first.images().size(), 2u);
  EXPECT_EQ(second.images().size(), 2u);
  EXPECT_EQ(sectorsAsked(first.events()).size(), 2u) << "one attempt, two files";
}

}  // namespace
}  // namespace station_update_test
}  // namespace e2e
