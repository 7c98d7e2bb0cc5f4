// The unit's identity, debug switches and directory settings read and set by
// a management client over TCP 9734, and the control requests: reboot with
// its ZOR OFF event to the SNMP agent, the SNMP agent started from the
// console pipe, the encryption acknowledgement. A client whose address is
// not in the cluster list changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/ImageDevice.h"
#include "platform/UnitFolder.h"
#include "sim/SimPackets.h"
#include "tests/matrixapp/ManagementClient.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace configure_test {
namespace {

using Clock = std::chrono::steady_clock;

// The first four values are the action byte that opens a configure packet's fields. A request
// carries kSet or kGet; the unit replies with kResponse, or with kAck when it reports whether a
// directory change was taken.
constexpr uint8_t kSet = 0;
constexpr uint8_t kGet = 1;
constexpr uint8_t kResponse = 2;
constexpr uint8_t kAck = 3;
constexpr uint8_t kConfigure = 0xC0;
constexpr uint8_t kConfigureName = 0xC1;
constexpr uint8_t kConfigureUid = 0xC3;
constexpr uint8_t kConfigureDebug = 0xC6;
constexpr uint8_t kConfigureNet = 0xC7;
constexpr uint8_t kControl = 0x45;
constexpr uint8_t kEventDevice = 0x91;
constexpr uint8_t kPurposeName = 1;
constexpr uint8_t kPurposeUid = 8;
constexpr uint8_t kLdap = 32;
constexpr uint8_t kDisableLdap = 33;
constexpr uint8_t kSoftwareReset = 90;
constexpr uint8_t kUpdateSnmpSettings = 83;
constexpr uint8_t kEncryptionEnable = 149;
constexpr uint8_t kZorOff = 20;
constexpr size_t kLdapLoginMode = 1480;  // EEPROM: login mode, query mode, DNS 1..3
// 22 bytes precede the body (4 of header, two Uids of 8, action, purpose). The search name starts
// at body offset 179 and takes 120, so the password is at body offset 299, packet offset 321.
constexpr size_t kSearchPasswordInPacket = 22 + 179 + 120;
constexpr size_t kNodeTable = 0x606800;  // flash: the cluster list's first slot

const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, 0x20, 0x10};
// Differs from kUnitUid in one byte, 0x43 for 0x42, so the family byte 0x20 stays that of a
// switch.
const Bytes kNewUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x43, 0x20, 0x10};
const Bytes kManagement = {0, 0, 0, 0, 0, 0, 0x70, 0};
const Bytes kThisSwitchBroadcast = {0, 0, 0, 0, 0, 0, 0xF2, 0};
const Bytes kConsoleUid = {0x01, 0, 0, 0, 0, 0, 0x77, 0};

using sim::joined;

using sim::slice;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A ConfigureNet in the long form: `body` after the action and purpose.
Bytes configureNet(uint8_t action, uint8_t purpose, const Bytes& body = {}) {
  // The long form's length leaves out its first three bytes. A 470-byte body makes a packet of
  // 492, so the length is 489 and goes out as 0x01, 0xE9; with no body it is 19.
  const size_t total = 22 + body.size();
  return joined({{uint8_t((total - 3) >> 8), uint8_t(total - 3), 0xFF, kConfigureNet},
                 kUnitUid,
                 kManagement,
                 {action, purpose},
                 body});
}

