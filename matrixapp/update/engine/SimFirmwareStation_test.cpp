// The simulated station's loader against the update engine's device socket
// on a simulated unit: it answers pings, asks for the sectors of an image
// from 0 on after the upgrade command, stores them, checks the image on the
// run message and pings; and its knobs: no echo, a short echo, a stall
// while it polls on, a lower sector asked for.
#include "sim/SimFirmwareStation.h"

#include <gtest/gtest.h>

#include <memory>

#include "lib/lang/Exception.h"
#include "lib/testsupport/WaitUntil.h"
#include "matrixapp/update/engine/BdtpApplicationMessage.h"
#include "matrixapp/update/engine/BdtpTestSupport.h"
#include "matrixapp/update/engine/PaxonSocket.h"
#include "platform/TestUnit.h"
#include "sim/SimStationImage.h"
#include "sim/SimUpdatePackets.h"

namespace sim_firmware_station_test {
namespace {

using sim::Bytes;
using Kind = sim::SimFirmwareStation::Event::Kind;

// The socket's own unit id, repeated as the sender in upgrade commands and as the id in the
// switch's echo.
const Bytes kSwitchUid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x07, 0x20, 0x01};
constexpr int kPort = 3;
// Unit milliseconds (a tenth of them real) the switch waits for an answer.
constexpr int kAnswerMs = 20000;
// Waits for a first answer: 5000 unit ms are 500 real ms at the fixture's time scale of 0.1.
constexpr int kStartMs = 5000;
// In real milliseconds, unlike the two above: 300 real are 3000 unit ms, well within the 20000
// that take() waits by default, so a stalled request still arrives in time.
constexpr int kStallRealMs = 300;

// The length byte counts what follows it: command 1, station id 8, switch id 8 and the final
// upgrade byte 1 make 18. `station` must therefore be 8 bytes long.
Bytes upgradeCommand(const Bytes& station) {
  Bytes packet = {0x70, 0x70, 18, sim::transfer::kControl};
  packet.insert(packet.end(), station.begin(), station.end());
  packet.insert(packet.end(), kSwitchUid.begin(), kSwitchUid.end());
  packet.push_back(sim::transfer::kUpgradeFirmware);
  return packet;
}

// The sector number goes out high byte first, so sector 0x0102 becomes 0x01, 0x02.
Bytes sectorMessage(const Bytes& file, uint16_t number) {
  Bytes data = {sim::transfer::kFirmware,
                0,
                0,
                131,
                sim::transfer::kDownload,
                static_cast<uint8_t>(number >> 8),
                static_cast<uint8_t>(number)};
  // Both ends are clamped to the file, so a last sector may be short and a number past the end
  // gives an empty range instead of reading beyond the data.
  const size_t begin = std::min(file.size(), size_t{number} * sim::transfer::kSectorSize);
  const size_t end = std::min(file.size(), begin + sim::transfer::kSectorSize);
  data.insert(data.end(), file.begin() + static_cast<long>(begin),
              file.begin() + static_cast<long>(end));
  // Seven header bytes come before the data; whatever the file didn't fill, up to a whole sector,
  // becomes 0xFF.
  data.resize(7 + sim::transfer::kSectorSize, 0xFF);
  return sim::transferMessage(data);
}

Bytes runMessage() {
  return sim::transferMessage({sim::transfer::kFirmware, 0, 0, 1, sim::transfer::kRun});
}

class FirmwareStation : public ::testing::Test {
 protected:
  // The station is plugged in before the socket opens its device, and its loader starts only once
  // both ends exist. Port 3 and "/dev/dlout2" are the same link, as ports count from 1 and devices
  // from 0; change them together.
  FirmwareStation() {
    EXPECT_TRUE(unit_.env().startLinks());
    station_ = std::make_unique<sim::SimFirmwareStation>(unit_.folder(), kPort);
    EXPECT_TRUE(station_->plugIn());
    socket_ = std::make_unique<PaxonSocket>("/dev/dlout2", bdtp_test::unitIdOf(kSwitchUid));
    station_->start();
  }
  // The problems are read after the station has stopped, so those from its last exchanges also
  // fail the test.
  ~FirmwareStation() override {
    socket_.reset();
    station_->stop();
    for (const std::string& problem : station_->problems()) ADD_FAILURE() << problem;
  }

