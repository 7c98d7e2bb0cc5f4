// An update cycle as the management software drives it over TCP 9734:
// START FTP SERVER empties the upload folder (links deleted themselves,
// never their targets), a second start is refused
// while the cycle runs, STOP FTP SERVER is answered, a START UPGRADE for a
// device the unit cannot update is answered and the cycle still ends by its
// limits with the uploaded files deleted, and a file transfer that takes too
// long (unit time) ends the cycle too. A START UPGRADE for the unit itself runs the flash program
// on the upload folder, answers, announces the unit off and asks for a
// reboot, or answers a failure and leaves everything as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/LogFile.h"
#include "sim/SimEventPackets.h"
#include "tests/matrixapp/BroadcastListener.h"
#include "tests/matrixapp/EventReaders.h"
#include "tests/matrixapp/ManagementClient.h"
#include "tests/matrixapp/MatrixAppProcess.h"
#include "tests/matrixapp/UpdateTestUnit.h"

namespace e2e {
namespace update_test {
using namespace update_unit;
namespace {

constexpr const char* kFlashLine = "/bin/flash /home/adminupgrade_user\n";
constexpr const char* kRebootLine = "reboot (not carried out)";
// The pause before the reboot, 2 s of unit time, at this test's time scale.
constexpr int kRebootPauseRealMs = 10;
constexpr int kEventWaitMs = 3000;
// The unit's file-transfer limit, 360 s of unit time, at this test's time
// scale.
constexpr const char* kTimeScale = "0.005";
constexpr int kFileTransferRealMs = 1800;

// A switch that is not this unit, and a station the unit does not have.
const Bytes kOtherSwitch = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x99, 0x20, 0x10};
const Bytes kStation = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10};

// Milliseconds of a log time stamp ("2026-12-17 11:04:23.123", local time).
int64_t stampMs(const std::string& stamp) {
  std::tm parts{};
  if (stamp.size() < 23 || !::strptime(stamp.c_str(), "%Y-%m-%d %H:%M:%S", &parts)) return -1;
  parts.tm_isdst = -1;
  return int64_t{std::mktime(&parts)} * 1000 + std::stoi(stamp.substr(20, 3));
}

// The time stamp of the first line of `log` that holds `text`; -1 when none.
int64_t lineStampMs(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return -1;
  const size_t start = log.rfind('\n', at);
  return stampMs(log.substr(start == std::string::npos ? 0 : start + 1, 23));
}

sim::PacketTest unitOffEvent() {
  return
      [](const Bytes& packet) { return sim::isDeviceEvent(packet, sim::event::kZorOff, kUnitUid); };
}

// A unit with debug switch 1 and the client in its cluster list unless
// constructed otherwise; SNMP on, so the agent's pipe carries events.
class MatrixAppUpdate : public UpdateTestUnit {
 protected:
  explicit MatrixAppUpdate(bool clientAdmitted = true, const char* timeScale = kTimeScale)
      : UpdateTestUnit({timeScale, {debug_switch::kCritical}, true, clientAdmitted}) {}

  Bytes ask(const Bytes& request, int timeoutMs = ManagementClient::kReplyMs) {
    EXPECT_TRUE(client_->send(request));
    return client_->receive(timeoutMs);
  }
  void upload(const std::string& name) {
    std::ofstream(app_->file(kUploadFolder + name)) << "image";
  }
  bool uploaded(const std::string& name) const {
    return !app_->readFile(kUploadFolder + name).empty();
  }

