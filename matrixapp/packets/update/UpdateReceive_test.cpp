// What the update packets' receive actions hand to the update coordinator,
// and what they answer themselves: START UPGRADE by target and by the
// change rule, pod reports and sector requests by port, status requests by
// action.
#include <gtest/gtest.h>

#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/Packet.h"
#include "matrixapp/packets/update/UpdateActions.h"
#include "matrixapp/packets/update/UpdatePackets.h"
#include "matrixapp/testing/FactoryUnit.h"

namespace update_receive_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);
const Uid kOtherSwitch(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x09, 0x20, 0x10);

// Records the commands handed over; answers `result`.
class RecordingUpdates : public UpdateActions {
 public:
  // Only the command byte is kept, so the tests see which packet was handed over but not its
  // contents. Returning false plays a coordinator that cannot take the command.
  bool handle(const Packet& packet) override {
    handed.push_back(packet.type());
    return result;
  }
  std::vector<uint32_t> handed;
  bool result = true;
};

// The sender comes first in the parameters but second on the wire, where the destination leads.
// Length 26 is the 29 bytes in all minus 3.
Bytes upgrade(const Uid& from, const Uid& to, uint8_t purpose, const Uid& target) {
  return concat(
      {{0x60, 0x60, 26, 0x4D}, uidBytes(to), uidBytes(from), {purpose}, uidBytes(target)});
}

// The expected answer has the layout of the request itself, with the result in the purpose's place
// and the Uids running from the unit to the management application.
Bytes upgradeResult(uint8_t result, const Uid& target) {
  return concat(
      {{0x60, 0x60, 26, 0x4D}, uidBytes(kManagement), uidBytes(kOwn), {result}, uidBytes(target)});
}

// A list of one station with update type 1: 22 bytes plus one Uid of 8 makes 30, so the length
// byte is 27.
Bytes list(uint8_t purpose) {
  return concat({{0x00, 27, 0xFF, 0x4E},
                 uidBytes(kOwn),
                 uidBytes(kManagement),
                 {purpose, 1},
                 uidBytes(kStation)});
}

class UpdateReceive : public ::testing::Test {
 protected:
  // The management application passes the change rule only through this setup; a test that wants a
  // refusal resets its address to 0.
  UpdateReceive() {
    PersistDB::instance().init();
    unit_.db().setCommissioning(true);
    unit_.sent.setPeerAddress(kManagement, 0x0A000001);  // admitted while commissioning
  }
  // What the unit sent back over TCP for one received packet.
  std::vector<Bytes> answers(const Bytes& wire, PortNumber port = kTcpPort) {
    // Both records are emptied first, so the checks after a call concern that one packet, however
    // often a test calls this. The result holds TCP sends only, even if the packet came in on
    // another port.
    unit_.sent.clear();
    updates_.handed.clear();
    unit_.receive(wire, port);
    return unit_.sent.sentOn(kTcpPort);
  }

  FactoryUnit unit_{registerUpdatePackets};
  RecordingUpdates updates_;
  // Declared after the recorder it points to, so it is destroyed first and the installation ends
  // while the recorder still exists.
  ScopedInstall<UpdateActions> installed_{&updates_};
};

// A start that the coordinator accepts gets no answer from the receive action itself. Otherwise a
// SoftwareUpgrade goes back with the target repeated in it: result 1 if the target is not one to
// update here, 8 if the coordinator is missing or returns false.
TEST_F(UpdateReceive, StartUpgradeByTarget) {
  EXPECT_TRUE(answers(upgrade(kManagement, kOwn, 149, kStation)).empty());
  EXPECT_EQ(updates_.handed, std::vector<uint32_t>{0x4D}) << "a station's update";
  EXPECT_TRUE(answers(upgrade(kManagement, kOwn, 149, kPod)).empty());
  EXPECT_EQ(updates_.handed, std::vector<uint32_t>{0x4D}) << "a pod's update";

  // The target is neither connected equipment of a handled kind nor this unit, so the request is
  // answered before the coordinator sees it.
  EXPECT_EQ(answers(upgrade(kManagement, kOwn, 149, kOtherSwitch)),
            std::vector<Bytes>{upgradeResult(1, kOtherSwitch)});
  EXPECT_TRUE(updates_.handed.empty());
  EXPECT_TRUE(answers(upgrade(kManagement, kOwn, 149, kOwn)).empty());
  EXPECT_EQ(updates_.handed, std::vector<uint32_t>{0x4D}) << "this unit's own upgrade";
  const Uid broadcast(DeviceFamily::BROADCAST);
  EXPECT_EQ(answers(upgrade(kManagement, kOwn, 149, broadcast)),
            std::vector<Bytes>{upgradeResult(1, broadcast)})
      << "a broadcast target is not this unit";
  EXPECT_TRUE(updates_.handed.empty());

  updates_.result = false;
  EXPECT_EQ(answers(upgrade(kManagement, kOwn, 149, kStation)),
            std::vector<Bytes>{upgradeResult(8, kStation)})
      << "a coordinator in a corrupt state";
  // Replaces the recorder until the end of the test; with nothing installed the start must still
  // be answered.
  ScopedInstall<UpdateActions> none(nullptr);
  EXPECT_EQ(answers(upgrade(kManagement, kOwn, 149, kPod)),
            std::vector<Bytes>{upgradeResult(8, kPod)})
      << "no coordinator";
}

