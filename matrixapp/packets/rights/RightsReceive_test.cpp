// What the rights, hotkey, user-data and server-list packets do on
// receipt: who may change what (the change rule, commissioning), the
// answers, the rights transfers of stations, what is handed to the cluster,
// the removal events to the other stations, and the server lists.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/database/DatabasePackets.h"
#include "matrixapp/packets/database/ReplicationControl.h"
#include "matrixapp/packets/rights/DatabaseDeleteServersNet.h"
#include "matrixapp/packets/rights/DatabaseRightsNet.h"
#include "matrixapp/packets/rights/RightsPackets.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/ScopedInstall.h"

namespace rights_receive_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
// The seventh byte tells the kinds of device apart in these tests: 0x40 for the stations, 0x70 for
// the management, 0x20 for the switch and 0x10 for the pods.
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kOtherStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x04, 0x40, 0x10);
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
const Uid kPeerSwitch(0x01, 0x1A, 0x00, 0x00, 0x00, 0x08, 0x20, 0x10);
// The node list gives the management this address and the fixture gives the connected peer the
// same one. A test that changes only the peer's makes the management Uid come from outside the
// cluster.
constexpr uint32_t kManagementAddress = 0x0A000001;
constexpr uint32_t kPeerAddress = 0x0A000002;
constexpr PortNumber kStationPort = 3;
constexpr PortNumber kOtherStationPort = 4;

// The number sits in the sixth byte, so pod(1), pod(2), pod(3) are in ascending Uid order, which
// the expected lists rely on.
Uid pod(uint8_t n) { return Uid(0x01, 0x1A, 0x0E, 0x00, 0x00, n, 0x10, 0x10); }

// Keeps what would go to the peers.
class RecordingReplication : public ReplicationControl {
 public:
  // Takes over the packet and reports success, so a test can still examine it after the receive
  // call has returned.
  bool process(std::unique_ptr<Packet> packet) override {
    handedOn.push_back(std::move(packet));
    return true;
  }
  std::vector<std::unique_ptr<Packet>> handedOn;
};

Bytes rightsPacket(const Uid& from, bool last, const std::vector<std::pair<Uid, uint8_t>>& rights) {
  // The length byte counts all but the first three bytes: 52 bytes come before the entries, hence
  // 49, plus 10 for each entry.
  Bytes packet =
      concat({{0x60, 0x60, static_cast<uint8_t>(49 + 10 * rights.size()), 0x66},
              uidBytes(kOwn),
              uidBytes(from),
              nameBytes("alice"),
              {static_cast<uint8_t>(last ? 1 : 0), static_cast<uint8_t>(rights.size())}});
  for (const auto& [server, right] : rights)
    packet = concat({packet, uidBytes(server), {right, 0}});
  return packet;
}

Bytes rightsNet(const Uid& from, const std::vector<std::pair<Uid, uint8_t>>& rights) {
  // The first two bytes stay zero until the entries are in, because the long form holds its length
  // there.
  Bytes packet = concat({{0, 0, 0xFF, 0x67}, uidBytes(kOwn), uidBytes(from), nameBytes("alice")});
  for (const auto& [server, right] : rights)
    packet = concat({packet, uidBytes(server), {right, 0}});
  // High byte first, without the three leading bytes: two entries make 70 bytes and give 0 and 67,
  // an empty list makes 50 and gives 0 and 47.
  packet[0] = static_cast<uint8_t>((packet.size() - 3) >> 8);
  packet[1] = static_cast<uint8_t>(packet.size() - 3);
  return packet;
}

Bytes userData(const Uid& from, uint8_t purpose) {
  // 4 header bytes, two Uids, the purpose and a 30-byte name make 51 bytes, so the length is 48.
  // The purpose lands on byte 20.
  return concat(
      {{0x60, 0x60, 48, 0x6C}, uidBytes(kOwn), uidBytes(from), {purpose}, nameBytes("alice")});
}

Bytes deleteServers(const Uid& from, const std::vector<Uid>& servers) {
  // No count is sent: the receiver has to derive it from the length, 17 plus 8 for each server, so
  // seven servers give 73.
  Bytes packet = concat({{0x60, 0x60, static_cast<uint8_t>(17 + 8 * servers.size()), 0x5E},
                         uidBytes(kOwn),
                         uidBytes(from)});
  for (const Uid& server : servers) packet = concat({packet, uidBytes(server)});
  return packet;
}

Bytes getServerList(const Uid& from) {
  return concat({{0x60, 0x60, 18, 0x60}, uidBytes(kOwn), uidBytes(from), {5}});
}