  // Puts a flash program that runs `script` (sh) in place of the stand-in.
  void flashProgram(const std::string& script) const {
    ::mkdir(app_->file("bin").c_str(), 0755);
    std::ofstream(app_->file("bin/flash")) << "#!/bin/sh\n" << script << "\n";
    ::chmod(app_->file("bin/flash").c_str(), 0755);
  }
  // The answer to a self-upgrade, asked again (bounded) while the one before
  // still finishes.
  Bytes upgradeOnceIdle() {
    Bytes answer = ask(startUpgrade(kUnitUid));
    for (int tries = 0;
         tries < 40 && answers(answer, kSoftwareUpgrade, upgradeResult(kUnknownError)); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      answer = ask(startUpgrade(kUnitUid));
    }
    return answer;
  }
  Bytes upgradeResult(uint8_t result) const { return joined({{result}, kUnitUid}); }
  bool rebootRequested() const {
    return app_->readFile("var/log/devices.log").find(kRebootLine) != std::string::npos;
  }
  size_t flashRuns() const {
    const std::string log = app_->readFile("var/log/commands.log");
    size_t runs = 0;
    for (size_t at = log.find(kFlashLine); at != std::string::npos;
         at = log.find(kFlashLine, at + 1))
      ++runs;
    return runs;
  }
};

// A unit whose clock runs ten times slower: a test that needs the cycle to
// go on for several steps has 18 s before the cycle's limit ends it, even
// on a loaded machine.
class MatrixAppUpdateCycle : public MatrixAppUpdate {
 protected:
  MatrixAppUpdateCycle() : MatrixAppUpdate(true, "0.05") {}
};

TEST_F(MatrixAppUpdateCycle, FileTransferIsStartedOnceAndStopped) {
  upload("old");
  ::mkdir(app_->file("var/kept").c_str(), 0755);
  std::ofstream(app_->file("var/kept/target")) << "x";
  const std::string folder = app_->file(kUploadFolder);
  ASSERT_EQ(::symlink("../../var/kept/target", (folder + "link").c_str()), 0);
  ASSERT_EQ(::symlink("../../var/kept", (folder + "folderlink").c_str()), 0);
  ASSERT_EQ(::symlink("nothing", (folder + "dangling").c_str()), 0);
  EXPECT_TRUE(answers(ask(control(kStartFtpServer)), kControl, {kFtpStarted})) << app_->output();
  EXPECT_FALSE(uploaded("old")) << "what an earlier upload left is deleted";
  struct stat info {};
  for (const char* link : {"link", "folderlink", "dangling"})
    EXPECT_NE(::lstat((folder + link).c_str(), &info), 0) << link << " is deleted itself";
  EXPECT_EQ(app_->readFile("var/kept/target"), "x") << "never its target";
  EXPECT_NE(app_->readFile("var/log/commands.log").find("resolv.conf"), std::string::npos)
      << "the resolver file is moved aside through the command runner";
  upload("kivapp");
  EXPECT_TRUE(
      answers(ask(control(kStartFtpServer)), kSoftwareUpdateMultipleNet, {kRefuseInvalid, 1}))
      << "a second start while the cycle runs";
  EXPECT_TRUE(uploaded("kivapp"));
  EXPECT_TRUE(answers(ask(control(kStopFtpServer)), kControl, {kFtpStopped}));
}

// Starts for devices the unit cannot update are answered; the cycle that
// brought the files still ends by its limits, emptying the folder.
TEST_F(MatrixAppUpdate, AStartForAnotherSwitchIsAnsweredAndTheCycleEndsByItsLimit) {
  ASSERT_TRUE(answers(ask(control(kStartFtpServer)), kControl, {kFtpStarted}));
  upload("kivapp");
  ASSERT_TRUE(answers(ask(control(kStopFtpServer)), kControl, {kFtpStopped}));
  EXPECT_TRUE(answers(ask(startUpgrade(kOtherSwitch)), kSoftwareUpgrade,
                      joined({{kInvalidDevice}, kOtherSwitch})))
      << app_->output();
  EXPECT_TRUE(MatrixAppProcess::waitFor([&] { return !uploaded("kivapp"); }, kEventWaitMs));
  EXPECT_TRUE(answers(ask(control(kStartFtpServer)), kControl, {kFtpStarted}))
      << "the coordinator is idle again";
}

TEST_F(MatrixAppUpdate, AStartForAStationTheUnitLacksIsAnsweredAndTheCycleEndsOnceSeenComplete) {
  ASSERT_TRUE(answers(ask(control(kStartFtpServer)), kControl, {kFtpStarted}));
  upload("kivapp");
  ASSERT_TRUE(answers(ask(control(kStopFtpServer)), kControl, {kFtpStopped}));
  EXPECT_TRUE(
      answers(ask(startUpgrade(kStation)), kSoftwareUpgrade, joined({{kUnknownError}, kStation})))
      << app_->output();
  EXPECT_FALSE(ask(statusRequest()).empty());
  EXPECT_TRUE(MatrixAppProcess::waitFor([&] { return !uploaded("kivapp"); }, kEventWaitMs));
  EXPECT_TRUE(answers(ask(control(kStartFtpServer)), kControl, {kFtpStarted}))
      << "the coordinator is idle again";
}

TEST_F(MatrixAppUpdate, AFileTransferThatTakesTooLongEmptiesTheFolder) {
  ASSERT_TRUE(answers(ask(control(kStartFtpServer)), kControl, {kFtpStarted}));
  upload("cipapp");
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kFileTransferRealMs * 5);
  while (uploaded("cipapp") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(uploaded("cipapp")) << app_->output();
  EXPECT_TRUE(answers(ask(control(kStartFtpServer)), kControl, {kFtpStarted}))
      << "a new cycle may start";
}

TEST_F(MatrixAppUpdate, TheUnitUpgradesItselfAnnouncesItGoesOffAndAsksForAReboot) {
  SnmpPipeReader agent(*app_);
  ASSERT_TRUE(agent.open());
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return app_->holdsOpen("dev/snmpFromMainApp"); },
                                        MatrixAppProcess::kUpTimeoutMs))
      << "the unit opens its end";
  upload("kernel");
  const int64_t sentMs = stampMs(platform::LogFile::timestamp());
  EXPECT_TRUE(answers(ask(startUpgrade(kUnitUid)), kSoftwareUpgrade, upgradeResult(kSuccess)))
      << app_->output();
  EXPECT_EQ(flashRuns(), 1u) << app_->readFile("var/log/commands.log");
  EXPECT_FALSE(agent.packetOf(unitOffEvent(), kEventWaitMs).empty());
  ASSERT_TRUE(app_->waitForFileText("var/log/devices.log", kRebootLine));
  const int64_t rebootMs = lineStampMs(app_->readFile("var/log/devices.log"), kRebootLine);
  EXPECT_GE(rebootMs - sentMs, kRebootPauseRealMs) << "the reboot waits for the answer to leave";
}

