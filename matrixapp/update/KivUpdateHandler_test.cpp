// The user-station update handler on a simulated unit with a real
// communications controller (its link slaves) and port scanner, a station
// loader on the updated port, and an update module scripted by each test:
// single and list updates, results, retries at the gate, the link slave
// taken away and given back. The controller binds the unit's ports.
#include "matrixapp/update/KivUpdateHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/comms/CommsController.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/packets/update/SoftwareUpdateResultNet.h"
#include "matrixapp/packets/update/SoftwareUpdateStatus.h"
#include "matrixapp/packets/update/SoftwareUpgrade.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/switching/LedHandler.h"
#include "matrixapp/switching/PortEvents.h"
#include "matrixapp/switching/PortScanner.h"
#include "matrixapp/testing/CaptureTransmitter.h"
#include "matrixapp/testing/KivUpdateTestSupport.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/UnitServices.h"
#include "matrixapp/testing/WaitUntil.h"
#include "matrixapp/update/DefaultUpdateModule.h"
#include "matrixapp/update/UpdateModule.h"
#include "matrixapp/update/engine/ProgressMonitor.h"
#include "platform/TestUnit.h"
#include "sim/SimStationLoader.h"

namespace kiv_update_handler_test {
namespace {

using Codes = SoftwareUpdatePurpose;

const Uid kManager(0, 0, 0, 0, 0, 0x01, 0x60, 0x01);
constexpr int kStations = 16;
constexpr PortNumber kReplyPort = kTcpPort;
constexpr const char* kBoot = "/home/adminupgrade_user/kivboot";
constexpr const char* kApp = "/home/adminupgrade_user/kivapp";
constexpr const char* kImage = "/home/adminupgrade_user/KIV.IMG";
// kivboot 640 bytes (5 blocks), kivapp 1000 (8), KIV.IMG 600 (5); each
// holds its signature record, as every file is checked before the first
// goes out.
constexpr int32_t kBootBlocks = 5;
constexpr int32_t kAppBlocks = 8;
constexpr int32_t kImageBlocks = 5;
// Real milliseconds a station polls to tell whether its link answers.
constexpr int kProbeMs = 300;
constexpr int kWaitMs = 20000;
constexpr size_t kSourceOffset = 12;

Uid stationOn(PortNumber port) {
  return Uid(0, 0, 0, 0, 0, static_cast<uint8_t>(port), 0x40, 0x10);
}

struct Call {
  std::string device;
  std::string file;
  Bytes source;
};

// An update module whose answer for each file the test gives; every call
// is recorded and reports the blocks of its file as sectors, as the engine
// does (never more: a station reaches 100 % only when its update ends).
class ScriptedModule : public UpdateModule {
 public:
  using Answer = std::function<int32_t(const Call&)>;

  int32_t update(const std::string& deviceName, const std::string& fileName,
                 const uint8_t* sourceUid, ProgressMonitor* monitor) override {
    const Call call{deviceName, fileName, Bytes(sourceUid, sourceUid + 8)};
    Answer answer;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      calls_.push_back(call);
      answer = answer_;
    }
    const int32_t blocks = fileName == kBoot  ? kBootBlocks
                           : fileName == kApp ? kAppBlocks
                                              : kImageBlocks;
    for (int32_t sector = 0; sector < blocks; ++sector) monitor->setProgress(sector + 1);
    return answer ? answer(call) : Codes::SUCCESS;
  }

