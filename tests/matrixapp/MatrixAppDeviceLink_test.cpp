// matrixapp with simulated stations on a unit of 16 station and 16 server
// ports: pings and echoes, the switch's own identity blocks, the link
// report to a management client over TCP, and peripheral packets passed
// between stations. The simulators build and read every packet byte by
// byte, on their own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "sim/SimPackets.h"
#include "sim/SimUserStation.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace {

constexpr uint16_t kUnitTcpPort = 9734;
constexpr uint8_t kSwitchFamily = 0x20;
constexpr uint8_t kStationFamily = 0x40;
constexpr uint8_t kPodFamily = 0x10;
constexpr int kReplyMs = 5000;

const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, kSwitchFamily, 0x10};
const Bytes kManagementUid = {0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

using sim::slice;

// A unit of 16 + 16 ports with its Uid set and the debug switches given.
std::unique_ptr<MatrixAppProcess> startUnit(std::initializer_list<uint8_t> debugSwitches = {}) {
  auto app = std::make_unique<MatrixAppProcess>(std::initializer_list<MatrixAppProcess::Setting>{
      {"server_ports", "16"}, {"station_ports", "16"}});
  app->writeEeprom(eeprom::kUid, kUnitUid);
  if (debugSwitches.size() > 0) {
    app->writeEeprom(eeprom::kDebugBlock, {eeprom::kDebugMarker});
    for (uint8_t n : debugSwitches) app->writeEeprom(eeprom::kDebugBlock + n, {1});
  }
  return app;
}

// The management application on the unit's TCP port.
class ManagementClient {
 public:
  ManagementClient() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kUnitTcpPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~ManagementClient() { ::close(fd_); }
  bool connected() const { return connected_; }

  bool send(const Bytes& packet) {
    return ::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(packet.size());
  }

  // The next long-form packet, empty when none came whole within timeoutMs.
  Bytes receiveLongForm(int timeoutMs = kReplyMs) {
    Bytes header = receiveExactly(4, timeoutMs);
    if (header.size() != 4) return {};
    size_t rest = ((size_t{header[0]} << 8) | header[1]) + 3 - 4;
    return concat({header, receiveExactly(rest, timeoutMs)});
  }

  // StatusRequest to the unit; its ZorReportNet.
  Bytes linkReport() {
    if (!send(sim::addressedPacket(sim::command::kStatusRequest, kUnitUid, kManagementUid, {0})))
      return {};
    return receiveLongForm();
  }

 private:
  Bytes receiveExactly(size_t count, int timeoutMs) {
    Bytes bytes(count);
    size_t got = 0;
    while (got < count) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) != 1) break;
      ssize_t n = ::recv(fd_, bytes.data() + got, count - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }

  int fd_ = -1;
  bool connected_ = false;
};

// The 12-byte link record of a station found by a ping: port, state 0, its
// Uid, its own link number 1, no users.
Bytes stationRecord(const sim::SimUserStation& station) {
  return concat({{static_cast<uint8_t>(station.port()), 0}, station.uid(), {1, 0}});
}

// The report's link records, polled until `count` are listed (the station
// acknowledged its echo just before the switch took it).
Bytes reportWith(ManagementClient& client, size_t count) {
  Bytes report;
  for (int attempt = 0; attempt < 50; ++attempt) {
    report = client.linkReport();
    if (report.size() >= 20 + 12 * count) break;
    ::usleep(20000);
  }
  return report;
}

std::unique_ptr<sim::SimUserStation> plugStation(const MatrixAppProcess& app, int port) {
  auto station = std::make_unique<sim::SimUserStation>(app.folder(), port);
  EXPECT_TRUE(station->plugIn());
  return station;
}

// The station pings the switch; the switch echoes and pings back, and the
// station echoes (the simulator answers by itself).
void pingEachOther(sim::SimUserStation& station) {
  ASSERT_EQ(station.deliver(sim::devicePing()), BdtpAckCode::AckOk);
  ASSERT_TRUE(station.waitFor(sim::command::kDeviceEcho));
  ASSERT_TRUE(station.waitFor(sim::command::kDevicePing));
}

