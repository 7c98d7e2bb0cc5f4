// The factory's hand-off of packets their receive action marked for
// replication: switches only for EventName, SystemForce and the user
// changes of the management software; every peer otherwise; unmarked
// packets stay with the factory.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/database/DatabaseResult.h"
#include "matrixapp/packets/database/ReplicationControl.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ScopedInstall.h"

namespace pfzor_replication_test {
namespace {

const Uid kUnitStation(0, 0, 0, 0, 0, 0x03, 0x40, 0x10);
const Uid kManagementSoftware(0, 0, 0, 0, 0, 0x07, 0x70, 0x10);
// The factory checks the source family against the arrival port: 0x40 is accepted on station port
// 3 and 0x70 on 121, while 0x70 on port 3 would be dropped before process() runs.
constexpr PortNumber kStationPort = 3;
constexpr PortNumber kTcpPort = 121;

// Marks itself for replication unless its result byte is 0xEE.
class MarkingPacket : public DatabaseResult {
 public:
  using DatabaseResult::DatabaseResult;
  int process() override {
    setReplicate(result() != 0xEE);
    return 1;
  }
};

// One class serves all six commands, so a difference in the hand-off comes from the command byte
// or the source, not from the receive action.
void registerMarkingPackets(CommandRegistry& commands) {
  for (uint8_t command : {0x62, 0x63, 0x67, 0x84, 0x92, 0x6D})
    commands.add(command, buildFromBytes<MarkingPacket>);
}

class RecordingReplication : public ReplicationControl {
 public:
  // Holds plain copies, because the packet passed by value to either override is destroyed once
  // the call is over.
  struct Handed {
    uint8_t command;
    bool switchesOnly;
  };
  bool process(std::unique_ptr<Packet> packet) override { return record(*packet, false); }
  bool processForSwitches(std::unique_ptr<Packet> packet) override { return record(*packet, true); }
  std::vector<Handed> handed;

 private:
  bool record(const Packet& packet, bool switchesOnly) {
    handed.push_back({static_cast<uint8_t>(packet.type()), switchesOnly});
    return true;
  }
};

// Each packet is addressed to the unit's own Uid, so it is kept and processed here. The source
// decides for 0x62 and 0x67: from the station they go to process(), from the management software
// to processForSwitches(). 0x92 is for switches only even from a station, 0x6D for every peer even
// from management.
TEST(PFZorReplicationTest, MarkedPacketsHandedOnByCommandAndSource) {
  FactoryUnit unit({registerMarkingPackets});
  RecordingReplication replication;
  ScopedInstall<ReplicationControl> installed(&replication);
  struct Case {
    uint8_t command;
    const Uid& source;
    PortNumber port;
    bool switchesOnly;
  } cases[] = {
      {0x62, kUnitStation, kStationPort, false},   {0x62, kManagementSoftware, kTcpPort, true},
      {0x63, kManagementSoftware, kTcpPort, true}, {0x67, kManagementSoftware, kTcpPort, true},
      {0x67, kUnitStation, kStationPort, false},   {0x92, kUnitStation, kStationPort, true},
      {0x84, kManagementSoftware, kTcpPort, true}, {0x6D, kManagementSoftware, kTcpPort, false},
  };
  for (const Case& c : cases) {
    // The cases share one recorder; without this the second would find two entries.
    replication.handed.clear();
    unit.receive(uidPacket(c.command, FactoryUnit::kOwnUid, c.source), c.port);
    ASSERT_EQ(replication.handed.size(), 1u) << std::hex << unsigned{c.command};
    EXPECT_EQ(replication.handed[0].command, c.command);
    EXPECT_EQ(replication.handed[0].switchesOnly, c.switchesOnly)
        << std::hex << unsigned{c.command};
  }
  replication.handed.clear();
  Bytes unmarked = uidPacket(0x62, FactoryUnit::kOwnUid, kUnitStation);
  // The result byte follows 4 header bytes, two 8-byte Uids and one more byte: 4 + 16 + 1 = 21.
  unmarked[21] = 0xEE;
  unit.receive(unmarked, kStationPort);
  EXPECT_TRUE(replication.handed.empty());
}

}  // namespace
}  // namespace pfzor_replication_test
