// What the user packets do on receipt: the change rule with its after-step
// (replication marks, the fallbacks of replicated changes), the SNMP user's
// event, the user lists, and how the facade splits a list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/user/DatabaseDeleteUser.h"
#include "matrixapp/packets/user/DatabaseNewUser.h"
#include "matrixapp/packets/user/DatabaseUpdateUser.h"
#include "matrixapp/packets/user/DatabaseUserList.h"
#include "matrixapp/packets/user/DatabaseUserListNet.h"
#include "matrixapp/packets/user/UserPackets.h"
#include "matrixapp/packets/user/UserSends.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/ScopedInstall.h"

namespace user_receive_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
const Uid kPeerSwitch(0x01, 0x1A, 0x00, 0x00, 0x00, 0x08, 0x20, 0x10);
constexpr uint32_t kManagementAddress = 0x0A000001;
constexpr uint32_t kPeerAddress = 0x0A000002;
constexpr PortNumber kStationPort = 3;

// The third byte is the packet size less 3: 4 + 8 + 8 + 30 + 30 + 1 = 81 gives 78. The other
// short-form builders follow the same rule.
Bytes newUser(const Uid& from, const char* name, const char* password) {
  return concat({{0x60, 0x60, 78, 0x62},
                 uidBytes(kOwn),
                 uidBytes(from),
                 nameBytes(name),
                 nameBytes(password),
                 {1}});
}

Bytes updateUser(const Uid& from, const char* oldName, const char* newName, const char* password,
                 uint8_t priority) {
  // Three names of 30 bytes make 111 bytes in all, hence 108.
  return concat({{0x60, 0x60, 108, 0x63},
                 uidBytes(kOwn),
                 uidBytes(from),
                 nameBytes(oldName),
                 nameBytes(newName),
                 nameBytes(password),
                 {priority}});
}

Bytes deleteUser(const Uid& from, const char* name) {
  return concat({{0x60, 0x60, 47, 0x64}, uidBytes(kOwn), uidBytes(from), nameBytes(name)});
}

// The answer expected from this switch: 22 bytes, hence 19. In these tests purpose 6 answers an
// update, 7 a create, 8 a delete and 10 a whole user list.
Bytes result(const Uid& to, uint8_t purpose, uint8_t value) {
  return concat({{0x60, 0x60, 19, 0x61}, uidBytes(to), uidBytes(kOwn), {purpose, value}});
}

class UserReceive : public ::testing::Test {
 protected:
  // unit_ is a member, so it is built before this body runs and can be set up here.
  UserReceive() {
    PersistDB& persist = PersistDB::instance();
    persist.setLocalUid(kOwn);
    persist.init();
    persist.setNodes({NodeInfo(kManagement, kManagementAddress, 9734, 1),
                      NodeInfo(kPeerSwitch, kPeerAddress, 9734, 1)});
    // The one user present at the start of each test; the fallback cases below rely on this
    // password and priority.
    persist.createUser(WideName("alice"), WideName("secret"), 1);
    unit_.db().addConnectedKiv(kStationPort, 1, kStation);
    unit_.sent.setPeerAddress(kManagement, kManagementAddress);
    unit_.sent.setPeerAddress(kPeerSwitch, kPeerAddress);
  }

  // Acts on `bytes` as received on `port`; the packet (for its replicate
  // flag) and what went back on `port`.
  template <class Zor>
  std::vector<Bytes> act(const Bytes& bytes, PortNumber port, bool* replicate = nullptr) {
    // Drops earlier sends, so the returned list holds only the answers to this packet.
    unit_.sent.clear();
    Zor packet(bytes.data(), bytes.size());
    packet.setPort(port);
    // Called on a local packet so that its replicate flag can still be read afterwards.
    packet.process();
    if (replicate) *replicate = packet.replicate();
    return unit_.sent.sentOn(port);
  }
  static int login(const char* name, const char* password) {
    return PersistDB::instance().loginUser(WideName(name), WideName(password));
  }