  void answerWith(Answer answer) {
    std::lock_guard<std::mutex> hold(mutex_);
    answer_ = std::move(answer);
  }
  std::vector<Call> calls() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }
  size_t callsOn(const std::string& device) const {
    size_t count = 0;
    for (const Call& call : calls()) count += call.device == device ? 1 : 0;
    return count;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  Answer answer_;
};

class RecordingDiscovery : public PortEvents {
 public:
  void deviceConnected(PortNumber) override {}
  void deviceDisconnected(PortNumber port) override {
    std::lock_guard<std::mutex> hold(mutex_);
    lost_.push_back(port);
  }
  void sendGetComponentId(PortNumber) override {}
  void retryDevicePing(PortNumber) override {}
  std::vector<PortNumber> lost() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return lost_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<PortNumber> lost_;
};

// Records what goes to the management application; what goes to a station
// leaves through the controller, to the station's next poll.
class ManagerCapture : public CaptureTransmitter {
 public:
  explicit ManagerCapture(CommsController& comms) : comms_(comms) {}
  bool queueBytes(PortNumber port, size_t size, const uint8_t* bytes) override {
    if (comms_.isKivSidePort(port)) return comms_.queueBytes(port, size, bytes);
    return CaptureTransmitter::queueBytes(port, size, bytes);
  }

 private:
  CommsController& comms_;
};

// Holds module calls until the test opens it.
class Latch {
 public:
  void wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    opened_.wait_for(hold, std::chrono::milliseconds(kWaitMs), [this] { return open_; });
  }
  void open() {
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class KivUpdateHandlerUnitPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    comms_.open();
    ASSERT_TRUE(unit_.env().startLinks());
  }
  void TearDown() override {
    for (auto& station : stations_) {
      station.second->stop();
      station.second->join();
    }
  }

  // A station plugged in on `port`, known to the database, its link slave
  // answering its polls.
  sim::SimStationLoader& plugStation(PortNumber port) {
    auto station = std::make_unique<sim::SimStationLoader>(unit_.folder(), port);
    EXPECT_TRUE(station->plugIn());
    EXPECT_TRUE(db_.addConnectedKiv(port, 0, stationOn(port)));
    EXPECT_TRUE(comms_.startThread(port));
    EXPECT_TRUE(station->awaitAnswer(kWaitMs));
    return *(stations_[port] = std::move(station));
  }
  void uploadBootAndApp() {
    kiv_update_test::upload(unit_, "kivboot", kiv_update_test::stationFile(638));
    kiv_update_test::upload(unit_, "kivapp", kiv_update_test::stationFile(998));
  }

  template <class P>
  bool handle(const P& packet) {
    return handleWith(handler_, packet);
  }
  // Hands `packet` to `handler` as the manager's, on the reply port.
  template <class P>
  bool handleWith(KivUpdateHandler& handler, const P& packet) {
    Bytes bytes = packet.toBytes();
    std::copy(kManager.data(), kManager.data() + 8, bytes.begin() + kSourceOffset);
    P received(bytes.data(), bytes.size());
    received.setPort(kReplyPort);
    return handler.handle(received);
  }
  bool startSingle(PortNumber port) {
    return handle(SoftwareUpgradeZor(kManager, Codes::START_UPGRADE, stationOn(port)));
  }
  bool startList(std::vector<Uid> stations, bool parallel) {
    return handle(SoftwareUpdateMultipleNetZor(kManager, Codes::START_UPGRADE, parallel,
                                               std::move(stations)));
  }
  // The replies to the manager, waiting until there are `count`.
  std::vector<Bytes> replies(size_t count) {
    manager_.waitFor(count, kWaitMs);
    return manager_.sentOn(kReplyPort);
  }
  // The result the single update of `port` was answered with.
  int32_t singleResult(PortNumber port) {
    const std::vector<Bytes> sent = replies(1);
    if (sent.empty()) return -1;
    const SoftwareUpgradeZor reply(sent.back().data(), sent.back().size());
    EXPECT_EQ(reply.destination(), kManager);
    EXPECT_EQ(reply.target(), stationOn(port));
    return reply.purpose();
  }
  // A single update of the station on `port` with the image alone, which
  // the module takes.
  void updateWithImage(PortNumber port) {
    kiv_update_test::upload(unit_, "KIV.IMG", kiv_update_test::stationFile(598));
    EXPECT_TRUE(startSingle(port));
    EXPECT_EQ(singleResult(port), Codes::SUCCESS);
    EXPECT_TRUE(updateEnded());
  }
  // The entries of a GET_RESULTS answer (none for ALL OK).
  std::vector<SoftwareUpdateResultNet::Entry> results() {
    const size_t before = manager_.count();
    handle(SoftwareUpdateMultipleNetZor(kManager, Codes::GET_RESULTS, false));
    const std::vector<Bytes> sent = replies(before + 1);
    return SoftwareUpdateResultNetZor(sent.back().data(), sent.back().size()).entries();
  }
  bool updateEnded() {
    return waitUntil(
        [] {
          std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
          return UpdateHandlerBase::mode() == UpdateMode::NONE;
        },
        kWaitMs);
  }