// A settings block: login mode 3, primary "ldap.example" port 389 method
// 1, DNS 10.0.0.53 and 10.0.0.54, search name, password, base and uid.
Bytes settingsBody() {
  // Offsets are fixed and the block is zero-filled, so a shorter text ends in zeros and whatever
  // is not set reads back as zero. Tests compare all 470 bytes with what the unit returns.
  Bytes body(470, 0);
  body[0] = 3;
  const std::string host = "ldap.example";
  std::copy(host.begin(), host.end(), body.begin() + 1);
  // Ports are big-endian: 0x01, 0x85 is 389. The second server's port and method follow at 164 to
  // 166, while its host name stays empty.
  body[81] = 0x01;
  body[82] = 0x85;
  body[83] = 1;
  body[164] = 0x01;
  body[165] = 0x85;
  body[166] = 1;
  // Only eight bytes are filled. The third DNS address, at 175 to 178, stays zero, which is why
  // the resolver file is expected to have two lines.
  const Bytes dns = {10, 0, 0, 53, 10, 0, 0, 54};
  std::copy(dns.begin(), dns.end(), body.begin() + 167);
  for (const auto& [offset, text] : std::initializer_list<std::pair<size_t, std::string>>{
           {179, "cn=reader"}, {299, "s3cret"}, {329, "dc=example"}, {409, "uid"}})
    std::copy(text.begin(), text.end(), body.begin() + offset);
  body[469] = 1;
  return body;
}

// The connection number the unit wrote into bytes 2..5 of the client's Uid
// is left out: the rest of an answer is compared.
bool answers(const Bytes& packet, uint8_t command, const Bytes& fields) {
  // The size test comes first so that an empty answer gives false instead of being indexed. Bytes
  // 4 to 11 are the receiver, of which only the family byte is compared, and 12 to 19 the sender.
  // `fields` is matched as a prefix: a longer answer passes, so tests that care about the length
  // check it themselves.
  return packet.size() >= 20 + fields.size() && packet[3] == command && packet[10] == 0x70 &&
         slice(packet, 12, 8) == kUnitUid && slice(packet, 20, fields.size()) == fields;
}

// A unit of 16 + 16 ports with its Uid, debug switch 1 and, when
// `clientInClusterList`, 127.0.0.1 (the client) in its cluster list.
std::unique_ptr<MatrixAppProcess> makeUnit(bool clientInClusterList, bool snmpEnabled = false) {
  // Returns the unit prepared but not started: Uid, switches and cluster list have to be in the
  // images before the program runs.
  auto app = std::make_unique<MatrixAppProcess>(std::initializer_list<MatrixAppProcess::Setting>{
      {"server_ports", "16"}, {"station_ports", "16"}});
  app->writeEeprom(eeprom::kUid, kUnitUid);
  // Switch n is the byte at n in this block, after the marker at 0.
  Bytes debug(eeprom::kDebugBlockSize, 0);
  debug[0] = eeprom::kDebugMarker;
  debug[1] = 1;
  app->writeEeprom(eeprom::kDebugBlock, debug);
  app->writeEeprom(eeprom::kSnmpState, {uint8_t(snmpEnabled ? 1 : 0)});
  if (clientInClusterList) {
    // node 1, the management software at 127.0.0.1:9734, sync ok, live
    const Bytes node = joined(
        {{1}, kManagement, {127, 0, 0, 1, 0, 0, 0x26, 0x06, 0, 0, 0, 1}, {0xFF, 0xFF, 0xFF}});
    // The image has to exist at full size first, because the open below does not create it. These
    // checks are EXPECT since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(
        platform::ImageDevice::createBlank(app->file("dev/fl"), platform::UnitFolder::kFlashSize));
    const int fd = ::open(app->file("dev/fl").c_str(), O_WRONLY);
    // The record is 24 bytes, written to the first slot. Its port bytes 0x26, 0x06 are 9734.
    EXPECT_EQ(::pwrite(fd, node.data(), node.size(), kNodeTable), ssize_t(node.size()));
    ::close(fd);
  }
  return app;
}

class MatrixAppConfigure : public ::testing::Test {
 protected:
  // Called by each test instead of SetUp, because the cluster list and the SNMP state must be
  // chosen before the program starts.
  void start(bool clientInClusterList, bool snmpEnabled = false) {
    app_ = makeUnit(clientInClusterList, snmpEnabled);
    ASSERT_TRUE(app_->start());
    ASSERT_TRUE(app_->waitUntilUp()) << app_->output();
    client_ = std::make_unique<ManagementClient>();
    ASSERT_TRUE(client_->connected());
  }
  // Sends `request` and returns the answer (empty when none came).
  Bytes ask(const Bytes& request, int timeoutMs = ManagementClient::kReplyMs) {
    // The next packet is taken whatever its command is, so callers judge it with answers().
    // Requests go one at a time; an answer arriving after the wait would be taken for that of the
    // following request.
    EXPECT_TRUE(client_->send(request));
    return client_->receive(timeoutMs);
  }
  // Sends `request`; true when nothing came back within a short wait.
  bool unanswered(const Bytes& request) { return ask(request, 500).empty(); }

