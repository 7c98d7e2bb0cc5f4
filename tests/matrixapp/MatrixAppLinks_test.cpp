// matrixapp's links and network as a process: a user station polling on its
// link socket, and an event from a station broadcast to the management
// application when there is no cluster node list.
#include <gtest/gtest.h>

#include "sim/SimUserStation.h"
#include "tests/matrixapp/BroadcastListener.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace {

TEST(MatrixAppLinks, StationPollWithSequence7IsAnsweredOnItsLink) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
  sim::SimUserStation station(app.folder(), 1);
  ASSERT_TRUE(station.plugIn());
  std::optional<sim::LinkFrame> answer = station.poll(7);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->wire, (Bytes{0x9B, 0x87, 0x60, 0x60, 0x01, 0x04, 0x7D, 0x9C}));
  EXPECT_TRUE(station.problems().empty()) << station.problems().front();
}

TEST(MatrixAppLinks, WithoutNodeListAStationEventIsBroadcastWithTheConfigurationIdTag) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.writeEeprom(eeprom::kConfigId, {0x0A, 0x1B, 0x2C}));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
  BroadcastListener listener;
  ASSERT_TRUE(listener.bound());
  sim::SimUserStation station(app.folder(), 1);
  ASSERT_TRUE(station.plugIn());

  // A user event (0x90) from the station to the management application
  // (destination family 0x70): the switch hands it to its event sender.
  const Bytes destination = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00};
  const Bytes source = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x40, 0x10};
  Bytes event = {0x60, 0x60, 0x00, 0x90};
  event.insert(event.end(), destination.begin(), destination.end());
  event.insert(event.end(), source.begin(), source.end());
  event.insert(event.end(), {0x05, 0x42});
  event[2] = static_cast<uint8_t>(event.size() - 3);
  ASSERT_EQ(station.deliver(event), BdtpAckCode::AckOk);

  Bytes expected = {0x01, 0x00, 0x00, 0x0A, 0x1B, 0x2C, 0xAA, 0xA0};
  expected.insert(expected.end(), event.begin(), event.end());
  Bytes datagram;
  for (int i = 0; i < 10 && datagram != expected; ++i) datagram = listener.receive(1000);
  EXPECT_EQ(datagram, expected);
}

}  // namespace
}  // namespace e2e