  platform::TestUnit unit_;
  UnitServices services_;
  DynamicDB db_{kStations, 64};
  ScopedInstall<DynamicDB> installDb_{&db_};
  PortConnectivity connectivity_;
  LedHandler leds_;
  PortScanner scanner_{kStations, 64, connectivity_, leds_};
  ScopedInstall<PortScanner> installScanner_{&scanner_};
  CommsController comms_{kStations, 64};
  ScopedInstall<CommsController> installComms_{&comms_};
  ManagerCapture manager_{comms_};
  ScopedInstall<Transmitter> installTransmitter_{&manager_};
  InstalledObject<PaxonHandlerZor> sender_;
  RecordingDiscovery discovery_;
  ScriptedModule module_;
  KivUpdateHandler handler_{kStations, discovery_, module_};
  std::map<PortNumber, std::unique_ptr<sim::SimStationLoader>> stations_;
};

TEST_F(KivUpdateHandlerUnitPorts,
       ASingleStationGetsBootThenAppWithoutItsLinkSlaveAndIsPingedAfter) {
  sim::SimStationLoader& station = plugStation(3);
  uploadBootAndApp();
  std::vector<bool> slaveAnswered;
  std::vector<bool> scanning;
  std::vector<int32_t> percentages;
  module_.answerWith([&](const Call&) {
    slaveAnswered.push_back(station.awaitAnswer(kProbeMs));
    scanning.push_back(scanner_.isScanEnabled(3));
    percentages.push_back(handler_.listener().getProgress());  // after the file's sectors
    return Codes::SUCCESS;
  });

  EXPECT_TRUE(startSingle(3));
  EXPECT_EQ(singleResult(3), Codes::SUCCESS);
  const std::vector<Call> calls = module_.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].device, "/dev/dlout2");
  EXPECT_EQ(calls[0].file, kBoot);
  EXPECT_EQ(calls[1].device, "/dev/dlout2");
  EXPECT_EQ(calls[1].file, kApp);
  const Uid own = UnitIdentity::instance().uid();
  EXPECT_EQ(calls[0].source, Bytes(own.data(), own.data() + 8));
  EXPECT_EQ(slaveAnswered, (std::vector<bool>{false, false}));
  EXPECT_EQ(scanning, (std::vector<bool>{false, false}));
  // Both files count: kivboot's 5 blocks of 14, then kivapp's 8 more.
  EXPECT_EQ(percentages, (std::vector<int32_t>{35, 92}));
  EXPECT_EQ(discovery_.lost(), (std::vector<PortNumber>{3}));
  EXPECT_TRUE(handler_.isUpdateComplete());
  EXPECT_TRUE(updateEnded());
  EXPECT_TRUE(scanner_.isScanEnabled(3));
  // The link slave answers again and pings the station.
  station.start({sim::LoaderStep::await(0x70, kWaitMs)});
  station.join();
  EXPECT_TRUE(station.problems().empty());
}

TEST_F(KivUpdateHandlerUnitPorts,
       AFailingFileIsTriedFiveTimesFromTheFirstFileAndItsResultReported) {
  plugStation(1);
  uploadBootAndApp();
  module_.answerWith([](const Call& call) {
    return call.file == kApp ? int32_t{Codes::TRANSMISSION_FAILED} : int32_t{Codes::SUCCESS};
  });

  EXPECT_TRUE(startSingle(1));
  EXPECT_EQ(singleResult(1), Codes::TRANSMISSION_FAILED);
  const std::vector<Call> calls = module_.calls();
  ASSERT_EQ(calls.size(), 10u);
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].file, i % 2 ? kApp : kBoot);
  EXPECT_TRUE(updateEnded());
  EXPECT_TRUE(scanner_.isScanEnabled(1));
}

