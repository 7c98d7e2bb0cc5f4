// What the system packets do on receipt: logins refused at once or handed
// to the worker (FAIL BUSY when its queue is full), forced connections,
// user settings by the change rule, discovery over TCP and dismissals.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/system/LoginService.h"
#include "matrixapp/packets/system/SystemForce.h"
#include "matrixapp/packets/system/SystemLoginQuery.h"
#include "matrixapp/packets/system/SystemPackets.h"
#include "matrixapp/packets/system/SystemUserSettings.h"
#include "matrixapp/testing/FactoryUnit.h"

namespace system_receive_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kOtherStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x05, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);
// Over TCP a sender's Uid carries its connection number in bytes 2 to 5.
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
const Uid kPeerSwitch(0x01, 0x1A, 0x00, 0x00, 0x00, 0x08, 0x20, 0x10);
constexpr uint32_t kClusterAddress = 0x0A000002;  // 10.0.0.2

// The password field is a fixed 30 bytes, zero after the given ones, so `password` may hold at
// most 30 bytes or the copy runs past the field. The total is 20 + 30 + 30 + 6 = 86, and the
// length byte is that less 3, 83.
Bytes loginQuery(const Uid& from, const char* user, const Bytes& password) {
  Bytes field(30, 0);
  std::copy(password.begin(), password.end(), field.begin());
  return concat({{0x60, 0x60, 83, 0x82},
                 uidBytes(kOwn),
                 uidBytes(from),
                 nameBytes(user),
                 field,
                 Bytes(6, 0)});
}

// The expected answer of 57 bytes, with 54 in the length byte. `result` lands at offset 50, right
// after the name, and takes the values of SystemLoginResult, such as 3 for FAIL_BUSY and 4 for
// FAIL_ACCESS.
Bytes loginResponse(const Uid& to, const char* user, uint8_t result) {
  return concat({{0x60, 0x60, 54, 0x83},
                 uidBytes(to),
                 uidBytes(kOwn),
                 nameBytes(user),
                 {result},
                 Bytes(6, 0)});
}

// A login worker that records what it is handed.
class RecordingLogins : public LoginService {
 public:
  // Puts name, password, station and port into one line so that a test can compare the whole
  // hand-over as a string. The line is recorded even when `accept` is false and the login is
  // turned down.
  bool queueLogin(const WideName& name, const WideName& password, const Uid& station,
                  PortNumber port) override {
    std::ostringstream line;
    line << name << "/" << password << " " << station << " " << port;
    queued.push_back(line.str());
    return accept;
  }
  bool setBypass(const Uid&) override { return true; }

  // The return value of queueLogin(); false plays the worker whose queue is full.
  bool accept = true;
  std::vector<std::string> queued;
};

class SystemReceive : public ::testing::Test {
 protected:
  FactoryUnit unit_{registerSystemPackets};
  RecordingLogins logins_;
  // Declared after logins_ because it holds that object's address: members are destroyed in
  // reverse order, so the pointer does not outlive its target.
  ScopedInstall<LoginService> installedLogins_{&logins_};
};

TEST_F(SystemReceive, ALoginFromAPortWithoutALinkOrWhileCommissioningIsRefusedAtOnce) {
  // No Kiv is connected on port 3 yet, so the answer is 4, FAIL_ACCESS, sent back on the arrival
  // port.
  unit_.receive(loginQuery(kStation, "admin", {0, 'x'}), 3);
  EXPECT_EQ(unit_.sent.sentOn(3), std::vector<Bytes>{loginResponse(kStation, "admin", 4)});
  // Processed directly to see the return value, 0 for this refusal. The byte vector is a temporary
  // that is gone after this statement, so the packet must take what it needs in its constructor.
  SystemLoginQueryZor unlinked(loginQuery(kStation, "admin", {}).data(), 86);
  unlinked.setPort(3);
  EXPECT_EQ(unlinked.process(), 0);

  unit_.sent.clear();
  // With the station now linked on port 3, commissioning is the reason left for the second
  // refusal.
  unit_.db().addConnectedKiv(3, 1, kStation);
  unit_.db().setCommissioning(true);
  unit_.receive(loginQuery(kStation, "admin", {0, 'x'}), 3);
  EXPECT_EQ(unit_.sent.sentOn(3), std::vector<Bytes>{loginResponse(kStation, "admin", 4)});
  EXPECT_TRUE(logins_.queued.empty()) << "nothing is checked";
}