  FactoryUnit unit_{registerUserPackets};
};

TEST_F(UserReceive, AStationCreatesUsersOnlyOutsideCommissioningAndItsChangeIsReplicated) {
  // Starts as true so that the EXPECT_FALSE below can pass only if act() stored a false flag.
  bool replicate = true;
  unit_.db().setCommissioning(true);
  EXPECT_EQ(act<DatabaseNewUserZor>(newUser(kStation, "bob", "pw"), kStationPort, &replicate),
            std::vector<Bytes>{result(kStation, 7, 0)});
  EXPECT_FALSE(replicate);
  // 4 is not among the results isValidLogin() accepts, so the refused packet created no user.
  EXPECT_EQ(login("bob", "pw"), 4);

  unit_.db().setCommissioning(false);
  // The same packet as before; only the commissioning state differs.
  EXPECT_EQ(act<DatabaseNewUserZor>(newUser(kStation, "bob", "pw"), kStationPort, &replicate),
            std::vector<Bytes>{result(kStation, 7, 1)});
  EXPECT_TRUE(replicate) << "from a station, even on a minor switch";
  EXPECT_EQ(login("bob", "pw"), 0);
}

TEST_F(UserReceive, TheManagementSoftwareChangesUsersWhileCommissioningWithoutReplication) {
  // Left out of the nodes the fixture sets, but given a peer address below, so the two conditions
  // are tested apart.
  const Uid kUnlisted(0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x70, 0x00);
  unit_.sent.setPeerAddress(kUnlisted, 0x0A000063);
  bool replicate = true;
  EXPECT_EQ(act<DatabaseNewUserZor>(newUser(kUnlisted, "bob", "pw"), kTcpPort),
            std::vector<Bytes>{result(kUnlisted, 7, 0)})
      << "not in the cluster list";
  unit_.db().setCommissioning(true);
  // Commissioning lifts the need to be in the cluster list, so the packet refused above now
  // succeeds.
  EXPECT_EQ(act<DatabaseNewUserZor>(newUser(kUnlisted, "bob", "pw"), kTcpPort, &replicate),
            std::vector<Bytes>{result(kUnlisted, 7, 1)});
  // afterStep() returns before its replication step while commissioning, even though the change
  // was done.
  EXPECT_FALSE(replicate);
  // This one gets no peer address, so it is refused although commissioning is still on.
  const Uid kNotOverTcp(0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x70, 0x00);
  EXPECT_EQ(act<DatabaseDeleteUserZor>(deleteUser(kNotOverTcp, "bob"), kTcpPort),
            std::vector<Bytes>{result(kNotOverTcp, 8, 0)})
      << "no known peer address";
  // The refused delete must leave the user created above in place.
  EXPECT_EQ(login("bob", "pw"), 0);
}

TEST_F(UserReceive, AReplicatedChangeThatFindsItsTargetStateCountsAsDone) {
  struct Case {
    const char* what;
    Bytes packet;
    uint8_t purpose;
    uint8_t expected;
  };
  // The cases compare with alice, "secret", priority 1. The update names a missing old user, yet
  // counts as done since alice already holds the new state; carl is not in the table, so that
  // update stays failed.
  const Case cases[] = {
      {"creating a user that exists with that password", newUser(kPeerSwitch, "alice", "secret"), 7,
       1},
      {"creating a user that exists with another password", newUser(kPeerSwitch, "alice", "x"), 7,
       0},
      {"deleting a user that is gone", deleteUser(kPeerSwitch, "nobody"), 8, 1},
      {"updating to the state already held", updateUser(kPeerSwitch, "old", "alice", "secret", 1),
       6, 1},
      {"updating a missing user to a state not held",
       updateUser(kPeerSwitch, "old", "carl", "a", 1), 6, 0},
  };
  for (const Case& c : cases) {
    unit_.sent.clear();
    unit_.receive(c.packet, kTcpPort);
    EXPECT_EQ(unit_.sent.sentOn(kTcpPort),
              std::vector<Bytes>{result(kPeerSwitch, c.purpose, c.expected)})
        << c.what;
  }
  // The delete of "nobody" that was answered 1 above is now answered 0, as the fallback is not
  // open while commissioning.
  unit_.db().setCommissioning(true);
  unit_.sent.clear();
  unit_.receive(deleteUser(kPeerSwitch, "nobody"), kTcpPort);
  EXPECT_EQ(unit_.sent.sentOn(kTcpPort), std::vector<Bytes>{result(kPeerSwitch, 8, 0)})
      << "no switch changes anything while commissioning";
}