TEST(MatrixAppDeviceLink, StationPingIsEchoedAndItsEchoIsRecordedForTheReport) {
  auto app = startUnit();
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(app->waitUntilUp()) << app->output();
  ManagementClient client;
  ASSERT_TRUE(client.connected());

  // No links yet: 20 bytes, from the unit to the client (whose connection
  // number the unit wrote into bytes 2..5 of the Uid it answers).
  Bytes empty = client.linkReport();
  ASSERT_EQ(empty.size(), 20u);
  EXPECT_EQ(slice(empty, 0, 4), (Bytes{0x00, 0x11, 0xFF, 0x4C}));
  EXPECT_EQ(empty[10], 0x70);
  EXPECT_EQ(slice(empty, 12, 8), kUnitUid);

  auto station3 = plugStation(*app, 3);
  ASSERT_EQ(station3->deliver(sim::devicePing()), BdtpAckCode::AckOk);
  std::optional<Bytes> echo = station3->waitFor(sim::command::kDeviceEcho);
  ASSERT_TRUE(echo);
  EXPECT_EQ(*echo, concat({{0x70, 0x70, 0x0A, 0x71}, kUnitUid, {0x03}}));
  std::optional<Bytes> ping = station3->waitFor(sim::command::kDevicePing);
  ASSERT_TRUE(ping);
  EXPECT_EQ(*ping, (Bytes{0x70, 0x70, 0x01, 0x70}));

  auto station1 = plugStation(*app, 1);
  pingEachOther(*station1);

  // One record per link in ascending port order.
  Bytes report = reportWith(client, 2);
  EXPECT_EQ(slice(report, 0, 4), (Bytes{0x00, 0x29, 0xFF, 0x4C}));
  EXPECT_EQ(slice(report, 20, 24), concat({stationRecord(*station1), stationRecord(*station3)}));
  EXPECT_TRUE(station3->problems().empty());
}

TEST(MatrixAppDeviceLink, EchoesOfInvalidUidsOrOfTheWrongSideAreNotRecorded) {
  auto app = startUnit({1});
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(app->waitUntilUp()) << app->output();

  auto badFamilyByte = plugStation(*app, 2);
  Bytes uid = badFamilyByte->uid();
  uid[0] = 0x04;
  badFamilyByte->setUid(uid);
  auto podOnStationPort = plugStation(*app, 4);
  podOnStationPort->setUid(sim::deviceUid(kPodFamily, 0x0123));
  for (sim::SimUserStation* station : {badFamilyByte.get(), podOnStationPort.get()}) {
    pingEachOther(*station);
    // Its echo was taken before this second ping on the same link.
    ASSERT_EQ(station->deliver(sim::devicePing()), BdtpAckCode::AckOk);
    ASSERT_TRUE(station->waitFor(sim::command::kDeviceEcho));
  }
  ManagementClient client;
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(client.linkReport().size(), 20u);
  EXPECT_TRUE(
      app->waitForOutput("DeviceEchoZor::process() - Invalid Device Family UID "
                         "[0x04:0x1A:0x0E:000002:0x40:0x10] Connected on port 0x2"));
  EXPECT_TRUE(app->waitForOutput("[0x01:0x1A:0x0E:000123:0x10:0x10] on the wrong side"));
}

// The blocks of a block list, each checked to lie inside it; nothing when
// the list does not parse.
std::optional<std::vector<Bytes>> blocksOf(const Bytes& list) {
  std::vector<Bytes> blocks;
  size_t at = 0;
  while (at < list.size()) {
    const size_t length = list[at];
    if (length < 1 || at + 1 + length > list.size()) return std::nullopt;
    blocks.push_back(slice(list, at + 1, length));
    at += 1 + length;
  }
  return blocks;
}