  std::unique_ptr<MatrixAppProcess> app_;
  std::unique_ptr<ManagementClient> client_;
};

TEST_F(MatrixAppConfigure, AnAdmittedClientReadsAndSetsTheUnitsIdentityAndDebugSwitches) {
  start(true);
  const Bytes originalName = app_->readEeprom(eeprom::kName, eeprom::kNameSize);
  EXPECT_TRUE(
      answers(ask(sim::addressedPacket(kConfigure, kUnitUid, kManagement, {kGet, kPurposeUid})),
              kConfigureUid, joined({{kResponse}, kUnitUid})));
  EXPECT_TRUE(
      answers(ask(sim::addressedPacket(kConfigure, kUnitUid, kManagement, {kGet, kPurposeName})),
              kConfigureName, joined({{kResponse}, originalName})));

  // A name sent to the broadcast Uid is answered but not stored: the reply carries the old name.
  // The same request sent to the unit's own Uid below does change it.
  EXPECT_TRUE(answers(ask(sim::addressedPacket(kConfigureName, kThisSwitchBroadcast, kManagement,
                                               joined({{kSet}, sim::nameField("everyone")}))),
                      kConfigureName, joined({{kResponse}, originalName})));
  EXPECT_EQ(app_->readEeprom(eeprom::kName, eeprom::kNameSize), originalName);
  EXPECT_TRUE(answers(ask(sim::addressedPacket(kConfigureName, kUnitUid, kManagement,
                                               joined({{kSet}, sim::nameField("zor-e2e")}))),
                      kConfigureName, joined({{kResponse}, sim::nameField("zor-e2e")})));
  EXPECT_EQ(app_->readEeprom(eeprom::kName, eeprom::kNameSize), sim::nameField("zor-e2e"));

  // Setting a switch brings no answer, so the EEPROM byte is the only evidence; the short wait
  // also gives the unit time to write it.
  EXPECT_TRUE(unanswered(sim::addressedPacket(kConfigureDebug, kUnitUid, kManagement, {kSet, 5})));
  EXPECT_EQ(app_->readEeprom(eeprom::kDebugBlock + 5, 1), Bytes{1});

  EXPECT_TRUE(answers(
      ask(sim::addressedPacket(kConfigureUid, kUnitUid, kManagement, joined({{kSet}, kNewUid}))),
      kConfigureUid, joined({{kResponse}, kUnitUid})))
      << "answered with the Uid in use";
  // The new Uid is stored at once but used only after a restart, which the rest of the test goes
  // through.
  EXPECT_EQ(app_->readEeprom(eeprom::kUid, 8), kNewUid);

  client_.reset();
  app_->stop();
  ::unlink(app_->file("var/state/leds").c_str());  // up again once the power LED is
  ASSERT_TRUE(app_->start());
  ASSERT_TRUE(app_->waitUntilUp()) << app_->output();
  client_ = std::make_unique<ManagementClient>();
  ASSERT_TRUE(client_->connected());
  // Addressed to the new Uid. answers() does not fit here because it insists on kUnitUid as the
  // sender, so the sender at 12 and the reported Uid at 21, after the action byte, are compared
  // directly.
  const Bytes answer =
      ask(sim::addressedPacket(kConfigure, kNewUid, kManagement, {kGet, kPurposeUid}));
  EXPECT_EQ(slice(answer, 12, 8), kNewUid) << "the new Uid after the restart";
  EXPECT_EQ(slice(answer, 21, 8), kNewUid);
}