TEST_F(SystemReceive, ALoginGoesToTheWorkerWhoseFullQueueIsAnsweredBusyAtOnce) {
  unit_.db().addConnectedKiv(3, 1, kStation);
  // Password characters take two bytes each, high byte first, so 0 's' 0 'e' reads as "se" in the
  // recorded line.
  unit_.receive(loginQuery(kStation, "bob", {0, 's', 0, 'e'}), 3);
  EXPECT_EQ(logins_.queued, std::vector<std::string>{"bob/se [0x01:0x1A:0x0E:000003:0x40:0x10] 3"});
  EXPECT_EQ(unit_.sent.count(), 0u) << "the worker answers";

  // From here the worker turns logins down, so the packet has to answer by itself, with 3 for
  // FAIL_BUSY. Otherwise the station would hear nothing.
  logins_.accept = false;
  unit_.receive(loginQuery(kStation, "bob", {0, 's'}), 3);
  EXPECT_EQ(unit_.sent.sentOn(3), std::vector<Bytes>{loginResponse(kStation, "bob", 3)});
}

TEST_F(SystemReceive, WithoutAWorkerALoginIsRefused) {
  // Replaces the fixture's recording worker with null until the test ends. The station is linked
  // and commissioning is not switched on, so the 4 comes from the missing worker alone.
  ScopedInstall<LoginService> none(nullptr);
  unit_.db().addConnectedKiv(3, 1, kStation);
  unit_.receive(loginQuery(kStation, "bob", {0, 's'}), 3);
  EXPECT_EQ(unit_.sent.sentOn(3), std::vector<Bytes>{loginResponse(kStation, "bob", 4)});
}

// 20 + 2 + 8 + 3 * 30 + 2 = 122 bytes, with 119 in the length byte. The modes {2, 3} and the names
// ann and boss differ from what the unit sends on, which lets a test tell a rebuilt packet from a
// forwarded one.
Bytes force(const Uid& from, const char* station, uint8_t preempt) {
  return concat({{0x60, 0x60, 119, 0x84},
                 uidBytes(kOwn),
                 uidBytes(from),
                 {2, 3},
                 uidBytes(kPod),
                 nameBytes("ann"),
                 nameBytes("boss"),
                 nameBytes(station),
                 {0, preempt}});
}

TEST_F(SystemReceive, AForcedConnectionGoesToTheNamedStationWithPreemptSet) {
  PersistDB::instance().init();
  unit_.db().addConnectedKiv(5, 1, kOtherStation);
  // The request names its station by text, so port 5 needs both a connected Kiv and this name to
  // be found as the target.
  unit_.db().setDeviceNameByPort(5, WideName("desk5"));
  testing::internal::CaptureStdout();
  unit_.receive(force(kManagement, "desk5", 0), kTcpPort);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("SystemForceZor::process() - for Kiv desk5 cip "
                     "[0x02:0x1A:0x0E:000123:0x10:0x10] By user ann"),
            std::string::npos)
      << out;
  // The station gets a newly built packet, not the one received: both modes are 1 (SHARED), the
  // three names are the fixed ones of sendSystemForce, and preempt is 1 although the request
  // carried 0. Of the request's fields after the Uids, only the pod's Uid is carried over.
  const Bytes expected = concat({{0x60, 0x60, 119, 0x84},
                                 uidBytes(kOtherStation),
                                 uidBytes(kOwn),
                                 {1, 1},
                                 uidBytes(kPod),
                                 nameBytes("test"),
                                 nameBytes("admin"),
                                 nameBytes("iKiv"),
                                 {0, 1}});
  EXPECT_EQ(unit_.sent.sentOn(5), std::vector<Bytes>{expected});

  // No station has the name "nobody", so nothing can be forced locally and the tests look at
  // replicate() instead. On this unit, which is not the master, a request from management is not
  // replicated, while one from a station is.
  SystemForceZor unknownFromManagement(force(kManagement, "nobody", 1).data(), 122);
  unknownFromManagement.setPort(kTcpPort);
  unknownFromManagement.process();
  EXPECT_FALSE(unknownFromManagement.replicate()) << "not the master";
  SystemForceZor unknownFromStation(force(kStation, "nobody", 1).data(), 122);
  unknownFromStation.setPort(3);
  unknownFromStation.process();
  EXPECT_TRUE(unknownFromStation.replicate());
}

