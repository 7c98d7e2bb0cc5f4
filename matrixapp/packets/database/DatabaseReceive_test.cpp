// What the database requests do on receipt: commissioning with its
// keep-alive, clears under the change rule, the user list with passwords
// only for admitted senders, status answers by peer address, table room and
// the cluster list.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "matrixapp/comms/EventManager.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/net/SyncKeepAlive.h"
#include "matrixapp/packets/database/DatabasePackets.h"
#include "matrixapp/packets/user/UserPackets.h"
#include "matrixapp/testing/FactoryUnit.h"

namespace database_receive_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
// Over TCP a sender's Uid carries its connection number in bytes 2 to 5.
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
// A second management sender, on connection 9 instead of 7, so that the tests can give it another
// peer address than the stored one.
const Uid kOtherManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x70, 0x00);
const Uid kPeerSwitch(0x01, 0x1A, 0x00, 0x00, 0x00, 0x08, 0x20, 0x10);
constexpr uint32_t kManagementAddress = 0x0A000001;  // 10.0.0.1, node 1
constexpr uint32_t kMasterAddress = 0x0A000002;      // 10.0.0.2, node 2
// Belongs to no node in the fixture's list.
constexpr uint32_t kStrangerAddress = 0x0A000009;

// A keep-alive that records what it is asked instead of connecting.
class RecordingKeepAlive : public SyncKeepAlive {
 public:
  // Reports success, so a refused start in a test comes from the code under test and not from the
  // keep-alive.
  bool start(uint32_t address, uint16_t port) override {
    starts.emplace_back(address, port);
    return true;
  }
  void stop() override { ++stops; }
  std::vector<std::pair<uint32_t, uint16_t>> starts;
  int stops = 0;
};

// The third byte counts what follows it: 21 bytes in all, less 3, is 18.
Bytes request(const Uid& from, uint8_t purpose) {
  return concat({{0x60, 0x60, 18, 0x60}, uidBytes(kOwn), uidBytes(from), {purpose}});
}

// One byte longer than a request, hence 19. The switch is now the sender, so its Uid comes second.
Bytes result(const Uid& to, uint8_t purpose, uint8_t value) {
  return concat({{0x60, 0x60, 19, 0x61}, uidBytes(to), uidBytes(kOwn), {purpose, value}});
}

// Gives the 20 bytes of one NodeInfo: 8 for the Uid, 4 for the address with the highest byte
// first, and 8 more. 0x2606 is port 9734, as in the fixture's nodes.
Bytes nodeBytes(const Uid& uid, uint32_t address) {
  return concat({uidBytes(uid),
                 {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                  static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)},
                 {0, 0, 0x26, 0x06},
                 {1, 0, 0, 0}});
}

// A cluster list of `nodes` from `from` in the long form.
Bytes clusterList(const Uid& from, const std::vector<Bytes>& nodes) {
  // The first two bytes are filled in below, once the size is known.
  Bytes packet = concat({{0, 0, 0xFF, 0x6E}, uidBytes(kOwn), uidBytes(from)});
  for (const Bytes& node : nodes) packet.insert(packet.end(), node.begin(), node.end());
  // Two nodes make 60 bytes and a length of 57. For 256 nodes it is 5140 - 3 = 5137, or 0x14 0x11,
  // which is why the length needs two bytes.
  const size_t length = packet.size() - 3;
  packet[0] = static_cast<uint8_t>(length >> 8);
  packet[1] = static_cast<uint8_t>(length);
  return packet;
}

// Gives each test a unit with a two-node cluster, one extra user and a keep-alive that only
// records. Peer addresses are not set here, so until a test sets one, a TCP sender counts as
// unknown.
class DatabaseReceive : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the unit is already in place when PersistDB is
  // used.
  DatabaseReceive() {
    PersistDB& persist = PersistDB::instance();
    persist.setLocalUid(kOwn);
    persist.init();
    // Node 1 is the management software and node 2 is another switch, so this unit does not start
    // as the master.
    persist.setNodes({NodeInfo(kManagement, kManagementAddress, 9734, 1),
                      NodeInfo(kPeerSwitch, kMasterAddress, 9734, 1)});
    persist.createUser(WideName("alice"), WideName("secret"), 1);
  }

  // What one request from `from` on `port` was answered with, in order.
  std::vector<Bytes> answers(const Bytes& packet, PortNumber port) {
    // Drops earlier packets, so only the answers to this request are returned. The keep-alive's
    // records are not cleared and add up over a test.
    unit_.sent.clear();
    unit_.receive(packet, port);
    return unit_.sent.sentOn(port);
  }
  std::vector<Bytes> answers(const Uid& from, uint8_t purpose, PortNumber port = kTcpPort) {
    return answers(request(from, purpose), port);
  }
  // Checks by logging in, so the password must have survived as well as the name.
  bool hasAlice() {
    return PersistDB::instance().loginUser(WideName("alice"), WideName("secret")) == 0;
  }

  FactoryUnit unit_{registerDatabasePackets, registerUserPackets};
  InstalledObject<EventManager> events_;  // told when the cluster list changes
  RecordingKeepAlive keepAlive_;
  // Declared after keepAlive_, so it is destroyed first, while the object it points to still
  // exists.
  ScopedInstall<SyncKeepAlive> installedKeepAlive_{&keepAlive_};
};