TEST_F(MatrixAppConfigure, DirectorySettingsAreResetReadAndSetWithTheResolverFile) {
  start(true);
  // 22 bytes and one result byte.
  EXPECT_EQ(ask(configureNet(kSet, kDisableLdap)).size(), 23u);
  const Bytes defaults = ask(configureNet(kGet, kLdap));
  ASSERT_EQ(defaults.size(), 492u);
  // The third value is the first body byte, the login mode, which is 1 after the reset. The port
  // at packet offset 103 is body offset 81.
  EXPECT_TRUE(answers(defaults, kConfigureNet, {kResponse, kLdap, 1}));
  EXPECT_EQ(slice(defaults, 103, 2), (Bytes{0x01, 0x85}));
  EXPECT_EQ(app_->readFile("etc/resolv.conf"), "");

  const Bytes acknowledged = ask(configureNet(kSet, kLdap, settingsBody()));
  EXPECT_TRUE(answers(acknowledged, kConfigureNet, {kAck, kLdap, 1})) << acknowledged.size();
  EXPECT_EQ(app_->readFile("etc/resolv.conf"), "nameserver 10.0.0.53\nnameserver 10.0.0.54\n");
  EXPECT_EQ(app_->readEeprom(kLdapLoginMode, 1), Bytes{3});
  const Bytes current = ask(configureNet(kGet, kLdap));
  ASSERT_EQ(current.size(), 492u);
  EXPECT_EQ(slice(current, 22, 470), settingsBody()) << "the search password for this client";

  // Turns "dc=example" into "dc", a newline and "example". The unit must refuse the whole block
  // with result 0 and keep the settings stored before.
  Bytes withNewline = settingsBody();
  withNewline[329 + 2] = '\n';
  EXPECT_TRUE(
      answers(ask(configureNet(kSet, kLdap, withNewline)), kConfigureNet, {kAck, kLdap, 0}));
  EXPECT_EQ(slice(ask(configureNet(kGet, kLdap)), 22, 470), settingsBody());
}

TEST_F(MatrixAppConfigure, AClientOutsideTheClusterListChangesNothing) {
  start(false);
  // The whole EEPROM is kept for comparison because some refusals cannot be seen in the answers: a
  // refused name or Uid is answered with the current value, and a debug switch is not answered
  // either way.
  const Bytes eepromBefore = app_->readEeprom(0, MatrixAppProcess::kEepromSize);

  EXPECT_TRUE(answers(ask(sim::addressedPacket(kConfigureName, kUnitUid, kManagement,
                                               joined({{kSet}, sim::nameField("stolen")}))),
                      kConfigureName,
                      joined({{kResponse}, app_->readEeprom(eeprom::kName, eeprom::kNameSize)})));
  EXPECT_TRUE(answers(
      ask(sim::addressedPacket(kConfigureUid, kUnitUid, kManagement, joined({{kSet}, kNewUid}))),
      kConfigureUid, joined({{kResponse}, kUnitUid})));
  EXPECT_TRUE(unanswered(sim::addressedPacket(kConfigureDebug, kUnitUid, kManagement, {kSet, 13})));
  EXPECT_TRUE(
      answers(ask(configureNet(kSet, kLdap, settingsBody())), kConfigureNet, {kAck, kLdap, 0}));
  EXPECT_TRUE(
      answers(ask(configureNet(kSet, kDisableLdap)), kConfigureNet, {kAck, kDisableLdap, 0}));
  const Bytes settings = ask(configureNet(kGet, kLdap));
  ASSERT_EQ(settings.size(), 492u);
  // The settings can still be read, but the 30 password bytes come back as zeros.
  EXPECT_EQ(slice(settings, kSearchPasswordInPacket, 30), Bytes(30, 0));
  EXPECT_TRUE(unanswered(sim::addressedPacket(kControl, kUnitUid, kManagement, {kSoftwareReset})));

  EXPECT_EQ(app_->readEeprom(0, MatrixAppProcess::kEepromSize), eepromBefore);
  EXPECT_EQ(app_->readFile("etc/resolv.conf"), "");
  EXPECT_FALSE(contains(app_->readFile("var/log/devices.log"), "reboot"));
}