TEST_F(MatrixAppUpdate, FlashExitStatusesDecideTheResult) {
  const struct {
    const char* script;
    uint8_t result;
  } cases[] = {{"exit 5", kSuccess},   // ramdisk written
               {"exit 10", kSuccess},  // kernel written
               {"exit 1", kInvalidUpdateFile},
               {"kill -9 $$", kInvalidUpdateFile}};
  for (const auto& c : cases) {
    flashProgram(c.script);
    const Bytes answer = upgradeOnceIdle();
    EXPECT_TRUE(answers(answer, kSoftwareUpgrade, upgradeResult(c.result)))
        << c.script << " " << int(answer.size() > 20 ? answer[20] : -1) << app_->output();
  }
}

TEST_F(MatrixAppUpdate, AFailedFlashKeepsTheFilesAndNeitherAnnouncesNorReboots) {
  BroadcastListener management;
  ASSERT_TRUE(management.bound());
  flashProgram("exit 1");
  upload("kernel");
  EXPECT_TRUE(
      answers(ask(startUpgrade(kUnitUid)), kSoftwareUpgrade, upgradeResult(kInvalidUpdateFile)));
  EXPECT_TRUE(broadcastOf(management, unitOffEvent(), 500).empty());
  EXPECT_FALSE(rebootRequested());
  EXPECT_TRUE(uploaded("kernel"));
  EXPECT_EQ(flashRuns(), 1u);
}