TEST_F(UserReceive, DeletingTheSnmpUserAnswersFirstThenTellsTheAgent) {
  // The name must be the one whose deletion the agent is told of; other deletes cause no event.
  PersistDB::instance().createUser(WideName("snmpUser"), WideName("pw"), 1);
  unit_.receive(deleteUser(kManagement, "snmpUser"), kTcpPort);
  // The sends on both ports in one list, so that the order of answer and event can be checked.
  const std::vector<CaptureTransmitter::Sent> sent = unit_.sent.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].port, kTcpPort);
  EXPECT_EQ(sent[0].bytes, result(kManagement, 8, 1));
  EXPECT_EQ(sent[1].port, kSnmpPort);
  // 89 bytes, hence 86: header and UIDs 20, code 1, user name 30, UID of the deleting device 8,
  // and the fixed name "admin" 30.
  const Bytes event = concat({{0x60, 0x60, 86, 0x90},
                              uidBytes(Uid(DeviceFamily::SNMP_AGENT)),
                              uidBytes(kOwn),
                              {98},
                              nameBytes("snmpUser"),
                              uidBytes(kManagement),
                              nameBytes("admin")});
  EXPECT_EQ(sent[1].bytes, event);

  unit_.sent.clear();
  // The user is already gone, and a station gets no fallback, so this delete fails and only its
  // answer is sent.
  unit_.receive(deleteUser(kStation, "snmpUser"), kStationPort);
  EXPECT_EQ(unit_.sent.count(), 1u) << "a failed delete tells nobody but the asker";
}

TEST_F(UserReceive, AUserListNetIsAppliedForAdmittedSendersAndAnsweredGotUserList) {
  // The long form has its length in the first two bytes: 20 bytes less 3 is 17. A list without
  // entries is still answered 1.
  const Bytes empty = concat({{0, 17, 0xFF, 0x69}, uidBytes(kOwn), uidBytes(kManagement)});
  EXPECT_EQ(act<DatabaseUserListNetZor>(empty, kTcpPort),
            std::vector<Bytes>{result(kManagement, 10, 1)});
  // 20 + 61 + 1 = 82 bytes, hence 79. The entry count is (82 - 20) / 61 = 1, so the last byte is
  // left over.
  Bytes one = concat({{0, 79, 0xFF, 0x69},
                      uidBytes(kOwn),
                      uidBytes(kManagement),
                      nameBytes("dora"),
                      {15},
                      nameBytes("pw"),
                      {0xAA}});  // a part entry is ignored
  EXPECT_EQ(act<DatabaseUserListNetZor>(one, kTcpPort),
            std::vector<Bytes>{result(kManagement, 10, 1)});
  // isValidLogin() takes 1 as a match too, so the user exists with this password.
  EXPECT_EQ(login("dora", "pw"), 1);
  // The same bytes on another port: the rule looks at where a packet came in, not just at its
  // source UID.
  EXPECT_EQ(act<DatabaseUserListNetZor>(one, kStationPort),
            std::vector<Bytes>{result(kManagement, 10, 0)})
      << "the management family on a station port is no one the rule admits";
}