TEST_F(DatabaseReceive, CommissioningStartsOnlyOverTcpWithTheKeepAliveTowardsTheAsker) {
  EXPECT_EQ(answers(kManagement, 0), std::vector<Bytes>{result(kManagement, 0, 0)})
      << "no peer address: nothing could end the commissioning";
  // A station on port 3 has no TCP connection and so no peer address, which gives the same
  // refusal.
  unit_.db().addConnectedKiv(3, 1, kStation);
  EXPECT_EQ(answers(kStation, 0, 3), std::vector<Bytes>{result(kStation, 0, 0)});
  EXPECT_TRUE(keepAlive_.starts.empty());
  EXPECT_FALSE(unit_.db().isCommissioning());

  // An address outside the cluster will do: starting needs a peer address, not a known one.
  unit_.sent.setPeerAddress(kManagement, kStrangerAddress);
  EXPECT_EQ(answers(kManagement, 0), std::vector<Bytes>{result(kManagement, 0, 1)});
  EXPECT_TRUE(unit_.db().isCommissioning());
  EXPECT_EQ(answers(kManagement, 0), std::vector<Bytes>{result(kManagement, 0, 0)})
      << "already commissioning";
  // Two entries, because the second request started the keep-alive again although it was answered
  // with 0.
  const std::vector<std::pair<uint32_t, uint16_t>> started = {{kStrangerAddress, 9734},
                                                              {kStrangerAddress, 9734}};
  EXPECT_EQ(keepAlive_.starts, started);

  EXPECT_EQ(answers(kManagement, 1), std::vector<Bytes>{result(kManagement, 1, 1)});
  EXPECT_FALSE(unit_.db().isCommissioning());
  // The result tells whether commissioning was on, so a repeated EXIT gives 0.
  EXPECT_EQ(answers(kManagement, 1), std::vector<Bytes>{result(kManagement, 1, 0)});
  EXPECT_EQ(keepAlive_.stops, 2) << "EXIT always stops the keep-alive";
}

TEST_F(DatabaseReceive, ClearsFollowTheChangeRule) {
  unit_.sent.setPeerAddress(kOtherManagement, kStrangerAddress);
  EXPECT_EQ(answers(kOtherManagement, 2), std::vector<Bytes>{result(kOtherManagement, 2, 0)});
  // Request 6, CLEAR_RIGHTS, is answered under result purpose 4.
  EXPECT_EQ(answers(kOtherManagement, 6), std::vector<Bytes>{result(kOtherManagement, 4, 0)});
  EXPECT_TRUE(hasAlice());
  unit_.db().addConnectedKiv(3, 1, kStation);
  // Set directly, so no keep-alive is involved.
  unit_.db().setCommissioning(true);
  EXPECT_EQ(answers(kStation, 2, 3), std::vector<Bytes>{result(kStation, 2, 0)})
      << "no station changes the users while commissioning";
  EXPECT_TRUE(hasAlice());

  // The same sender and address were refused above; only the commissioning flag has changed.
  EXPECT_EQ(answers(kOtherManagement, 2), std::vector<Bytes>{result(kOtherManagement, 2, 1)})
      << "while commissioning a known address is enough";
  EXPECT_FALSE(hasAlice());
  // With the flag off again, the sender is admitted because its address is the stored one of node
  // 1.
  unit_.db().setCommissioning(false);
  unit_.sent.setPeerAddress(kManagement, kManagementAddress);
  EXPECT_EQ(answers(kManagement, 6), std::vector<Bytes>{result(kManagement, 4, 1)});
}