TEST_F(MatrixAppUpdate, WhileTheFlashRunsFileTransferAndASecondUpgradeAreRefused) {
  // Waits for a file the test writes, at most 10 s.
  flashProgram("for i in $(seq 100); do [ -e go ] && exit 1; sleep 0.1; done; exit 1");
  ASSERT_TRUE(client_->send(startUpgrade(kUnitUid)));
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return flashRuns() == 1; }, 5000));
  EXPECT_TRUE(
      answers(ask(control(kStartFtpServer)), kSoftwareUpdateMultipleNet, {kRefuseInvalid, 1}));
  EXPECT_TRUE(answers(ask(startUpgrade(kUnitUid)), kSoftwareUpgrade, upgradeResult(kUnknownError)));
  std::ofstream(app_->file("go")) << "";
  EXPECT_TRUE(
      answers(client_->receive(10000), kSoftwareUpgrade, upgradeResult(kInvalidUpdateFile)));
  EXPECT_EQ(flashRuns(), 1u);
  EXPECT_TRUE(answers(ask(control(kStartFtpServer)), kControl, {kFtpStarted}))
      << "file transfer again once it ended";
}

// A unit whose cluster list does not hold the client, so the change rule
// refuses its requests.
class MatrixAppUpdateStranger : public MatrixAppUpdate {
 protected:
  MatrixAppUpdateStranger() : MatrixAppUpdate(false) {}
};

// Without a cluster list the unit broadcasts its events; the console, which
// the unit trusts, asks for the upgrade.
TEST_F(MatrixAppUpdateStranger, TheUnitGoingOffIsBroadcast) {
  const Bytes console = {0, 0, 0, 0, 0, 0, 0x77, 0};
  const int replies =
      ::open(app_->file("dev/serialFromMainApp").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(replies, 0);
  BroadcastListener management;
  ASSERT_TRUE(management.bound());
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return app_->holdsOpen("dev/serialFromMainApp"); },
                                        MatrixAppProcess::kUpTimeoutMs))
      << "the unit opens its end";
  const Bytes request =
      joined({{0x60, 0x60, 26, kSoftwareUpgrade}, kUnitUid, console, {kStartUpgrade}, kUnitUid});
  Bytes message = {0, 0, 0, 10, 1, 2, 0, 0, 0, uint8_t(request.size())};
  message.insert(message.end(), request.begin(), request.end());
  const int fd = ::open(app_->file("dev/serialToMainApp").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, message.data(), message.size()), ssize_t(message.size()));
  ::close(fd);
  EXPECT_FALSE(broadcastOf(management, unitOffEvent(), kEventWaitMs).empty()) << app_->output();
  const Bytes reply =
      joined({{0x60, 0x60, 26, kSoftwareUpgrade}, console, kUnitUid, {kSuccess}, kUnitUid});
  Bytes all;
  ASSERT_TRUE(MatrixAppProcess::waitFor(
      [&] {
        uint8_t chunk[256];
        for (ssize_t n; (n = ::read(replies, chunk, sizeof chunk)) > 0;)
          all.insert(all.end(), chunk, chunk + n);
        return std::search(all.begin(), all.end(), reply.begin(), reply.end()) != all.end();
      },
      kEventWaitMs))
      << all.size() << " bytes on the console's pipe";
  ::close(replies);
  EXPECT_TRUE(app_->waitForFileText("var/log/devices.log", kRebootLine));
}

TEST_F(MatrixAppUpdateStranger, ASelfUpgradeFromARefusedSenderIsAnsweredWithoutFlashing) {
  EXPECT_TRUE(
      answers(ask(startUpgrade(kUnitUid)), kSoftwareUpgrade, upgradeResult(kInvalidDevice)));
  EXPECT_EQ(flashRuns(), 0u);
  EXPECT_FALSE(rebootRequested());
}

}  // namespace
}  // namespace update_test
}  // namespace e2e
