// An update cycle as the management software drives it over TCP 9734:
// START FTP SERVER empties the upload folder, a second start is refused
// while the cycle runs, STOP FTP SERVER is answered, a START UPGRADE that
// no update handler takes is answered and ends the cycle with the uploaded
// files deleted, and a file transfer that takes too long (unit time) ends
// the cycle too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/ImageDevice.h"
#include "platform/UnitFolder.h"
#include "tests/matrixapp/ManagementClient.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace update_test {
namespace {

constexpr uint8_t kControl = 0x45;
constexpr uint8_t kSoftwareUpgrade = 0x4D;
constexpr uint8_t kSoftwareUpdateMultipleNet = 0x4E;
constexpr uint8_t kStartFtpServer = 145;
constexpr uint8_t kFtpStarted = 146;
constexpr uint8_t kStopFtpServer = 147;
constexpr uint8_t kFtpStopped = 148;
constexpr uint8_t kStartUpgrade = 149;
constexpr uint8_t kRefuseInvalid = 144;
constexpr uint8_t kInvalidDevice = 1;
constexpr size_t kNodeTable = 0x606800;  // flash: the cluster list's first slot
constexpr const char* kUploadFolder = "home/adminupgrade_user/";
// The unit's file-transfer limit, 360 s of unit time, at this test's time
// scale.
constexpr const char* kTimeScale = "0.005";
constexpr int kFileTransferRealMs = 1800;

const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, 0x20, 0x10};
const Bytes kManagement = {0, 0, 0, 0, 0, 0, 0x70, 0};
const Bytes kStation = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10};

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes slice(const Bytes& bytes, size_t from, size_t count) {
  return from + count <= bytes.size() ? Bytes(bytes.begin() + from, bytes.begin() + from + count)
                                      : Bytes();
}

Bytes control(uint8_t purpose) {
  return joined({{0x60, 0x60, 18, kControl}, kUnitUid, kManagement, {purpose}});
}

Bytes startUpgrade(const Bytes& target) {
  return joined(
      {{0x60, 0x60, 26, kSoftwareUpgrade}, kUnitUid, kManagement, {kStartUpgrade}, target});
}

// Whether `packet` is the unit's answer `command` with `fields` after the
// Uids. The connection number the unit writes into bytes 2..5 of the
// client's Uid is left out.
bool answers(const Bytes& packet, uint8_t command, const Bytes& fields) {
  return packet.size() == 20 + fields.size() && packet[3] == command && packet[10] == 0x70 &&
         slice(packet, 12, 8) == kUnitUid && slice(packet, 20, fields.size()) == fields;
}

class MatrixAppUpdate : public ::testing::Test {
 protected:
  // A unit of 16 + 16 ports with its Uid, debug switch 1 and the client
  // (127.0.0.1) in its cluster list, so it may start updates.
  void SetUp() override {
    app_ = std::make_unique<MatrixAppProcess>(std::initializer_list<MatrixAppProcess::Setting>{
        {"server_ports", "16"}, {"station_ports", "16"}, {"time_scale", kTimeScale}});
    app_->writeEeprom(eeprom::kUid, kUnitUid);
    Bytes debug(eeprom::kDebugBlockSize, 0);
    debug[0] = eeprom::kDebugMarker;
    debug[1] = 1;
    app_->writeEeprom(eeprom::kDebugBlock, debug);
    const Bytes node = joined(
        {{1}, kManagement, {127, 0, 0, 1, 0, 0, 0x26, 0x06, 0, 0, 0, 1}, {0xFF, 0xFF, 0xFF}});
    ASSERT_TRUE(
        platform::ImageDevice::createBlank(app_->file("dev/fl"), platform::UnitFolder::kFlashSize));
    const int fd = ::open(app_->file("dev/fl").c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, node.data(), node.size(), kNodeTable), ssize_t(node.size()));
    ::close(fd);
    ASSERT_TRUE(app_->start());
    ASSERT_TRUE(app_->waitUntilUp()) << app_->output();
    client_ = std::make_unique<ManagementClient>();
    ASSERT_TRUE(client_->connected());
  }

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

  std::unique_ptr<MatrixAppProcess> app_;
  std::unique_ptr<ManagementClient> client_;
};

TEST_F(MatrixAppUpdate, FileTransferIsStartedOnceAndStopped) {
  upload("old");
  EXPECT_TRUE(answers(ask(control(kStartFtpServer)), kControl, {kFtpStarted})) << app_->output();
  EXPECT_FALSE(uploaded("old")) << "what an earlier upload left is deleted";
  EXPECT_NE(app_->readFile("var/log/commands.log").find("resolv.conf"), std::string::npos)
      << "the resolver file is moved aside through the command runner";
  upload("kivapp");
  EXPECT_TRUE(
      answers(ask(control(kStartFtpServer)), kSoftwareUpdateMultipleNet, {kRefuseInvalid, 1}))
      << "a second start while the cycle runs";
  EXPECT_TRUE(uploaded("kivapp"));
  EXPECT_TRUE(answers(ask(control(kStopFtpServer)), kControl, {kFtpStopped}));
}

TEST_F(MatrixAppUpdate, AStartNoHandlerTakesIsAnsweredAndEndsTheCycle) {
  ASSERT_TRUE(answers(ask(control(kStartFtpServer)), kControl, {kFtpStarted}));
  upload("kivapp");
  ASSERT_TRUE(answers(ask(control(kStopFtpServer)), kControl, {kFtpStopped}));
  EXPECT_TRUE(
      answers(ask(startUpgrade(kStation)), kSoftwareUpgrade, joined({{kInvalidDevice}, kStation})));
  EXPECT_FALSE(uploaded("kivapp"));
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

}  // namespace
}  // namespace update_test
}  // namespace e2e