TEST_F(DatabaseReceive, StatusAnswersDependOnThePeerAddress) {
  EXPECT_EQ(answers(kManagement, 3), std::vector<Bytes>{result(kManagement, 3, 1)})
      << "CLEAR SERVERS erases nothing";
  EXPECT_EQ(answers(kManagement, 16), std::vector<Bytes>{result(kManagement, 16, 3)})
      << "not over a known connection: INVALID";
  // A known but foreign address gets INVALID for the sync status and 0 for replication status,
  // sync start and CLEAR NODES. EXIT DB SYNC is answered with 1 even so.
  unit_.sent.setPeerAddress(kOtherManagement, kStrangerAddress);
  EXPECT_EQ(answers(kOtherManagement, 16), std::vector<Bytes>{result(kOtherManagement, 16, 3)});
  EXPECT_EQ(answers(kOtherManagement, 17), std::vector<Bytes>{result(kOtherManagement, 17, 0)});
  EXPECT_EQ(answers(kOtherManagement, 13), std::vector<Bytes>{result(kOtherManagement, 13, 0)});
  EXPECT_EQ(answers(kOtherManagement, 18), std::vector<Bytes>{result(kOtherManagement, 19, 0)});
  EXPECT_EQ(answers(kOtherManagement, 14), std::vector<Bytes>{result(kOtherManagement, 14, 1)});

  unit_.sent.setPeerAddress(kManagement, kManagementAddress);
  unit_.sent.setPeerAddress(kPeerSwitch, kMasterAddress);
  // The result 0 is SYNC_WITH_ALL here, not a refusal.
  EXPECT_EQ(answers(kManagement, 16), std::vector<Bytes>{result(kManagement, 16, 0)});
  // The replication status is also open to the master's address, which is node 2 in the fixture.
  EXPECT_EQ(answers(kPeerSwitch, 17), std::vector<Bytes>{result(kPeerSwitch, 17, 1)});
  EXPECT_EQ(answers(kManagement, 13), std::vector<Bytes>{result(kManagement, 13, 0)})
      << "no replication peer to mark";
  // 19 is CLEAR STATISTICS; the others are not purposes. The cast makes a failure print the number
  // instead of a character.
  for (uint8_t silent : {7, 12, 15, 19, 20, 200})
    EXPECT_TRUE(answers(kManagement, silent).empty()) << unsigned{silent};

  // Comes last because it removes the nodes whose addresses the checks above depend on.
  EXPECT_EQ(answers(kManagement, 18), std::vector<Bytes>{result(kManagement, 19, 1)});
  EXPECT_EQ(PersistDB::instance().getNodeCount(), 0u);
}

// Both sides of the comparison are 0 here: the sender has no peer address and the list gives no
// management address. A plain equality test would admit the sender, answer its status request and
// let it clear the node.
TEST_F(DatabaseReceive, AnAddressOfZeroMatchesNoStoredAddressOfZero) {
  PersistDB::instance().setNodes({NodeInfo(kManagement, kManagementAddress, 9734, 1)});
  // Fatal on purpose: with any other stored address the checks below would pass without testing
  // the zero case.
  ASSERT_EQ(PersistDB::instance().getTorvikIp(), 0u) << "one node: no management address";
  EXPECT_EQ(answers(kManagement, 16), std::vector<Bytes>{result(kManagement, 16, 3)});
  EXPECT_EQ(answers(kManagement, 18), std::vector<Bytes>{result(kManagement, 19, 0)});
  EXPECT_EQ(PersistDB::instance().getNodeCount(), 1u);
}

TEST_F(DatabaseReceive, TheUserListCarriesPasswordsOnlyForAdmittedSenders) {
  const auto entry = [](const char* name, uint8_t priority, const char* password) {
    return concat({nameBytes(name), {priority}, nameBytes(password)});
  };
  // The long-form list sent over TCP. Its length fits in the low byte, so the first byte stays 0.
  const auto userList = [&](const Uid& to, const char* adminPassword, const char* alicePassword) {
    Bytes packet = concat({{0, 0, 0xFF, 0x69},
                           uidBytes(to),
                           uidBytes(kOwn),
                           entry("admin", 15, adminPassword),
                           entry("alice", 1, alicePassword)});
    packet[1] = static_cast<uint8_t>(packet.size() - 3);
    return packet;
  };
  unit_.sent.setPeerAddress(kManagement, kManagementAddress);
  // Even an admitted sender sees only a mask for admin, while alice's password is sent as it is.
  EXPECT_EQ(answers(kManagement, 4), std::vector<Bytes>{userList(kManagement, "%%%%%%", "secret")});
  unit_.sent.setPeerAddress(kOtherManagement, kStrangerAddress);
  // A sender that is not admitted still gets every name and priority, with empty passwords.
  EXPECT_EQ(answers(kOtherManagement, 4), std::vector<Bytes>{userList(kOtherManagement, "", "")});

  unit_.db().addConnectedKiv(3, 1, kStation);
  const std::vector<Bytes> parts = answers(kStation, 4, 3);
  ASSERT_EQ(parts.size(), 1u);
  // A station gets another layout, of fixed size: 20 header bytes, 2 more, and room for three
  // entries of 61 bytes. That is 205 bytes, less 3 for the length byte of 202. Two entries are
  // used and the third is zeros.
  const Bytes expected = concat({{0x60, 0x60, 202, 0x68},
                                 uidBytes(kStation),
                                 uidBytes(kOwn),
                                 {1, 2},
                                 entry("admin", 15, "%%%%%%"),
                                 entry("alice", 1, "secret"),
                                 Bytes(61, 0)});
  EXPECT_EQ(parts[0], expected) << "a station on its own port may read the users";
}