// The answer purpose of a DatabaseUserData, or -1.
int userDataPurpose(const Bytes& answer) {
  // Size and command are checked before byte 20 is read, so an answer of another type gives -1
  // instead of passing for a purpose.
  return answer.size() == 51 && answer[3] == 0x6C ? answer[20] : -1;
}

class RightsReceive : public ::testing::Test {
 protected:
  // The members are ready before this body runs, so the unit can be given its devices here. Each
  // test starts with user alice, two nodes in the cluster list and a station on each of two ports.
  RightsReceive() {
    PersistDB& persist = PersistDB::instance();
    persist.setLocalUid(kOwn);
    persist.init();
    persist.setNodes({NodeInfo(kManagement, kManagementAddress, 9734, 1),
                      NodeInfo(kPeerSwitch, kPeerAddress, 9734, 1)});
    persist.createUser(WideName("alice"), WideName("secret"), 1);
    unit_.db().addConnectedKiv(kStationPort, 1, kStation);
    unit_.db().addConnectedKiv(kOtherStationPort, 1, kOtherStation);
    unit_.sent.setPeerAddress(kManagement, kManagementAddress);
  }

  std::vector<Bytes> receive(const Bytes& bytes, PortNumber port) {
    // Clearing first leaves only what this one packet caused. Sends on other ports stay recorded
    // after the call, so a test can look at them until the next receive.
    unit_.sent.clear();
    unit_.receive(bytes, port);
    return unit_.sent.sentOn(port);
  }
  static std::vector<Uid> rightsOfAlice() {
    std::vector<Uid> servers;
    std::vector<uint32_t> rights;
    // Reads the database directly, without a packet, so a check does not depend on the answers
    // under test. The rights themselves are dropped and only the servers are returned.
    PersistDB::instance().getUserRights(WideName("alice"), servers, rights);
    return servers;
  }

  FactoryUnit unit_{registerRightsPackets, registerDatabasePackets};
  RecordingReplication replication_;
  // Members go in reverse order, so this one is destroyed before the replication_ it points to.
  // Keep it declared after it.
  ScopedInstall<ReplicationControl> installed_{&replication_};
};

TEST_F(RightsReceive, AStationTransferIsAnsweredOnceAndHandsOnThePodsOfItsLastPacket) {
  // Packets without the last flag get no answer; the station hears the result once, after the
  // flagged one.
  EXPECT_TRUE(receive(rightsPacket(kStation, false, {{pod(1), 2}}), kStationPort).empty());
  EXPECT_TRUE(receive(rightsPacket(kStation, false, {{pod(2), 2}}), kStationPort).empty());
  // This packet is complete in itself and flagged last, so the open transfer of the first station
  // is what it runs into. Its pod(9) must not turn up in the rights checked below.
  std::vector<Bytes> other =
      receive(rightsPacket(kOtherStation, true, {{pod(9), 1}}), kOtherStationPort);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(userDataPurpose(other[0]), 3) << "another station's transfer meanwhile is refused";

  std::vector<Bytes> answer =
      receive(rightsPacket(kStation, true, {{pod(3), 4}, {kPeerSwitch, 1}}), kStationPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(userDataPurpose(answer[0]), 2);
  // The servers of all three packets are stored together. The switch comes first because its third
  // byte is 0x00 where the pods have 0x0E.
  EXPECT_EQ(rightsOfAlice(), (std::vector<Uid>{kPeerSwitch, pod(1), pod(2), pod(3)}));

  ASSERT_EQ(replication_.handedOn.size(), 1u);
  const auto* net = dynamic_cast<DatabaseRightsNet*>(replication_.handedOn[0].get());
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->destination(), kStation);
  // pod(1) and pod(2) came in earlier packets and are not handed on, and kPeerSwitch is left out
  // although it was in the last packet, as it is no pod.
  EXPECT_EQ(net->rights(), (RightsEntries::Map{{pod(3), 4}})) << "pods of the last packet only";
}