TEST_F(UserReceive, SendUsersSplitsForStationsAndRefusesOversizedLists) {
  std::vector<WideName> names;
  std::vector<uint32_t> priorities;
  std::vector<WideName> passwords;
  // Six users fill two packets exactly, which shows that no empty third one follows.
  for (int i = 0; i < 6; ++i) {
    names.emplace_back("user" + std::to_string(i));
    priorities.push_back(1);
    passwords.emplace_back("pw");
  }
  UserSends& sender = UserSends::instance();
  sender.sendUsers(kStationPort, kStation, names, priorities, passwords);
  const std::vector<Bytes> parts = unit_.sent.sentOn(kStationPort);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].size(), 205u);
  // Byte 20 is the last-packet flag, set only in the second part; byte 21 is the number of users
  // in it.
  EXPECT_EQ(parts[0][20], 0);
  EXPECT_EQ(parts[1][20], 1);
  EXPECT_EQ(parts[1][21], 3);

  unit_.sent.clear();
  // One more than kMaxUsers, with equal lengths, so it is the size limit that refuses this call.
  names.resize(296, WideName("x"));
  priorities.resize(296, 1);
  passwords.resize(296, WideName("x"));
  sender.sendUsers(kStationPort, kStation, names, priorities, passwords);
  // Now 295 passwords stand against 296 names, and the length comparison, which comes first, ends
  // the call.
  passwords.pop_back();
  sender.sendUsers(kTcpPort, kManagement, names, priorities, passwords);
  // Nothing is cleared between the two calls, so this covers both.
  EXPECT_EQ(unit_.sent.count(), 0u);
}

TEST(UserPackets, WireFormsAndPrintsNeverShowAPassword) {
  // This test has no fixture, so it installs the unit identity itself.
  InstalledObject<UnitIdentity> identity;
  const Uid kTo(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
  const DatabaseNewUserZor created(kTo, WideName("alice"), WideName("secret"), 255);
  const std::vector<uint8_t> wire = created.toBytes();
  ASSERT_EQ(wire.size(), 81u);
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 4), (Bytes{0x60, 0x60, 78, 0x62}));
  // The password does travel in the packet, at bytes 50 to 79; only the print leaves it out.
  EXPECT_EQ(Bytes(wire.begin() + 50, wire.begin() + 80), nameBytes("secret"));
  EXPECT_EQ(wire[80], 255);
  std::ostringstream printed;
  created.print(printed, PacketPrintMask::INFO);
  EXPECT_EQ(printed.str(), " DatabaseNewUser :  Info: User[alice] Priority[SUPERUSER]\n");

  // The flag byte 7 checks that any value but 0 means last, and the count 9 that it is cut to 3.
  Bytes listBytes = concat({{0x60, 0x60, 202, 0x68},
                            uidBytes(kTo),
                            uidBytes(kTo),
                            {7, 9},
                            nameBytes("bob"),
                            {15},
                            nameBytes("pw")});
  // Only 83 bytes are filled so far. The zeros added make entries 2 and 3 an empty name with
  // priority 0, which prints as "".
  listBytes.resize(205, 0);
  const DatabaseUserListZor list(listBytes.data(), listBytes.size());
  EXPECT_TRUE(list.last());
  EXPECT_EQ(list.users().size(), 3u) << "a count above 3 reads 3";
  std::ostringstream listed;
  list.print(listed, PacketPrintMask::INFO);
  EXPECT_EQ(listed.str(),
            " DatabaseUserList :  Info: IsLastPkt[TRUE] ThisPkt[3] Users->\n"
            " [1]Name[bob]Priority[ADMIN]\n [2]Name[]Priority[]\n [3]Name[]Priority[]\n");
  EXPECT_EQ(listed.str().find("pw"), std::string::npos);

  const DatabaseUpdateUserZor updated(kTo, WideName("a"), WideName("b"), WideName("pw"), 1);
  std::ostringstream changed;
  updated.print(changed, PacketPrintMask::INFO);
  // Unlike the new-user print above, this one ends without a line end.
  EXPECT_EQ(changed.str(), " DatabaseUpdateUser :  Info: OldName[a]NewName[b]Priority[USER]");
}

}  // namespace
}  // namespace user_receive_test