// The action at offset 20 is 0 for SET and 1 for GET. The name, seven settings bytes and 11 zero
// bytes follow, which makes 69 bytes and a length byte of 66.
Bytes userSettings(const Uid& from, uint8_t action, const Bytes& settings) {
  return concat({{0x60, 0x60, 66, 0x87},
                 uidBytes(kOwn),
                 uidBytes(from),
                 {action},
                 nameBytes("admin"),
                 settings,
                 Bytes(11, 0)});
}

// The purpose is 5, USER SETTINGS, and `result` is 1 for an accepted change and 0 for a refused
// one.
Bytes userSettingsResult(const Uid& to, uint8_t result) {
  return concat({{0x60, 0x60, 19, 0x81}, uidBytes(to), uidBytes(kOwn), {5, result}});
}

// What a refused GET is answered with. The first six bytes differ from kChanged, so an answer with
// defaults cannot be mistaken for one with stored changes.
const Bytes kDefaults = {5, 1, 7, 5, 0x91, 0, 7};
const Bytes kChanged = {9, 2, 3, 4, 5, 6, 7};

// The settings answer to `to`: RESPONSE for admin.
Bytes settingsAnswer(const Uid& to, const Bytes& settings) {
  return concat({{0x60, 0x60, 66, 0x87},
                 uidBytes(to),
                 uidBytes(kOwn),
                 {2},
                 nameBytes("admin"),
                 settings,
                 Bytes(11, 0)});
}

class SystemUserSettingsReceive : public SystemReceive {
 protected:
  SystemUserSettingsReceive() {
    PersistDB& persist = PersistDB::instance();
    persist.init();
    persist.setNodes({NodeInfo(kManagement, 0x0A000001, 9734, 1),
                      NodeInfo(kPeerSwitch, kClusterAddress, 9734, 1)});
  }
  // What one request from `from` on `port` was answered with.
  Bytes answer(const Uid& from, PortNumber port, uint8_t action, const Bytes& settings = kChanged) {
    unit_.sent.clear();
    unit_.receive(userSettings(from, action, settings), port);
    const std::vector<Bytes> sent = unit_.sent.sentOn(port);
    // No answer, or more than one, gives an empty vector. That equals no expected packet, so a
    // test that wants an answer fails, and a test that wants silence can compare with Bytes{}.
    return sent.size() == 1 ? sent[0] : Bytes{};
  }
};

TEST_F(SystemUserSettingsReceive, ASenderTheRuleRefusesGetsDefaultsAndResultZero) {
  EXPECT_EQ(answer(kManagement, kTcpPort, 1), settingsAnswer(kManagement, kDefaults))
      << "no known peer address";
  unit_.sent.setPeerAddress(kManagement, 0x0A000009);  // not in the cluster list
  EXPECT_EQ(answer(kManagement, kTcpPort, 0), userSettingsResult(kManagement, 0));
  EXPECT_EQ(answer(kManagement, kTcpPort, 1), settingsAnswer(kManagement, kDefaults));
  unit_.sent.setPeerAddress(kPeerSwitch, kClusterAddress);
  unit_.db().setCommissioning(true);
  EXPECT_EQ(answer(kPeerSwitch, kTcpPort, 0), userSettingsResult(kPeerSwitch, 0))
      << "switches change nothing while commissioning";
  // Commissioning is still on, so even a station with a link on its port may not change its
  // settings.
  unit_.db().addConnectedKiv(3, 1, kStation);
  EXPECT_EQ(answer(kStation, 3, 0), userSettingsResult(kStation, 0));
  EXPECT_EQ(answer(kStation, kTcpPort, 0), userSettingsResult(kStation, 0))
      << "a station over TCP from an unknown peer is no station";
}