TEST_F(RightsReceive, StationRightsAreRefusedWhileCommissioningOrOffAStationPort) {
  // The same packet is sent twice, first blocked by commissioning alone, then with commissioning
  // off and only the port wrong, so each refusal has one cause.
  unit_.db().setCommissioning(true);
  std::vector<Bytes> answer = receive(rightsPacket(kStation, true, {{pod(1), 2}}), kStationPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(userDataPurpose(answer[0]), 3);
  unit_.db().setCommissioning(false);
  answer = receive(rightsPacket(kStation, true, {{pod(1), 2}}), kUdpPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(userDataPurpose(answer[0]), 3) << "a station Uid from the network, not over TCP";
  // A refusal must leave no trace: neither stored rights nor a packet for the cluster.
  EXPECT_TRUE(rightsOfAlice().empty());
  EXPECT_TRUE(replication_.handedOn.empty());
}

TEST_F(RightsReceive, RightsNetFromTheManagementSetsAndAnEmptyOneRemoves) {
  // Commissioning is on to show that it does not stop the management, unlike a station.
  unit_.db().setCommissioning(true);
  // pod(2) is given first, but the stored rights and the answer below both have pod(1) first.
  std::vector<Bytes> answer = receive(rightsNet(kManagement, {{pod(2), 1}, {pod(1), 3}}), kTcpPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(userDataPurpose(answer[0]), 2);
  EXPECT_EQ(rightsOfAlice(), (std::vector<Uid>{pod(1), pod(2)}));

  answer = receive(userData(kManagement, 1), kTcpPort);
  ASSERT_EQ(answer.size(), 1u);
  // The length 67 is 20 header bytes, 30 for the name and two entries of 10, less the three
  // leading bytes. Each right must stay with its server after the sorting: 3 for pod(1), 1 for
  // pod(2).
  EXPECT_EQ(answer[0], concat({{0, 67, 0xFF, 0x67},
                               uidBytes(kManagement),
                               uidBytes(kOwn),
                               nameBytes("alice"),
                               uidBytes(pod(1)),
                               {3, 0},
                               uidBytes(pod(2)),
                               {1, 0}}));

  // An empty list is a valid order that replaces the rights with none, and it is answered as a
  // success.
  answer = receive(rightsNet(kManagement, {}), kTcpPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(userDataPurpose(answer[0]), 2);
  EXPECT_TRUE(rightsOfAlice().empty());

  answer = receive(rightsNet(kStation, {{pod(1), 1}}), kStationPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(userDataPurpose(answer[0]), 3) << "no station row for the long form";
}

TEST_F(RightsReceive, UserDataRequestsFromAStationWhileCommissioning) {
  // Stored directly, so there is a right to lose and a refused clear can be told from one that
  // worked.
  PersistDB::instance().setUserRights(kManagement, WideName("alice"), {{pod(1), 2}}, true);
  unit_.db().setCommissioning(true);
  // The two requests fail differently: asking for the rights gets silence, clearing them gets
  // purpose 3.
  EXPECT_TRUE(receive(userData(kStation, 1), kStationPort).empty()) << "GET RIGHTS unanswered";
  std::vector<Bytes> answer = receive(userData(kStation, 0), kStationPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(userDataPurpose(answer[0]), 3);
  EXPECT_EQ(rightsOfAlice().size(), 1u);
  answer = receive(userData(kStation, 5), kStationPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0][3], 0x5F) << "GET_HOTKEYS is answered";

  unit_.db().setCommissioning(false);
  // Only the peer's address changes. The Uid is still that of the management, so the refusal comes
  // from the address no longer matching the node list.
  unit_.sent.setPeerAddress(kManagement, 0x0A000009);
  answer = receive(userData(kManagement, 0), kTcpPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(userDataPurpose(answer[0]), 3) << "a client outside the cluster list may not clear";
  // With commissioning off the station may clear, so the earlier refusal did not come from the
  // station itself.
  answer = receive(userData(kStation, 0), kStationPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(userDataPurpose(answer[0]), 2);
  EXPECT_TRUE(rightsOfAlice().empty());
}

TEST_F(RightsReceive, HotkeysAreSetReadBackAndClearedWithAnEmptyList) {
  PersistDB::instance().setUserRights(kManagement, WideName("alice"), {{pod(1), 2}}, true);
  // One entry is used and eleven slots of 9 bytes are zero, which fills the packet to 159 bytes
  // whatever the count.
  const Bytes hotkeys = concat({{0x60, 0x60, 156, 0x5F},
                                uidBytes(kOwn),
                                uidBytes(kStation),
                                nameBytes("alice"),
                                {1},
                                uidBytes(pod(1)),
                                {3},
                                Bytes(size_t{11} * 9, 0)});
  unit_.sent.clear();
  unit_.receive(hotkeys, kStationPort);
  std::vector<Bytes> answer = unit_.sent.sentOn(kStationPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(userDataPurpose(answer[0]), 6);

  answer = receive(userData(kStation, 5), kStationPort);
  ASSERT_EQ(answer.size(), 1u);
  // From byte 20 come 30 bytes of name, the count and one entry of 9, together 40 bytes.
  EXPECT_EQ(Bytes(answer[0].begin() + 20, answer[0].begin() + 60),
            concat({nameBytes("alice"), {1}, uidBytes(pod(1)), {3}}));

  answer = receive(userData(kStation, 4), kStationPort);
  ASSERT_EQ(answer.size(), 1u);
  // The count follows the name at byte 50. Clearing is answered with the emptied list itself, not
  // with a purpose.
  EXPECT_EQ(answer[0][50], 0) << "cleared: a DatabaseHotkeys with no entry";
  answer = receive(userData(kStation, 5), kStationPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0][50], 0);
}

TEST_F(RightsReceive, DeletedServersReachTheOtherStationsAndTheCluster) {
  PersistDB::instance().setUserRights(kManagement, WideName("alice"), {{pod(1), 2}, {pod(2), 2}},
                                      true);
  // Seven servers are more than one event holds, and just pod(1) is among alice's rights. Servers
  // without a right do not make the request fail.
  const std::vector<Uid> seven = {pod(1), pod(3), pod(4), pod(5), pod(6), pod(7), pod(8)};
  std::vector<Bytes> answer = receive(deleteServers(kStation, seven), kStationPort);
  ASSERT_EQ(answer.size(), 1u);
  // Byte 20 is the purpose for deleted servers and byte 21 the result, 1 for success.
  EXPECT_EQ(Bytes(answer[0].begin() + 20, answer[0].end()), (Bytes{15, 1}));
  EXPECT_EQ(rightsOfAlice(), (std::vector<Uid>{pod(2)}));

  const std::vector<Bytes> events = unit_.sent.sentOn(kOtherStationPort);
  ASSERT_EQ(events.size(), 2u) << "five and two servers";
  EXPECT_EQ(events[0][3], 0x96);
  EXPECT_EQ(events[0][20], 28);
  // Each event is addressed to the station on its port, not to the one that asked.
  EXPECT_EQ(Bytes(events[0].begin() + 4, events[0].begin() + 12), uidBytes(kOtherStation));
  ASSERT_EQ(replication_.handedOn.size(), 1u);
  const auto* net = dynamic_cast<DatabaseDeleteServersNet*>(replication_.handedOn[0].get());
  ASSERT_NE(net, nullptr);
  // The cluster gets the list whole and in the order given, while the stations get it in parts.
  EXPECT_EQ(net->servers(), seven);

  // pod(2) still has its right, so a deletion that got through would show. The result is 0 and the
  // other station hears nothing.
  unit_.db().setCommissioning(true);
  answer = receive(deleteServers(kStation, {pod(2)}), kStationPort);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0][21], 0);
  EXPECT_TRUE(unit_.sent.sentOn(kOtherStationPort).empty());
  EXPECT_EQ(rightsOfAlice(), (std::vector<Uid>{pod(2)}));
}

TEST_F(RightsReceive, ServerListsGoInPartsOfFiveToStationsAndWholeToTheManagement) {
  constexpr PortNumber kSwitchPort = 5;
  unit_.db().addConnectedZor(kSwitchPort, 1, kPeerSwitch);
  // The list is made of pods that a connected switch has reported, so the switch has to be
  // connected first.
  for (uint8_t n = 1; n <= 7; ++n)
    unit_.db().remoteCipConnected(kSwitchPort, pod(n), WideName("pod"));
  const std::vector<Bytes> parts = receive(getServerList(kStation), kStationPort);
  // The first two packets are checked closely; further ones on this port are allowed.
  ASSERT_GE(parts.size(), 2u);
  EXPECT_EQ(parts[0][3], 0x6A);
  // 22 bytes before the entries and five slots of 38 make 212.
  EXPECT_EQ(parts[0].size(), 212u);
  // Flag and count of both parts: 5 servers unflagged, then the remaining 2 flagged as last.
  EXPECT_EQ((std::vector<int>{parts[0][20], parts[0][21], parts[1][20], parts[1][21]}),
            (std::vector<int>{0, 5, 1, 2}));

  const std::vector<Bytes> whole = receive(getServerList(kManagement), kTcpPort);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0][3], 0x6B);
  // The long form has neither flag nor count, so its entries start at byte 20 and seven take 266
  // bytes.
  EXPECT_EQ(whole[0].size(), 20u + 7 * 38);
}

}  // namespace
}  // namespace rights_receive_test