// Every file of the set is checked before the first goes out: one bad
// file, whichever, and nothing is sent, the station not even taken off.
TEST_F(KivUpdateHandlerUnitPorts, ASetWithOneBadFileSendsNothing) {
  plugStation(2);
  const Bytes good = kiv_update_test::stationFile(700);
  const struct {
    const char* name;
    Bytes boot;
    Bytes app;
    int32_t result;
  } cases[] = {
      {"application with a bad CRC", good, kiv_update_test::withBadCrc(good),
       Codes::INVALID_UPDATE_FILE},
      {"application cut short", good, Bytes(good.begin(), good.end() - 100),
       Codes::INVALID_UPDATE_FILE},
      {"boot loader without its signature", kiv_update_test::stationFile(300), good,
       Codes::INVALID_UPDATE_FILE},
  };
  for (const auto& c : cases) {
    kiv_update_test::upload(unit_, "kivboot", c.boot);
    kiv_update_test::upload(unit_, "kivapp", c.app);
    manager_.clear();
    EXPECT_TRUE(startSingle(2));
    EXPECT_EQ(singleResult(2), c.result) << c.name;
    EXPECT_TRUE(updateEnded());
  }
  EXPECT_TRUE(module_.calls().empty());
  EXPECT_TRUE(discovery_.lost().empty());
  EXPECT_TRUE(scanner_.isScanEnabled(2));
}

TEST_F(KivUpdateHandlerUnitPorts, StationFilesThatDoNotGoTogetherAreRefusedWithoutATransfer) {
  plugStation(2);
  struct Case {
    std::vector<const char*> files;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {{"kivboot", "kivapp", "KIV.IMG"}, Codes::INVALID_UPDATE_FILE},
      {{"kivapp", "KIV.IMG"}, Codes::INVALID_UPDATE_FILE},
      {{"kivboot"}, Codes::INVALID_UPDATE_FILE},
      {{"kivapp"}, Codes::INVALID_UPDATE_FILE},
      {{}, Codes::INVALID_UPDATE_FILE},
  };
  for (const Case& c : cases) {
    UploadFolder().clear();
    for (const char* name : c.files)
      kiv_update_test::upload(unit_, name, kiv_update_test::stationFile(600));
    manager_.clear();
    EXPECT_TRUE(startSingle(2));
    EXPECT_EQ(singleResult(2), c.result) << c.files.size() << " files";
    EXPECT_TRUE(updateEnded());
  }
  EXPECT_TRUE(module_.calls().empty());
  EXPECT_TRUE(discovery_.lost().empty());
}

TEST_F(KivUpdateHandlerUnitPorts, OnlyTheImageGoesWhenItIsAlone) {
  plugStation(4);
  updateWithImage(4);
  const std::vector<Call> calls = module_.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, kImage);
}

// Stations 1 and 3 are held in their first attempt; station 2 fails its
// first two. It waits at the gate while both others are at work, is let
// go by the first that finishes, fails again and waits for the last.
TEST_F(KivUpdateHandlerUnitPorts, AStationThatFailsTwiceRetriesOnlyWhenAnotherStationHasFinished) {
  for (PortNumber port : {1, 2, 3}) plugStation(port);
  kiv_update_test::upload(unit_, "KIV.IMG", kiv_update_test::stationFile(598));
  Latch first;
  Latch third;
  std::atomic<int> failures{0};
  module_.answerWith([&](const Call& call) {
    if (call.device == "/dev/dlout0") first.wait();
    if (call.device == "/dev/dlout2") third.wait();
    if (call.device == "/dev/dlout1" && failures < 2) {
      ++failures;
      return int32_t{Codes::TRANSMISSION_FAILED};
    }
    return int32_t{Codes::SUCCESS};
  });
  // Whether station 2 stays at `calls` attempts for a while.
  auto secondStaysAt = [&](size_t calls) {
    if (!waitUntil([&] { return module_.callsOn("/dev/dlout1") >= calls; }, kWaitMs)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kProbeMs));
    return module_.callsOn("/dev/dlout1") == calls;
  };

  EXPECT_TRUE(startList({stationOn(1), stationOn(2), stationOn(3)}, true));
  EXPECT_TRUE(secondStaysAt(1));
  first.open();
  EXPECT_TRUE(secondStaysAt(2));
  EXPECT_EQ(module_.callsOn("/dev/dlout0"), 1u);
  third.open();
  EXPECT_TRUE(waitUntil([&] { return module_.callsOn("/dev/dlout1") == 3; }, kWaitMs));
  EXPECT_TRUE(updateEnded());
  EXPECT_TRUE(results().empty());
  EXPECT_EQ(module_.calls().size(), 5u);
}