TEST_F(SystemUserSettingsReceive, AStationSetsAndReadsItsSettingsAndTheSetIsReplicated) {
  unit_.db().addConnectedKiv(3, 1, kStation);
  // Processed directly, not through receive(), because replicate() has to be asked of the packet
  // object itself. 69 is the full size of the packet.
  SystemUserSettingsZor set(userSettings(kStation, 0, kChanged).data(), 69);
  set.setPort(3);
  set.process();
  EXPECT_TRUE(set.replicate()) << "from a station, even on a switch that is not the master";
  EXPECT_EQ(unit_.sent.sentOn(3), std::vector<Bytes>{userSettingsResult(kStation, 1)});
  // Reading the values back with a second request shows that the SET was stored and not merely
  // confirmed.
  EXPECT_EQ(answer(kStation, 3, 1), settingsAnswer(kStation, kChanged));
  unit_.sent.setPeerAddress(kManagement, 0x0A000001);
  EXPECT_EQ(answer(kManagement, kTcpPort, 1), settingsAnswer(kManagement, kChanged))
      << "the management software in the cluster list";
  EXPECT_EQ(answer(kManagement, kTcpPort, 7), Bytes{}) << "other actions do nothing";
}

TEST_F(SystemReceive, DiscoveryOverTcpIsAnsweredWithTheUnitsAddressAndTcpPort) {
  const Bytes query = concat({{0x60, 0x60, 24, 0x8B},
                              uidBytes(Uid(DeviceFamily::BROADCAST_THIS_SWITCH)),
                              uidBytes(kManagement),
                              {1, 10, 0, 0, 2, 0x26, 0x49}});
  unit_.receive(query, kTcpPort);
  const Bytes expected = concat({{0x60, 0x60, 24, 0x8B},
                                 uidBytes(kManagement),
                                 uidBytes(kOwn),
                                 {2, 127, 0, 0, 1, 0x26, 0x06}});
  EXPECT_EQ(unit_.sent.sentOn(kTcpPort), std::vector<Bytes>{expected});
  unit_.sent.clear();
  Bytes answerToAnswer = query;
  // Offset 20 is the purpose, so this makes the query a response. It must draw no reply, or two
  // units could go on answering each other.
  answerToAnswer[20] = 2;
  unit_.receive(answerToAnswer, kTcpPort);
  EXPECT_EQ(unit_.sent.count(), 0u);
}

TEST_F(SystemReceive, DismissalsAreConfirmed) {
  unit_.receive(concat({{0x60, 0x60, 77, 0x89},
                        uidBytes(kOwn),
                        uidBytes(kManagement),
                        nameBytes("ann"),
                        nameBytes("boss")}),
                kTcpPort);
  unit_.receive(concat({{0x60, 0x60, 55, 0x8A},
                        uidBytes(kOwn),
                        uidBytes(kManagement),
                        uidBytes(kPod),
                        nameBytes("boss")}),
                kTcpPort);
  // The part both confirmations share. The purposes 7 for the dismissed user and 8 for the
  // dismissed server are what tell them apart, and they appear in the order of the requests.
  const Bytes confirm = concat({{0x60, 0x60, 19, 0x81}, uidBytes(kManagement), uidBytes(kOwn)});
  EXPECT_EQ(unit_.sent.sentOn(kTcpPort),
            (std::vector<Bytes>{concat({confirm, {7, 1}}), concat({confirm, {8, 1}})}));
}

// An answer goes back on the arrival port, a pseudo-port too: the router
// broadcasts what is sent on 120 and drops what is sent on 116, where
// nothing transmits (the communications controller's tests show both).
TEST_F(SystemReceive, AnAnswerToAPseudoPortIsHandedToTheRouterForThatPort) {
  const Bytes confirm =
      concat({{0x60, 0x60, 19, 0x81}, uidBytes(kPeerSwitch), uidBytes(kOwn), {8, 1}});
  for (PortNumber port : {kFirstPseudoPort, kUdpPort}) {
    unit_.sent.clear();
    unit_.receive(concat({{0x60, 0x60, 55, 0x8A},
                          uidBytes(kOwn),
                          uidBytes(kPeerSwitch),
                          uidBytes(kPod),
                          nameBytes("boss")}),
                  port);
    EXPECT_EQ(unit_.sent.sentOn(port), std::vector<Bytes>{confirm}) << "port " << port;
    // The total count makes sure that no second copy goes out on another port.
    EXPECT_EQ(unit_.sent.count(), 1u) << "port " << port;
  }
}

}  // namespace
}  // namespace system_receive_test