// Every request that may move an update on: a start, a cancel, a status
// request, the results, a purpose the unit does not know.
TEST_F(UpdateReceive, RequestsFromSendersTheChangeRuleRefusesAreAnsweredAndNotHandedOn) {
  // Undoes the fixture's admission; everything else about the requests stays valid, so the refusal
  // can only come from the sender.
  unit_.sent.setPeerAddress(kManagement, 0);
  const Bytes refused =
      concat({{0x00, 19, 0xFF, 0x4E}, uidBytes(kManagement), uidBytes(kOwn), {144, 1}});
  const Bytes statusGet =
      concat({{0x60, 0x60, 20, 0x44}, uidBytes(kOwn), uidBytes(kManagement), {1, 0, 0}});
  // The single start is refused in its own packet type with result 1. All the others, the status
  // request included, get a SoftwareUpdateMultipleNet with purpose 144 and type 1.
  const struct {
    const char* name;
    Bytes request;
    Bytes answer;
  } cases[] = {
      {"single start", upgrade(kManagement, kOwn, 149, kStation), upgradeResult(1, kStation)},
      {"list start", list(149), refused},
      {"cancel", list(147), refused},
      {"results", list(152), refused},
      {"other purpose", list(150), refused},
      {"status", statusGet, refused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answers(c.request), std::vector<Bytes>{c.answer}) << c.name;
    EXPECT_TRUE(updates_.handed.empty()) << c.name;
  }
}

// Sector requests and rejections come from pods on their own links only.
TEST_F(UpdateReceive, PodRequestsFromOtherPortsAreDropped) {
  const Bytes sectorRequest = {0x70, 0x70, 8, 0x06, 1, 0, 0, 3, 19, 0x01, 0x2C};
  EXPECT_TRUE(answers(sectorRequest, kTcpPort).empty());
  EXPECT_TRUE(answers(upgrade(kPod, kOwn, 5, kPod), kTcpPort).empty());
  EXPECT_TRUE(updates_.handed.empty());
  // A known device on the port is not enough: with a station connected on port 3 the sector
  // request is still dropped, since it must come from a pod's port.
  unit_.db().addConnectedKiv(3, 1, kStation);
  EXPECT_TRUE(answers(sectorRequest, 3).empty());
  EXPECT_TRUE(updates_.handed.empty()) << "a station's port";
}

TEST_F(UpdateReceive, OtherPurposesOfSoftwareUpgrade) {
  // Purpose 5 is handed over only once the sender is connected as a pod; the same report from a
  // connected station goes nowhere.
  unit_.db().addConnectedCip(130, 1, kPod);
  EXPECT_TRUE(answers(upgrade(kPod, kOwn, 5, kPod), 130).empty());
  EXPECT_EQ(updates_.handed, std::vector<uint32_t>{0x4D}) << "a pod rejects its file";
  unit_.db().addConnectedKiv(3, 1, kStation);
  EXPECT_TRUE(answers(upgrade(kStation, kOwn, 5, kStation), 3).empty());
  EXPECT_TRUE(updates_.handed.empty()) << "only pods report so";
  // These purposes are neither handed over nor answered, although the sender is admitted.
  for (uint8_t purpose : {150, 0, 77}) {
    EXPECT_TRUE(answers(upgrade(kManagement, kOwn, purpose, kStation)).empty());
    EXPECT_TRUE(updates_.handed.empty()) << unsigned{purpose};
  }
}

TEST_F(UpdateReceive, StatusGetListsAndTransferSendsGoToTheCoordinator) {
  const Bytes status = concat({{0x60, 0x60, 20, 0x44}, uidBytes(kOwn), uidBytes(kManagement)});
  // Action 1 is the GET, the only one of the three handed on; 2 is the RESPONSE this unit sends
  // itself.
  for (uint8_t action : {0, 1, 2}) {
    Bytes wire = concat({status, {action, 0, 0}});
    answers(wire);
    EXPECT_EQ(updates_.handed.size(), action == 1 ? 1u : 0u) << unsigned{action};
  }
  for (uint8_t purpose : {147, 152, 149}) {
    answers(list(purpose));
    EXPECT_EQ(updates_.handed, std::vector<uint32_t>{0x4E}) << unsigned{purpose};
  }
  // Without this pod on port 130 the sector request below would be dropped.
  unit_.db().addConnectedCip(130, 1, kPod);
  answers({0x70, 0x70, 8, 0x06, 1, 0, 0, 3, 19, 0x01, 0x2C}, 130);
  EXPECT_EQ(updates_.handed, std::vector<uint32_t>{0x06});
  // Received exceptions, block requests and results are known packets that cause neither a
  // handover nor an answer.
  for (const Bytes& other :
       {Bytes{0x70, 0x70, 5, 0x04, 1, 0, 0, 0}, Bytes{0x70, 0x70, 4, 0x05, 1, 0, 0},
        concat({{0x00, 18, 0xFF, 0x4F}, uidBytes(kOwn), uidBytes(kManagement), {1}})}) {
    // Byte 3 holds the command in both header forms. It sends the result packet in over TCP and
    // the two transfer packets through the pod's port, so the port is not what stops them.
    EXPECT_TRUE(answers(other, other[3] == 0x4F ? kTcpPort : 130).empty());
    EXPECT_TRUE(updates_.handed.empty()) << unsigned{other[3]};
  }
}

}  // namespace
}  // namespace update_receive_test