  // Byte 3 is the command and the payload starts at byte 4; the three bytes before them are not
  // passed on. `packet` needs at least four bytes, and a ping, having just four, gives a payload
  // of length 0.
  void send(const Bytes& packet) {
    socket_->send(std::make_unique<BdtpApplicationMessage>(0, packet[3], packet.data() + 4,
                                                           static_cast<int>(packet.size() - 4)));
  }
  // The next packet of the station; empty when none came in time.
  Bytes take(int unitMs = kAnswerMs) {
    try {
      // The content begins with the frame's sequence number, which depends on the station's
      // polling; dropping it lets tests compare packets alone.
      const Bytes content = bdtp_test::contentOf(*socket_->receive(unitMs));
      return Bytes(content.begin() + 1, content.end());
    } catch (classlib::Throwable* thrown) {
      // Exceptions are thrown as pointers, so the catcher deletes them. A time-out and any other
      // failure both end up as an empty packet.
      delete thrown;
      return {};
    }
  }
  // Serves `file` from sector 0 until the station's request past its end,
  // which gets the run message; the sectors asked for.
  std::vector<uint16_t> serve(const Bytes& file) {
    std::vector<uint16_t> asked;
    // Only the first request gets the short wait. An empty packet ends the loop too, so a station
    // that falls silent shows up as a list that is too short.
    for (Bytes request = take(kStartMs); !request.empty(); request = take()) {
      // Bytes 9 and 10 hold the sector number; the comparison with a freshly built request then
      // checks all the other bytes.
      const uint16_t sector = static_cast<uint16_t>(request[9] << 8 | request[10]);
      EXPECT_EQ(request, sim::sectorRequest(sector));
      asked.push_back(sector);
      // The request past the end is recorded before this test, so the list has one entry more than
      // the sectors sent: 0 to 6 means six sectors, then the run message.
      if (size_t{sector} * sim::transfer::kSectorSize >= file.size()) {
        send(runMessage());
        break;
      }
      send(sectorMessage(file, sector));
    }
    return asked;
  }
  size_t count(Kind kind) const { return station_->timesOf(kind).size(); }

  // Declared first and so destroyed last, after the station and the socket that work on it.
  platform::TestUnit unit_{{"time_scale", "0.1"}};
  std::unique_ptr<sim::SimFirmwareStation> station_;
  std::unique_ptr<PaxonSocket> socket_;
};

TEST_F(FirmwareStation, EchoesAPingThenLoadsAnImageAndPingsAfterItsRun) {
  send(sim::devicePing());
  EXPECT_EQ(take(kStartMs), sim::deviceEcho(station_->uid(), sim::SimUserStation::kOwnLinkPort));

  const Bytes file = sim::stationUpdateFile(700, 9);
  send(upgradeCommand(station_->uid()));
  EXPECT_EQ(serve(file), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(take(), sim::devicePing()) << "the new image starts and pings";
  send(sim::deviceEcho(kSwitchUid, kPort));
  // send() only queues the echo; the station gets it at a later poll, hence the wait.
  ASSERT_TRUE(classlib::testsupport::waitUntil(
      [&] { return !station_->packetsWith(sim::command::kDeviceEcho).empty(); }, 2000));
  EXPECT_EQ(station_->packetsWith(sim::command::kDeviceEcho).front(),
            sim::deviceEcho(kSwitchUid, kPort));

  const std::vector<sim::SimFirmwareStation::Image> images = station_->images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images[0].crcValid);
  EXPECT_EQ(images[0].file, file);
  // Counts whole sectors, including any padding in the last one, whereas `file` above must match
  // without it.
  EXPECT_EQ(images[0].sectors.size(), 6 * sim::transfer::kSectorSize);
}

TEST_F(FirmwareStation, ASecondUpgradeCommandStartsAFreshImage) {
  const Bytes first = sim::stationUpdateFile(600, 1);
  send(upgradeCommand(station_->uid()));
  EXPECT_EQ(take(kStartMs), sim::sectorRequest(0));
  send(sectorMessage(first, 0));
  // Taken before the second command, as serve() would otherwise find this old request for sector 1
  // ahead of the new one for sector 0.
  EXPECT_EQ(take(), sim::sectorRequest(1));
  const Bytes second = sim::stationUpdateFile(640, 2);
  send(upgradeCommand(station_->uid()));
  EXPECT_EQ(serve(second), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(take(), sim::devicePing());
  // The abandoned first load leaves no image behind.
  ASSERT_EQ(station_->images().size(), 1u);
  EXPECT_EQ(station_->images()[0].file, second);
}

TEST_F(FirmwareStation, AnUpgradeCommandForAnotherStationIsIgnored) {
  send(upgradeCommand(sim::deviceUid(0x40, 99)));
  // Packets leave the queue in order, so an echo to this ping shows that the station already had
  // the foreign command and passed over it.
  send(sim::devicePing());
  EXPECT_EQ(take(kStartMs), sim::deviceEcho(station_->uid(), sim::SimUserStation::kOwnLinkPort))
      << "the ping is the first thing answered";
  EXPECT_EQ(count(Kind::UpgradeCommand), 0u);
}

TEST_F(FirmwareStation, ASilentStationTakesThePingAndAnswersTheNextOne) {
  station_->failEchoes(sim::SimFirmwareStation::EchoFault::Silent, 1);
  send(sim::devicePing());
  // Waiting until the ping has arrived makes the following silence the station's own, not a ping
  // still on its way.
  ASSERT_TRUE(classlib::testsupport::waitUntil([&] { return count(Kind::SwitchPing) == 1; }, 2000));
  EXPECT_TRUE(take(1000).empty());
  EXPECT_EQ(count(Kind::EchoSent), 0u);
  send(sim::devicePing());
  EXPECT_EQ(take(), sim::deviceEcho(station_->uid(), sim::SimUserStation::kOwnLinkPort));
}

TEST_F(FirmwareStation, AShortEchoLacksThePortByte) {
  station_->failEchoes(sim::SimFirmwareStation::EchoFault::Short);
  send(sim::devicePing());
  // Length 9 is the command and the 8 id bytes; with the port it would be 10.
  Bytes expected = {0x70, 0x70, 9, sim::command::kDeviceEcho};
  expected.insert(expected.end(), station_->uid().begin(), station_->uid().end());
  EXPECT_EQ(take(kStartMs), expected);
  send(sim::devicePing());
  EXPECT_EQ(take(), expected) << "without end";
}

TEST_F(FirmwareStation, AskingForALowerSectorAfterTheKnobsSector) {
  // After sector 1 the station asks for sector 0, one time. The second load passes sector 1 again
  // without going back, which shows the knob is used up.
  station_->askAfter(1, 0, 1);
  const Bytes file = sim::stationUpdateFile(700, 3);
  send(upgradeCommand(station_->uid()));
  EXPECT_EQ(take(kStartMs), sim::sectorRequest(0));
  send(sectorMessage(file, 0));
  EXPECT_EQ(take(), sim::sectorRequest(1));
  send(sectorMessage(file, 1));
  EXPECT_EQ(take(), sim::sectorRequest(0));
  send(upgradeCommand(station_->uid()));
  EXPECT_EQ(serve(file), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6})) << "once only";
}