// The SNMP agent's pipe, opened for reading as the agent would.
class SnmpPipe {
 public:
  // Opening a pipe for reading with O_NONBLOCK succeeds even when no writer has it open yet.
  explicit SnmpPipe(const MatrixAppProcess& app)
      : fd_(::open(app.file("dev/snmpFromMainApp").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~SnmpPipe() { ::close(fd_); }
  bool open() const { return fd_ >= 0; }

  // Every byte that arrives within timeoutMs.
  Bytes read(int timeoutMs) {
    Bytes all;
    // Runs for the full time even after data has come, since more may follow. Polling in steps of
    // 50 ms keeps the deadline checked, and a read that gives nothing adds nothing.
    for (auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
         Clock::now() < deadline;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      uint8_t chunk[4096];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n > 0) all.insert(all.end(), chunk, chunk + n);
    }
    return all;
  }

 private:
  int fd_;
};

TEST_F(MatrixAppConfigure, ARebootTellsTheSnmpAgentTheSwitchGoesOffAndIsRequested) {
  start(true, true);
  SnmpPipe agent(*app_);
  ASSERT_TRUE(agent.open());
  // The reboot is requested only once the unit holds the pipe, so that its event has somewhere to
  // go.
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return app_->holdsOpen("dev/snmpFromMainApp"); },
                                        MatrixAppProcess::kUpTimeoutMs))
      << "the unit opens its end";
  EXPECT_TRUE(unanswered(sim::addressedPacket(kControl, kUnitUid, kManagement, {kSoftwareReset})));
  EXPECT_TRUE(app_->waitForFileText("var/log/devices.log", "reboot (not carried out)"));
  const Bytes event = sim::addressedPacket(
      kEventDevice, {0, 0, 0, 0, 0, 0, 0x75, 0}, kUnitUid,
      joined({{kZorOff}, kUnitUid, app_->readEeprom(eeprom::kName, eeprom::kNameSize), {0, 0}}));
  const Bytes pipe = agent.read(1000);
  // Searched for rather than compared, as other bytes may surround the event on the pipe.
  EXPECT_NE(std::search(pipe.begin(), pipe.end(), event.begin(), event.end()), pipe.end())
      << pipe.size() << " bytes on the agent's pipe";
}

TEST_F(MatrixAppConfigure, TheConsoleStartsTheSnmpAgentOnceSnmpIsEnabled) {
  start(true, false);
  EXPECT_FALSE(contains(app_->readFile("var/log/commands.log"), "snmpd"));
  // Changed while the program runs; the control packet then makes it act on the new state.
  app_->writeEeprom(eeprom::kSnmpState, {1});
  const Bytes control =
      sim::addressedPacket(kControl, kUnitUid, kConsoleUid, {kUpdateSnmpSettings});
  // The ten-byte header ends with the packet's length, here 21: 4 of header, 16 of Uids and one
  // field. The cast leaves room for at most 255.
  Bytes message = {0, 0, 0, 10, 1, 2, 0, 0, 0, uint8_t(control.size())};
  message.insert(message.end(), control.begin(), control.end());
  // With O_NONBLOCK the open fails if the unit is not reading the pipe, where a plain open would
  // hang the test.
  const int fd = ::open(app_->file("dev/serialToMainApp").c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  // One write of so few bytes enters the pipe undivided, header and packet together.
  EXPECT_EQ(::write(fd, message.data(), message.size()), ssize_t(message.size()));
  ::close(fd);
  EXPECT_TRUE(app_->waitForFileText("var/log/commands.log", "snmpd"));
}

TEST_F(MatrixAppConfigure, EncryptionEnableIsAcknowledged) {
  // The client is left out of the cluster list on purpose: this request is acknowledged all the
  // same, with 151 and not the 149 that was sent.
  start(false);
  EXPECT_TRUE(
      answers(ask(sim::addressedPacket(kControl, kUnitUid, kManagement, {kEncryptionEnable})),
              kControl, {151}));
}

}  // namespace
}  // namespace configure_test
}  // namespace e2e
