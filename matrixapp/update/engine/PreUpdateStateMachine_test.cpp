// The ping before an update, against a scripted station on a simulated
// unit: the station's echo names the destination; a short echo or none
// ends the wait.
#include "matrixapp/update/engine/PreUpdateStateMachine.h"

#include <gtest/gtest.h>

#include "matrixapp/testing/StationLinkFixture.h"
#include "matrixapp/update/engine/UnitIdBytes.h"
#include "sim/SimUpdatePackets.h"

namespace pre_update_test {
namespace {

using bdtp_test::Bytes;
using bdtp_test::thrownBy;
using bdtp_test::unitIdOf;
using sim::LoaderStep;

constexpr uint8_t kDevicePing = 0x70;
// Unit milliseconds the state machine waits for the echo.
constexpr uint64_t kEchoWaitMs = 10000;
// Real milliseconds a station keeps polling: three times the echo's wait.
constexpr int kKeepPollingMs = 3000;

Bytes bytesOf(const classlib::CorvaneUid& unitId) {
  const UnitIdBytes bytes = unitIdBytes(unitId);
  return Bytes(bytes.begin(), bytes.end());
}

class PreUpdateOnStation : public station_link::StationLinkTest {
 protected:
  // Runs the wait for the echo; what it threw ("nothing" when it filled
  // `destination`).
  std::string getDestination(classlib::CorvaneUid& destination) {
    PreUpdateStateMachine machine(*socket_, unitIdOf(station_link::kSwitchUnitId));
    return thrownBy([&] { machine.getDestinationUid(destination); });
  }
};

TEST_F(PreUpdateOnStation, TheEchoNamesTheDestinationWhateverCameFirst) {
  connect();
  // A sector request before the echo is dropped unread.
  station_->setSilent(true);
  const Bytes echo = sim::deviceEcho(station_->uid(), 1);
  station_->start({LoaderStep::await(kDevicePing), LoaderStep::deliver(sim::sectorRequest(0)),
                   LoaderStep::deliver(echo)});
  classlib::CorvaneUid destination;
  EXPECT_EQ(getDestination(destination), "nothing");
  EXPECT_EQ(bytesOf(destination), station_->uid());
  finishStation();
  EXPECT_EQ(station_->packetsWith(kDevicePing), std::vector<Bytes>{sim::devicePing()});
}

TEST_F(PreUpdateOnStation, AStationThatAnswersItsPingItselfIsFound) {
  connect();
  station_->start({LoaderStep::await(kDevicePing)});
  classlib::CorvaneUid destination;
  EXPECT_EQ(getDestination(destination), "nothing");
  EXPECT_EQ(bytesOf(destination), station_->uid());
  finishStation();
}

TEST_F(PreUpdateOnStation, AShortEchoEndsTheWaitAtOnce) {
  connect();
  station_->setSilent(true);
  Bytes shortEcho = sim::deviceEcho(station_->uid(), 1);
  shortEcho.pop_back();  // 8 bytes: the unit id without the port
  shortEcho[2] = 0x09;
  station_->start({LoaderStep::await(kDevicePing), LoaderStep::deliver(shortEcho),
                   LoaderStep::pollFor(kKeepPollingMs)});
  classlib::CorvaneUid destination;
  EXPECT_EQ(getDestination(destination), "IoException: PreUpdateStateMachine::getDestinationUid");
  EXPECT_TRUE(station_->running());              // ended before the echo's time was up
  EXPECT_EQ(bytesOf(destination), Bytes(8, 0));  // left as it was
  stopStation();
}

TEST_F(PreUpdateOnStation, NoEchoEndsTheWaitOnTimeWhilePollsKeepArriving) {
  connect();
  station_->setSilent(true);
  station_->start({LoaderStep::pollFor(kKeepPollingMs)});
  const uint64_t start = unitNowMs();
  classlib::CorvaneUid destination;
  EXPECT_EQ(getDestination(destination),
            "InterruptedIoException: PreUpdateStateMachine::getDestinationUid");
  EXPECT_GE(unitNowMs() - start, kEchoWaitMs);
  EXPECT_TRUE(station_->running());
  stopStation();
}

}  // namespace
}  // namespace pre_update_test