TEST_F(DatabaseReceive, ClearRequiredAnswersForTheUserTableOrElseTheRightsTable) {
  // The count goes out highest byte first, and the length byte is 25 - 3 = 22.
  const auto ask = [&](uint8_t table, uint32_t records) {
    return answers(
        concat({{0x60, 0x60, 22, 0x6F},
                uidBytes(kOwn),
                uidBytes(kManagement),
                {table, static_cast<uint8_t>(records >> 24), static_cast<uint8_t>(records >> 16),
                 static_cast<uint8_t>(records >> 8), static_cast<uint8_t>(records)}}),
        kTcpPort);
  };
  EXPECT_EQ(ask(0, 1), std::vector<Bytes>{result(kManagement, 21, 0)});
  // 295 is 0x127, so the count must be read from more than its lowest byte for this to come out as
  // too many.
  EXPECT_EQ(ask(0, 295), std::vector<Bytes>{result(kManagement, 21, 1)});
  EXPECT_EQ(ask(1, 1), std::vector<Bytes>{result(kManagement, 22, 0)});
  // Table 2 is NODE, yet the answer is the one for rights, 22.
  EXPECT_EQ(ask(2, 1), std::vector<Bytes>{result(kManagement, 22, 0)});
  // Only the highest byte is set. Read in the wrong order it would be 1, which fits, and the
  // answer would be 0.
  EXPECT_EQ(ask(3, 0x01000000), std::vector<Bytes>{result(kManagement, 22, 1)});
}

TEST_F(DatabaseReceive, TheClusterListIsReplacedForAnAdmittedSenderWithinTheTablesSize) {
  const Uid kSecond(0x01, 0x1A, 0x00, 0x00, 0x00, 0x0A, 0x20, 0x10);
  // Puts this switch second, the master's place.
  const Bytes ownFirst = clusterList(
      kManagement, {nodeBytes(kManagement, kManagementAddress), nodeBytes(kOwn, 0x0A000003)});
  unit_.sent.setPeerAddress(kOtherManagement, kStrangerAddress);
  // Has one node where the table has two, so the count below would show it if the list were
  // stored.
  const Bytes fromStranger = clusterList(kOtherManagement, {nodeBytes(kOtherManagement, 1)});
  EXPECT_EQ(answers(fromStranger, kTcpPort), std::vector<Bytes>{result(kOtherManagement, 18, 0)});
  EXPECT_EQ(PersistDB::instance().getNodeCount(), 2u);
  EXPECT_FALSE(PersistDB::instance().isMaster());

  unit_.sent.setPeerAddress(kManagement, kManagementAddress);
  EXPECT_EQ(answers(ownFirst, kTcpPort), std::vector<Bytes>{result(kManagement, 18, 1)});
  EXPECT_TRUE(PersistDB::instance().isMaster()) << "the second node is this switch";

  std::vector<Bytes> tooMany;
  // One more than the 255 allowed. None of these nodes is this switch, so storing them would also
  // end its role as master.
  for (uint32_t i = 0; i < 256; ++i) tooMany.push_back(nodeBytes(kSecond, 0x0A000100 + i));
  EXPECT_EQ(answers(clusterList(kManagement, tooMany), kTcpPort),
            std::vector<Bytes>{result(kManagement, 18, 0)});
  EXPECT_EQ(PersistDB::instance().getNodeCount(), 2u) << "refused before the table was cleared";
  EXPECT_TRUE(PersistDB::instance().isMaster());
}

}  // namespace
}  // namespace database_receive_test