TEST_F(KivUpdateHandlerUnitPorts, AStationThatAlwaysFailsEndsAfterFiveAttemptsWithItsResult) {
  for (PortNumber port : {5, 6}) plugStation(port);
  kiv_update_test::upload(unit_, "KIV.IMG", kiv_update_test::stationFile(598));
  module_.answerWith([](const Call& call) {
    return call.device == "/dev/dlout5" ? int32_t{Codes::INVALID_UPDATE_FILE}
                                        : int32_t{Codes::SUCCESS};
  });

  EXPECT_TRUE(startList({stationOn(5), stationOn(6)}, true));
  EXPECT_TRUE(updateEnded());
  EXPECT_EQ(module_.callsOn("/dev/dlout5"), 5u);
  const std::vector<SoftwareUpdateResultNet::Entry> entries = results();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].device, stationOn(6));
  EXPECT_EQ(entries[0].failCode, Codes::INVALID_UPDATE_FILE);
}

// A station whose hot-plug scanning cannot be switched off is not updated;
// it must not report the success of the update before.
TEST_F(KivUpdateHandlerUnitPorts, AResultIsNeverLeftOverFromAnEarlierUpdate) {
  plugStation(2);
  updateWithImage(2);

  PortScanner oneStationScanner(1, 64, connectivity_, leds_);
  ScopedInstall<PortScanner> install(&oneStationScanner);
  manager_.clear();
  EXPECT_TRUE(startSingle(2));
  EXPECT_EQ(singleResult(2), Codes::UNKNOWN_ERROR);
  EXPECT_EQ(module_.calls().size(), 1u);
}

TEST_F(KivUpdateHandlerUnitPorts, AFinishedUpdateIsReported99PercentThirtyTimesThen100OnPort0) {
  plugStation(7);
  updateWithImage(7);

  std::vector<std::pair<int, int32_t>> answers;
  for (int request = 0; request < 32; ++request) {
    const size_t before = manager_.count();
    handle(SoftwareUpdateStatusZor(kManager, PacketAction::GET, 0, 0));
    const Bytes reply = replies(before + 1).back();
    const SoftwareUpdateStatusZor status(reply.data(), reply.size());
    answers.emplace_back(status.percentage(), status.devicePort());
  }
  for (int request = 0; request < 30; ++request)
    EXPECT_EQ(answers[request], std::make_pair(99, 7)) << request;
  EXPECT_EQ(answers[30], std::make_pair(100, 0));
  EXPECT_EQ(answers[31], std::make_pair(99, 7));
}