TEST_F(FirmwareStation, AskingForTheSameSectorAsOftenAsItComesAgain) {
  station_->askAfter(0, 0, 2);
  const Bytes file = sim::stationUpdateFile(700, 5);
  send(upgradeCommand(station_->uid()));
  EXPECT_EQ(take(kStartMs), sim::sectorRequest(0));
  for (int times = 0; times < 2; ++times) {
    send(sectorMessage(file, 0));
    EXPECT_EQ(take(), sim::sectorRequest(0)) << "again " << times;
  }
  // Sector 1 goes out although sector 0 was asked for last. The request for sector 2 that follows
  // shows the station had moved past sector 0 and the repeats had not shifted its position.
  send(sectorMessage(file, 1));
  EXPECT_EQ(take(), sim::sectorRequest(2)) << "then on, sector 0 stored once";
}

TEST_F(FirmwareStation, AStallDelaysTheNextRequestWhileThePollsGoOn) {
  station_->stallAfter(0, kStallRealMs, 1);
  const Bytes file = sim::stationUpdateFile(700, 4);
  send(upgradeCommand(station_->uid()));
  EXPECT_EQ(take(kStartMs), sim::sectorRequest(0));
  send(sectorMessage(file, 0));
  // Queued right behind the sector, so it reaches the station while the request for sector 1 is
  // held back.
  send(sim::devicePing());
  EXPECT_EQ(take(), sim::deviceEcho(station_->uid(), sim::SimUserStation::kOwnLinkPort))
      << "answered during the stall";
  EXPECT_EQ(take(), sim::sectorRequest(1));
  const auto stored = station_->timesOf(Kind::SectorStored);
  const auto asked = station_->timesOf(Kind::SectorAsked);
  // Sector 1 is never sent, so one sector is stored and two are asked for; asked[1] is the delayed
  // request, and the sizes are asserted before indexing.
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_GE(asked[1] - stored[0], std::chrono::milliseconds(kStallRealMs));
  EXPECT_LT(station_->timesOf(Kind::EchoSent).front(), asked[1]);
}

}  // namespace
}  // namespace sim_firmware_station_test
