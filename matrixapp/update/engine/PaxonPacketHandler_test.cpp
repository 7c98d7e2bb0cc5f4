// Dispatch of received link packets by command code, and the echo handler
// that collects a station's unit id.
#include "matrixapp/update/engine/PaxonPacketHandler.h"

#include <gtest/gtest.h>

#include <vector>

#include "matrixapp/update/engine/BdtpApplicationMessage.h"
#include "matrixapp/update/engine/BdtpTestSupport.h"
#include "matrixapp/update/engine/DeviceEchoHandler.h"
#include "matrixapp/update/engine/UnitIdBytes.h"

namespace paxon_packet_handler_test {
namespace {

using bdtp_test::Bytes;
using bdtp_test::thrownBy;

// Eight bytes, one short of a full echo payload, so it serves both as the expected unit id and as
// the payload that is too short.
const Bytes kStationUnitId = {0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0x40, 0x01};

// Builds a message with sequence number argument 0. An empty payload takes the constructor without
// one, since data() of an empty vector may be null.
std::unique_ptr<BdtpPacket> messageWith(int command, const Bytes& payload = {}) {
  if (payload.empty()) return std::unique_ptr<BdtpPacket>(new BdtpApplicationMessage(0, command));
  return std::unique_ptr<BdtpPacket>(
      new BdtpApplicationMessage(0, command, payload.data(), static_cast<int>(payload.size())));
}

// Records the command codes of the packets it was handed.
class RecordingHandler : public BdtpPacketHandler {
 public:
  void handle(std::unique_ptr<BdtpPacket> packet) override {
    // The code is copied out because the packet is destroyed when this call returns.
    commands.push_back(packet->getCommandCode());
  }
  std::vector<int> commands;
};

// Of four packets, the two with 0x70 reach `pings`. 0x06 was registered and then ignored, and 0x71
// was never registered, so both are dropped without an exception.
TEST(PaxonPacketHandler, HandsEachPacketToTheHandlerOfItsCommandOnly) {
  PaxonPacketHandler dispatcher;
  RecordingHandler pings;
  RecordingHandler transfers;
  dispatcher.registerHandler(&pings, 0x70);
  dispatcher.registerHandler(&transfers, 0x06);
  dispatcher.ignoreCommand(0x06);
  for (int command : {0x70, 0x06, 0x71, 0x70}) dispatcher.handle(messageWith(command));
  EXPECT_EQ(pings.commands, (std::vector<int>{0x70, 0x70}));
  EXPECT_TRUE(transfers.commands.empty());
  EXPECT_EQ(thrownBy([&] { dispatcher.handle(nullptr); }),
            "NullPointerException: PaxonPacketHandler::handle");
}

TEST(DeviceEchoHandler, TakesTheUnitIdOfAnEchoOfNineBytesOrMore) {
  DeviceEchoHandler echoes;
  classlib::CorvaneUid unitId;
  Bytes echo = kStationUnitId;
  // The ninth byte brings the payload to kEchoPayloadSize; the handler does not store it, so its
  // value does not matter here.
  echo.push_back(1);
  echoes.handle(messageWith(0x71, echo));
  ASSERT_TRUE(echoes.getUid(unitId));
  const UnitIdBytes got = unitIdBytes(unitId);
  // Compares all eight bytes, so a shifted or reversed copy would fail too.
  EXPECT_EQ(Bytes(got.begin(), got.end()), kStationUnitId);

  echoes.reset();
  EXPECT_FALSE(echoes.getUid(unitId));
  struct Case {
    int command;
    Bytes payload;
    const char* thrown;
  };
  // One byte short, no payload, and a full payload under the ping's command. The last expects
  // RuntimeException because the command is tested before the payload is read.
  const Case cases[] = {
      {0x71, kStationUnitId, "IoException: DeviceEchoHandler::handle"},
      {0x71, {}, "IoException: DeviceEchoHandler::handle"},
      {0x70, echo, "RuntimeException: DeviceEchoHandler::handle"},
  };
  for (const Case& c : cases) {
    // Every round starts with an id held; otherwise the final getUid() check would pass even if
    // handle() failed to clear it.
    echoes.handle(messageWith(0x71, echo));  // a unit id an error forgets
    EXPECT_EQ(thrownBy([&] { echoes.handle(messageWith(c.command, c.payload)); }), c.thrown);
    EXPECT_FALSE(echoes.getUid(unitId));
  }
}

}  // namespace
}  // namespace paxon_packet_handler_test