// A request while a list runs is refused and leaves that list alone: the
// listener, the mode and the uploaded files stay its own, and it ends with
// its own result. The station under way is held in its transfer.
TEST_F(KivUpdateHandlerUnitPorts, ASecondRequestWhileBusyIsRefusedAndTheRunningUpdateGoesOn) {
  plugStation(1);
  kiv_update_test::upload(unit_, "KIV.IMG", kiv_update_test::stationFile(598));
  Latch held;
  module_.answerWith([&](const Call&) {
    held.wait();
    return int32_t{Codes::SUCCESS};
  });
  EXPECT_TRUE(startList({stationOn(1)}, false));
  ASSERT_TRUE(waitUntil([&] { return module_.calls().size() == 1; }, kWaitMs));

  EXPECT_TRUE(handle(SoftwareUpdateStatusZor(kManager, PacketAction::GET, 0, 0)));
  EXPECT_TRUE(startSingle(2));
  EXPECT_TRUE(startList({stationOn(2)}, true));
  const std::vector<Bytes> sent = replies(4);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0][20], Codes::UPGRADE_STARTED);
  const SoftwareUpdateStatusZor status(sent[1].data(), sent[1].size());
  EXPECT_LT(status.percentage(), 100);
  EXPECT_EQ(status.devicePort(), 1) << "the station under way";
  const SoftwareUpgradeZor refused(sent[2].data(), sent[2].size());
  EXPECT_EQ(refused.target(), stationOn(2));
  EXPECT_EQ(refused.purpose(), Codes::UNKNOWN_ERROR);
  EXPECT_EQ(sent[3][20], Codes::BUSY);
  EXPECT_FALSE(handler_.isUpdateComplete());
  {
    std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
    EXPECT_EQ(UpdateHandlerBase::mode(), UpdateMode::SEQUENTIAL);
  }
  EXPECT_TRUE(UpdateHandlerBase::fileExists(kImage)) << "the list's file stays";

  held.open();
  EXPECT_TRUE(updateEnded());
  handler_.sequentialUpdateThread().join();
  EXPECT_TRUE(results().empty()) << "all OK";
  EXPECT_EQ(module_.calls().size(), 1u) << "station 2 never started";
  EXPECT_FALSE(UpdateHandlerBase::fileExists(kImage)) << "the list's own end empties the folder";
}

TEST_F(KivUpdateHandlerUnitPorts, AListCancelledMidwayReportsTheLaterStationsCancelled) {
  for (PortNumber port : {1, 2, 3}) plugStation(port);
  kiv_update_test::upload(unit_, "KIV.IMG", kiv_update_test::stationFile(598));
  Latch first;
  module_.answerWith([&](const Call& call) {
    if (call.device == "/dev/dlout0") first.wait();
    return int32_t{Codes::SUCCESS};
  });

  EXPECT_TRUE(startList({stationOn(1), stationOn(2), stationOn(3)}, false));
  EXPECT_TRUE(waitUntil([&] { return module_.calls().size() == 1; }, kWaitMs));
  EXPECT_TRUE(handle(SoftwareUpdateMultipleNetZor(kManager, Codes::CANCEL_REQUEST, false)));
  first.open();
  EXPECT_TRUE(updateEnded());
  handler_.sequentialUpdateThread().join();
  const std::vector<SoftwareUpdateResultNet::Entry> entries = results();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].device, stationOn(2));
  EXPECT_EQ(entries[0].failCode, SoftwareUpdateFailCode::CANCELLED);
  EXPECT_EQ(entries[1].device, stationOn(3));
  EXPECT_EQ(module_.calls().size(), 1u);
}

TEST_F(KivUpdateHandlerUnitPorts, TheUpdateModuleTakesTheLinkFromTheSlaveAndGivesItBack) {
  sim::SimStationLoader& station = plugStation(8);
  const Bytes image = kiv_update_test::stationFile(598);
  kiv_update_test::upload(unit_, "KIV.IMG", image);
  DefaultUpdateModule module;
  KivUpdateHandler handler(kStations, discovery_, module);
  sim::LoaderScript script;
  kiv_update_test::takeFile(script, image);
  script.push_back(sim::LoaderStep::await(0x70, kWaitMs));  // the slave's ping
  station.start(script);

  EXPECT_TRUE(
      handleWith(handler, SoftwareUpgradeZor(kManager, Codes::START_UPGRADE, stationOn(8))));
  EXPECT_EQ(singleResult(8), Codes::SUCCESS);
  station.join();
  EXPECT_TRUE(station.problems().empty());
  EXPECT_EQ(kiv_update_test::storedImage(station, image.size()), image);
  EXPECT_TRUE(handler.isUpdateComplete());
}

}  // namespace
}  // namespace kiv_update_handler_test