TEST(MatrixAppDeviceLink, ComponentIdRequestIsAnsweredWithTheSwitchsParsableBlockList) {
  auto app = startUnit();
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(app->waitUntilUp()) << app->output();
  auto station = plugStation(*app, 5);
  ASSERT_EQ(station->deliver(sim::componentIdRequest()), BdtpAckCode::AckOk);
  std::optional<Bytes> response = station->waitFor(sim::command::kComponentIdResponse);
  ASSERT_TRUE(response);
  ASSERT_GE(response->size(), 4u);
  EXPECT_EQ(slice(*response, 0, 2), (Bytes{0x60, 0x60}));
  EXPECT_EQ(size_t{(*response)[2]} + 3, response->size());

  std::optional<std::vector<Bytes>> blocks = blocksOf(slice(*response, 4, response->size() - 4));
  ASSERT_TRUE(blocks) << sim::hexText(*response);
  ASSERT_FALSE(blocks->empty());
  const Bytes& hardware = blocks->front();
  EXPECT_EQ(hardware[0], sim::block::kHardware);
  EXPECT_EQ(size_t{hardware[8]}, blocks->size());  // the hardware block counts the blocks
  int identities = 0;
  for (const Bytes& block : *blocks) {
    if (block[0] != sim::block::kIdentity) continue;
    ++identities;
    EXPECT_EQ(block.size(), 33u);
    EXPECT_EQ(slice(block, 1, 8), kUnitUid);
  }
  EXPECT_EQ(identities, 1);
}

TEST(MatrixAppDeviceLink, StatusRequestFromAStationGetsNoAnswer) {
  auto app = startUnit();
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(app->waitUntilUp()) << app->output();
  auto station = plugStation(*app, 7);
  ASSERT_EQ(station->deliver(
                sim::addressedPacket(sim::command::kStatusRequest, kUnitUid, station->uid(), {0})),
            BdtpAckCode::AckOk);
  // The ping after it is answered after it was dealt with.
  pingEachOther(*station);
  EXPECT_FALSE(station->waitFor(sim::command::kZorReportNet, {}, 0));
}

TEST(MatrixAppDeviceLink, PeripheralPacketsAreForwardedAndPrinted) {
  auto app = startUnit({1, 3});
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(app->waitUntilUp()) << app->output();
  auto from = plugStation(*app, 3);
  auto to = plugStation(*app, 6);
  pingEachOther(*from);
  pingEachOther(*to);
  // A station's echo is taken after it was acknowledged; until the unit has
  // taken it, a packet for that station finds it not connected and is dropped.
  ManagementClient client;
  ASSERT_TRUE(client.connected());
  ASSERT_EQ(reportWith(client, 2).size(), 20u + 2 * 12) << "both stations listed";

  // Keyboard and mouse state for the other station: passed on unchanged.
  const Bytes status = {0x11, 0x04, 0x1F, 1, 0, 1, 2, 1, 60};
  const Bytes forOther = sim::addressedPacket(0xA9, to->uid(), from->uid(), status);
  ASSERT_EQ(from->deliver(forOther), BdtpAckCode::AckOk);
  std::optional<Bytes> passed = to->waitFor(0xA9);
  ASSERT_TRUE(passed);
  EXPECT_EQ(*passed, forOther);

  // The same for the switch: printed (switch 3) and only noted.
  ASSERT_EQ(from->deliver(sim::addressedPacket(0xA9, kUnitUid, from->uid(), status)),
            BdtpAckCode::AckOk);
  EXPECT_TRUE(app->waitForOutput(
      " Ps2PeripheralStatus  :Header[0x60:0x60:26:0xA9] Dest[0x01:0x1A:0x0E:000042:0x20:0x10] "
      "Src[0x01:0x1A:0x0E:000003:0x40:0x10] Info: << Kbd Mode[USB]LedsOn[CAP]Rate[0x1F] >>"
      "MseStatus[YES]MsePrompt[NO]MseScaleNormal[YES]MseScrollDriverType[5 BUTTON]"
      "Resolution[1]Rate[60]>>"))
      << app->output();
  EXPECT_TRUE(
      app->waitForOutput(" processing the Ps2PeripheralStatusZor packet (only done in kiv) /n"));

  // A tone sequence goes to the server port the station is switched to: this
  // one is switched to none.
  ASSERT_EQ(from->deliver({0x70, 0x70, 0x04, 0x43, 5, 0, 8}), BdtpAckCode::AckOk);
  EXPECT_TRUE(app->waitForOutput(" PFZor::ToneSequenceRequest but No Switch from Port 0x3"));
  // Keyboard LEDs are not the switch's business.
  ASSERT_EQ(from->deliver({0x70, 0x70, 0x02, 0x22, 0x02}), BdtpAckCode::AckOk);
  EXPECT_TRUE(
      app->waitForOutput(" PacketFactoryZor Error : Packet type 0x[22] Not Implemented yet"));
}

}  // namespace
}  // namespace e2e
