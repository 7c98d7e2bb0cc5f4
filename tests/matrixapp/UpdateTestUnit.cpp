/*
 * Builds and recognises update packets, and starts the unit they are exchanged with. SetUp()
 * writes the unit's EEPROM and flash contents first, then starts the process, waits until it is up
 * and connects the client. Tests then send a request through askFor(), which passes over unrelated
 * packets until a predicate, usually from answer(), accepts one or the time is up.
 */
#include "tests/matrixapp/UpdateTestUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/ImageDevice.h"
#include "platform/UnitFolder.h"

namespace e2e {

namespace update_unit {

namespace {
constexpr size_t kUidSize = 8;
// 4 header bytes and two Uids of 8 make 20.
constexpr size_t kAnswerHeaderSize = 20;  // header and both Uids
}  // namespace

Bytes control(uint8_t purpose) {
  // Byte 2 is the packet's size less 3: 4 + 8 + 8 + 1 = 21 bytes, hence 18. A field added here, or
  // in the other builders, needs its length changed too.
  return joined({{0x60, 0x60, 18, kControl}, kUnitUid, kManagement, {purpose}});
}

Bytes startUpgrade(const Bytes& target) {
  return joined(
      {{0x60, 0x60, 26, kSoftwareUpgrade}, kUnitUid, kManagement, {kStartUpgrade}, target});
}

Bytes statusRequest() {
  constexpr uint8_t kGet = 1;
  return joined({{0x60, 0x60, 20, kSoftwareUpdateStatus}, kUnitUid, kManagement, {kGet, 0, 0}});
}

Bytes multipleNet(uint8_t purpose, uint8_t updateType, const std::vector<Bytes>& devices) {
  // 22 bytes come before the device list. With one device the packet has 30 bytes, so the length
  // is 27, sent as 00 1B before the FF.
  const size_t length = 22 + kUidSize * devices.size() - 3;
  Bytes packet = joined({{uint8_t(length >> 8), uint8_t(length), 0xFF, kSoftwareUpdateMultipleNet},
                         kUnitUid,
                         kManagement,
                         {purpose, updateType}});
  for (const Bytes& device : devices) packet.insert(packet.end(), device.begin(), device.end());
  return packet;
}

bool answers(const Bytes& packet, uint8_t command, const Bytes& fields) {
  // The size is compared first, which keeps the indexing below within the packet. An answer has
  // the Uids the other way round from a request: the client's at 4 to 11, the unit's at 12 to 19.
  // Of the client's, only byte 6 is compared, at packet[10], as the unit changes bytes 2 to 5.
  return packet.size() == kAnswerHeaderSize + fields.size() && packet[3] == command &&
         packet[10] == 0x70 && slice(packet, 12, kUidSize) == kUnitUid &&
         slice(packet, kAnswerHeaderSize, fields.size()) == fields;
}

PacketWanted answer(uint8_t command, const Bytes& fields) {
  // `fields` is captured by copy, so the predicate may outlive the caller's temporary.
  return [command, fields](const Bytes& packet) { return answers(packet, command, fields); };
}

std::string hexPort(int port) {
  std::ostringstream text;
  text << "0x" << std::hex << port;
  return text.str();
}

}  // namespace update_unit

namespace {
constexpr size_t kNodeTable = 0x606800;  // flash: the cluster list's first slot
}  // namespace

// A failed ASSERT leaves SetUp() at once, and the test body is then not run. app_ or client_ may
// still be null at that point, which a derived TearDown() has to allow for.
void UpdateTestUnit::SetUp() {
  using update_unit::joined;
  app_ = std::make_unique<MatrixAppProcess>(std::initializer_list<MatrixAppProcess::Setting>{
      {"server_ports", "16"}, {"station_ports", "16"}, {"time_scale", unit_.timeScale}});
  app_->writeEeprom(eeprom::kUid, update_unit::kUnitUid);
  Bytes debug(eeprom::kDebugBlockSize, 0);
  debug[0] = eeprom::kDebugMarker;
  // Each switch number is its own index into the block, so it must lie between 1 and
  // kDebugBlockSize - 1; index 0 holds the marker.
  for (uint8_t n : unit_.debugSwitches) debug[n] = 1;
  app_->writeEeprom(eeprom::kDebugBlock, debug);
  if (unit_.snmp) app_->writeEeprom(eeprom::kSnmpState, {1});
  const Bytes node = joined({{1},
                             update_unit::kManagement,
                             {127, 0, 0, 1, 0, 0, 0x26, 0x06, 0, 0, 0, 1},
                             {0xFF, 0xFF, 0xFF}});
  // The blank image has to exist before the open below, which does not create the file. Without
  // clientAdmitted the list's slot stays as the blank image left it.
  ASSERT_TRUE(
      platform::ImageDevice::createBlank(app_->file("dev/fl"), platform::UnitFolder::kFlashSize));
  const int fd = ::open(app_->file("dev/fl").c_str(), O_WRONLY);
  if (unit_.clientAdmitted) {
    EXPECT_EQ(::pwrite(fd, node.data(), node.size(), kNodeTable), ssize_t(node.size()));
  }
  ::close(fd);
  ASSERT_TRUE(app_->start());
  ASSERT_TRUE(app_->waitUntilUp()) << app_->output();
  client_ = std::make_unique<ManagementClient>();
  ASSERT_TRUE(client_->connected());
}

Bytes UpdateTestUnit::awaitPacket(const update_unit::PacketWanted& wanted, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    const int leftMs =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    // Less than a millisecond left rounds down to 0, so at least 1 ms is asked for.
    Bytes packet = client_->receive(std::max(leftMs, 1));
    // An empty packet ends the wait early and is returned without asking `wanted`.
    if (packet.empty() || wanted(packet)) return packet;
  }
  return {};
}

Bytes UpdateTestUnit::askFor(const Bytes& request, const update_unit::PacketWanted& wanted,
                             int timeoutMs) {
  // A failed send is recorded as a test failure, yet the wait still takes place.
  EXPECT_TRUE(client_->send(request));
  return awaitPacket(wanted, timeoutMs);
}

void UpdateTestUnit::storeUpload(const std::string& name, const Bytes& bytes) const {
  // An existing file of that name is replaced. The stream closes on return, so the bytes are
  // handed over before the test's next request.
  std::ofstream out(app_->file(update_unit::kUploadFolder + name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace e2e
