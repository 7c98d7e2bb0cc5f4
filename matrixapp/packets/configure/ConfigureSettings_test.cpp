// The unit's settings read and set with configure packets: name, Uid and
// debug switches kept in the EEPROM, the directory-login settings with
// their acknowledgements, each refused to a sender the change rule does not
// admit; the wire forms and prints of the classes that carry them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/configure/ConfigureActiveTime.h"
#include "matrixapp/packets/configure/ConfigureDebug.h"
#include "matrixapp/packets/configure/ConfigureNet.h"
#include "matrixapp/packets/configure/ConfigurePackets.h"
#include "matrixapp/packets/configure/ConfigureSun.h"
#include "matrixapp/packets/configure/DirectorySettings.h"
#include "matrixapp/testing/FactoryUnit.h"

namespace configure_settings_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
const Uid kConsole(0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x77, 0x00);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kNewUid(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x77, 0x20, 0x10);
// Stands for this switch as a broadcast, yet does not equal its Uid, so changes sent to it must be
// refused.
const Uid kThisSwitchBroadcast(DeviceFamily::BROADCAST_THIS_SWITCH);
constexpr uint32_t kClusterAddress = 0x0A000001;    // 10.0.0.1
// 22 bytes of packet start, 179 to the search part and 120 for the name field before the password:
// byte 321.
constexpr size_t kSearchPassword = 22 + 179 + 120;  // packet offset of the secret

// `length` is the whole packet less 3, so callers pass 48 for 51 bytes, 26 for 29 and 19 for 22.
Bytes header(uint8_t length, uint8_t command, const Uid& destination, const Uid& source) {
  return concat({{0x60, 0x60, length, command}, uidBytes(destination), uidBytes(source)});
}

Bytes nameSet(const Uid& destination, const Uid& source, const char* name) {
  return concat({header(48, 0xC1, destination, source), {0}, nameBytes(name)});
}

Bytes nameResponse(const Uid& destination, const char* name) {
  return concat({header(48, 0xC1, destination, kOwn), {2}, nameBytes(name)});
}

Bytes uidSet(const Uid& destination, const Uid& source, const Uid& uid) {
  return concat({header(26, 0xC3, destination, source), {0}, uidBytes(uid)});
}

Bytes uidResponse(const Uid& destination, const Uid& uid) {
  return concat({header(26, 0xC3, destination, kOwn), {2}, uidBytes(uid)});
}

Bytes debugSet(const Uid& source, uint8_t action, uint8_t value) {
  return concat({header(19, 0xC6, kOwn, source), {action, value}});
}

// A ConfigureNet in the long form: `body` after the action and purpose.
Bytes net(const Uid& destination, const Uid& source, uint8_t action, uint8_t purpose,
          const Bytes& body = {}) {
  // The long form has the length in the first two bytes and 0xFF where the short form has its
  // length byte. With the 470-byte block the total is 492 and the length 489, sent as 0x01 0xE9;
  // with no body it is 22 and 19.
  const size_t total = 22 + body.size();
  return concat({{uint8_t((total - 3) >> 8), uint8_t(total - 3), 0xFF, 0xC7},
                 uidBytes(destination),
                 uidBytes(source),
                 {action, purpose},
                 body});
}

// A settings block: login mode 3, primary "ldap.example" port 636 method
// 2, DNS 10.0.0.53, search name, password, base and uid attribute.
LdapChunk exampleSettings() {
  // The search password is not empty, so a block sent with it differs from one sent without it,
  // which the GET test relies on.
  LdapChunk chunk;
  chunk.setLoginMode(3);
  chunk.setServer(LdapChunk::PRIMARY, LdapServer("ldap.example", 636, 2));
  chunk.setServer(LdapChunk::SECONDARY, LdapServer());
  chunk.setDnsServer(0, {10, 0, 0, 53});
  chunk.setSearch(LdapSearch("cn=reader", "dc=example", "s3cret", "uid", 1));
  return chunk;
}

Bytes chunkBytes(const LdapChunk& chunk) { return Bytes(chunk.data(), chunk.data() + 470); }

// Directory settings held in memory: records saves and resets.
class FakeDirectory : public DirectorySettings {
 public:
  LdapChunk current() const override { return settings; }
  bool save(const LdapChunk& chunk) override {
    // Recorded before `works` is looked at, so a failed save counts as a call too.
    calls.push_back("save");
    if (works) settings = chunk;
    return works;
  }
  bool reset() override {
    // Only the call and the result matter here; `settings` is left as it was.
    calls.push_back("reset");
    return works;
  }
  LdapChunk settings = exampleSettings();
  bool works = true;
  std::vector<std::string> calls;
};

class ConfigureSettings : public ::testing::Test {
 protected:
  // Makes the management unit a known node with a fixed address and puts a known name and Uid in
  // the EEPROM. The refusal tests need these starting values to show that nothing was overwritten.
  ConfigureSettings() {
    PersistDB& persist = PersistDB::instance();
    persist.init();
    persist.setNodes({NodeInfo(kManagement, kClusterAddress, 9734, 1)});
    eeprom_.writeSystemName(WideName("switch"));
    eeprom_.writeSystemUid(kOwn);
  }
  // The sender is admitted when its peer address is the one stored for its node.
  void admitManagement() { unit_.sent.setPeerAddress(kManagement, kClusterAddress); }
  void refuseManagement() { unit_.sent.setPeerAddress(kManagement, 0x0A000009); }
  // Clears earlier traffic first, so the result holds answers to this request alone. The two ports
  // are separate because ConfigureNet answers over TCP even when the request came in elsewhere.
  std::vector<Bytes> answersTo(const Bytes& request, PortNumber port, PortNumber answerPort) {
    unit_.sent.clear();
    unit_.receive(request, port);
    return unit_.sent.sentOn(answerPort);
  }
  Bytes eepromBytes(int offset, unsigned count) {
    Bytes bytes(count);
    // EXPECT and not ASSERT, because a fatal gtest check cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(eeprom_.readBytes(offset, count, bytes.data()));
    return bytes;
  }

  FactoryUnit unit_{registerConfigurePackets};
  EepromHandler eeprom_;
  FakeDirectory directory_;
  // Comes after directory_, so it is destroyed before the object it points to.
  ScopedInstall<DirectorySettings> installedDirectory_{&directory_};
};

TEST_F(ConfigureSettings, WireFormsAndPrints) {
  EXPECT_EQ(ConfigureNetZor(kManagement, ConfigureNet::ACK, 33, uint8_t{1}).toBytes(),
            concat({{0x00, 20, 0xFF, 0xC7}, uidBytes(kManagement), uidBytes(kOwn), {3, 33, 1}}));
  EXPECT_EQ(ConfigureNetZor(kManagement, ConfigureNet::ACK, 0).toBytes(),
            concat({{0x00, 19, 0xFF, 0xC7}, uidBytes(kManagement), uidBytes(kOwn), {3, 0}}));
  LdapChunk defaults;
  defaults.setLoginMode(1);
  defaults.setServer(LdapChunk::PRIMARY, LdapServer());
  defaults.setServer(LdapChunk::SECONDARY, LdapServer());
  defaults.setSearch(LdapSearch());
  const Bytes response = ConfigureNetZor(kManagement, RESPONSE, 32, defaults).toBytes();
  ASSERT_EQ(response.size(), 492u);
  // 492 less 3 is 489, or 1 * 256 + 233, which gives 0x01 0xE9.
  EXPECT_EQ(Bytes(response.begin(), response.begin() + 4), (Bytes{0x01, 0xE9, 0xFF, 0xC7}));
  // Action RESPONSE, purpose 32 and then the login mode, the first byte of the block at offset 22.
  EXPECT_EQ(Bytes(response.begin() + 20, response.begin() + 23), (Bytes{2, 32, 1}));
  // Default port 389 is 0x0185, high byte first, followed by the method. The second server's copy
  // sits 83 bytes further on, at 186.
  EXPECT_EQ(Bytes(response.begin() + 103, response.begin() + 106), (Bytes{0x01, 0x85, 1}));
  EXPECT_EQ(Bytes(response.begin() + 186, response.begin() + 189), (Bytes{0x01, 0x85, 1}));
  EXPECT_EQ(response[491], 1);
  EXPECT_EQ(ConfigureDebugZor(kOwn, SET, 5).toBytes(), debugSet(kOwn, 0, 5));

  std::ostringstream out;
  ConfigureNetZor(kManagement, ConfigureNet::ACK, 33, uint8_t{1}).print(out, PacketPrintMask::INFO);
  // Purpose 34 is in no table, so its bracket prints empty.
  ConfigureNetZor(kManagement, GET, 34).print(out, PacketPrintMask::INFO);
  ConfigureDebugZor(kOwn, SET, 12).print(out, PacketPrintMask::INFO);
  // These prints do not end in a newline, so a bar keeps them apart in the expected text.
  out << "|";
  // 12 has a name in the table and 13 has none, so the pair covers both the word and the decimal
  // fallback.
  ConfigureDebugZor(kOwn, SET, 13).print(out, PacketPrintMask::INFO);
  out << "|";
  ConfigureSunZor(kOwn, SET, 55).print(out, PacketPrintMask::INFO);
  out << "|";
  ConfigureActiveTimeZor(kOwn, 3, 200).print(out, PacketPrintMask::INFO);
  EXPECT_EQ(out.str(),
            " ConfigureNet    :  Info: Action[ACK] Purpose[DISABLE_LDAP]\n"
            " ConfigureNet    :  Info: Action[GET] Purpose[]\n"
            " ConfigureDebug   :  Info: Action[SET] DebugSwitch[SNMP]|"
            " ConfigureDebug   :  Info: Action[SET] DebugSwitch[13]|"
            " ConfigureSun       :  Info: Action[SET] SunCountryLayout[TURKISH]|"
            " ConfigureActiveTime       :  Info: Action[] Time[200]");
}

TEST_F(ConfigureSettings, ANameSetIsTakenOnlyWhenAddressedToTheUnitByAnAdmittedSender) {
  // The sender is admitted here, so the broadcast address alone must stop the first change.
  admitManagement();
  EXPECT_EQ(answersTo(nameSet(kThisSwitchBroadcast, kManagement, "everyone"), kTcpPort, kTcpPort),
            std::vector<Bytes>{nameResponse(kManagement, "switch")});
  EXPECT_EQ(WideName(eepromBytes(EepromHandler::SYSTEM_NAME, 30).data()), WideName("switch"));

  // The reply already carries the new name, which shows that it is built after the change was
  // applied.
  EXPECT_EQ(answersTo(nameSet(kOwn, kManagement, "zor-7"), kTcpPort, kTcpPort),
            std::vector<Bytes>{nameResponse(kManagement, "zor-7")});
  EXPECT_EQ(eepromBytes(EepromHandler::SYSTEM_NAME, 30), nameBytes("zor-7"));
  EXPECT_EQ(UnitIdentity::instance().systemName(), WideName("zor-7"));

  // Now the address is right and only the sender is wrong; the reply must still give the last
  // accepted name.
  refuseManagement();
  EXPECT_EQ(answersTo(nameSet(kOwn, kManagement, "stolen"), kTcpPort, kTcpPort),
            std::vector<Bytes>{nameResponse(kManagement, "zor-7")});
  EXPECT_EQ(eepromBytes(EepromHandler::SYSTEM_NAME, 30), nameBytes("zor-7"));
  EXPECT_EQ(answersTo(nameSet(kOwn, kConsole, "console"), kConsolePort, kConsolePort),
            std::vector<Bytes>{nameResponse(kConsole, "console")})
      << "the console is trusted";
}

TEST_F(ConfigureSettings, ANewUidIsStoredForTheNextStartAndAnsweredWithTheOldOne) {
  admitManagement();
  const Uid stationUid = kStation;
  struct Case {
    Uid destination;
    Uid uid;
    const char* why;
  };
  // Each case breaks one condition while the sender stays admitted, so a change that gets through
  // points to the check that failed.
  const Case refused[] = {{kThisSwitchBroadcast, kNewUid, "a broadcast"},
                          {kOwn, stationUid, "not a switch Uid"},
                          {kOwn, Uid(), "not a valid Uid"}};
  for (const Case& c : refused) {
    EXPECT_EQ(answersTo(uidSet(c.destination, kManagement, c.uid), kTcpPort, kTcpPort),
              std::vector<Bytes>{uidResponse(kManagement, kOwn)})
        << c.why;
    EXPECT_EQ(eepromBytes(EepromHandler::SYSTEM_UID, 8), uidBytes(kOwn)) << c.why;
  }
  // The reverse case: address and Uid are good and the sender is not.
  refuseManagement();
  EXPECT_EQ(answersTo(uidSet(kOwn, kManagement, kNewUid), kTcpPort, kTcpPort),
            std::vector<Bytes>{uidResponse(kManagement, kOwn)});
  EXPECT_EQ(eepromBytes(EepromHandler::SYSTEM_UID, 8), uidBytes(kOwn)) << "refused sender";

  admitManagement();
  EXPECT_EQ(answersTo(uidSet(kOwn, kManagement, kNewUid), kTcpPort, kTcpPort),
            std::vector<Bytes>{uidResponse(kManagement, kOwn)});
  // The EEPROM has the new Uid while memory keeps the old one. The reply reads memory, so even an
  // accepted change is answered with the old Uid.
  EXPECT_EQ(eepromBytes(EepromHandler::SYSTEM_UID, 8), uidBytes(kNewUid));
  EXPECT_EQ(UnitIdentity::instance().uid(), kOwn) << "used from the next start";
}

TEST_F(ConfigureSettings, DebugSwitchesAreSetAndStoredByAdmittedSendersOnly) {
  admitManagement();
  EXPECT_TRUE(answersTo(debugSet(kManagement, SET, 5), kTcpPort, kTcpPort).empty());
  EXPECT_TRUE(Debug::on(BDTP_ALL));
  EXPECT_EQ(eepromBytes(1948, 1), Bytes{0xEE});
  // A switch is kept at 1948 plus its number: BDTP_ALL is 5, hence 1953.
  EXPECT_EQ(eepromBytes(1953, 1), Bytes{1});
  // A GET with a switch number must not turn that switch on.
  unit_.receive(debugSet(kManagement, GET, 6), kTcpPort);
  EXPECT_FALSE(Debug::on(ROUTES));

  refuseManagement();
  unit_.receive(debugSet(kManagement, SET, SERVERS_127), kTcpPort);
  EXPECT_FALSE(Debug::on(SERVERS_127));
  EXPECT_EQ(eepromBytes(1948 + 13, 1), Bytes{0});
  unit_.receive(debugSet(kManagement, SET, 0), kTcpPort);
  EXPECT_TRUE(Debug::on(BDTP_ALL)) << "a refused sender clears nothing";

  admitManagement();
  // Value 0 clears the switches in memory and the whole 30-byte EEPROM area, including its first
  // byte.
  unit_.receive(debugSet(kManagement, SET, 0), kTcpPort);
  EXPECT_FALSE(Debug::on(BDTP_ALL));
  EXPECT_EQ(eepromBytes(1948, 30), Bytes(30, 0));
  // The record was last cleared just before the first request, so this covers all the requests of
  // the test.
  EXPECT_EQ(unit_.sent.count(), 0u);
}

TEST_F(ConfigureSettings, DirectorySettingsAreAnsweredOverTcpWithTheSecretOnlyForAdmittedSenders) {
  // The expected block is blanked the same way replyLdapSettings() does it, so the comparison
  // covers all 470 bytes and not just the password.
  LdapChunk withoutSecret = exampleSettings();
  LdapSearch search = withoutSecret.search();
  search.setSearchPassword("");
  withoutSecret.setSearch(search);

  EXPECT_EQ(answersTo(net(kOwn, kManagement, GET, 32), kTcpPort, kTcpPort),
            std::vector<Bytes>{net(kManagement, kOwn, RESPONSE, 32, chunkBytes(withoutSecret))})
      << "no known peer";
  admitManagement();
  EXPECT_EQ(
      answersTo(net(kOwn, kManagement, GET, 32), kTcpPort, kTcpPort),
      std::vector<Bytes>{net(kManagement, kOwn, RESPONSE, 32, chunkBytes(exampleSettings()))});
  unit_.db().addConnectedKiv(3, 1, kStation);
  // The request comes in on port 3 but the answer is looked for on the TCP port.
  EXPECT_EQ(answersTo(net(kOwn, kStation, GET, 33), 3, kTcpPort),
            std::vector<Bytes>{net(kStation, kOwn, 3, 0)})
      << "answered over TCP whatever the arrival port";
  // 34 is neither of the two purposes, so process() returns without sending.
  EXPECT_TRUE(answersTo(net(kOwn, kManagement, GET, 34), kTcpPort, kTcpPort).empty());
  // An unexpected action gets different answers by purpose: 22 bytes with purpose 0 for LDAP, and
  // 23 bytes with result 0 for DISABLE_LDAP.
  EXPECT_EQ(answersTo(net(kOwn, kManagement, RESPONSE, 32), kTcpPort, kTcpPort),
            std::vector<Bytes>{net(kManagement, kOwn, 3, 0)});
  EXPECT_EQ(answersTo(net(kOwn, kManagement, RESPONSE, 33), kTcpPort, kTcpPort),
            std::vector<Bytes>{net(kManagement, kOwn, 3, 33, {0})});
  EXPECT_TRUE(directory_.calls.empty());
}

TEST_F(ConfigureSettings, ASettingsSetIsAcknowledgedWithTheResultOfStoringIt) {
  // Differs from the stored example in login mode and second DNS server, so equality after the SET
  // proves that the block was saved.
  LdapChunk next = exampleSettings();
  next.setLoginMode(2);
  next.setDnsServer(1, {10, 0, 0, 54});
  const Bytes set = net(kOwn, kManagement, SET, 32, chunkBytes(next));
  const Bytes ok = net(kManagement, kOwn, 3, 32, {1});
  const Bytes failed = net(kManagement, kOwn, 3, 32, {0});

  refuseManagement();
  EXPECT_EQ(answersTo(set, kTcpPort, kTcpPort), std::vector<Bytes>{failed});
  EXPECT_TRUE(directory_.calls.empty());
  admitManagement();
  EXPECT_EQ(answersTo(set, kTcpPort, kTcpPort), std::vector<Bytes>{ok});
  EXPECT_EQ(directory_.settings, next);
  // The rule and the checks still pass, so the 0 in this answer can come only from the failed
  // save.
  directory_.works = false;
  EXPECT_EQ(answersTo(set, kTcpPort, kTcpPort), std::vector<Bytes>{failed})
      << "a failed store is no success";
  // The accepted and the failed save; the refused request did not get as far as the service.
  EXPECT_EQ(directory_.calls.size(), 2u);
}

TEST_F(ConfigureSettings, ShortOrUnsoundSettingsAreRefusedBeforeTheyAreStored) {
  admitManagement();
  const Bytes failed = net(kManagement, kOwn, 3, 32, {0});
  Bytes badMode = chunkBytes(exampleSettings());
  // Byte 0 is the login mode, and 5 is one above the highest accepted value.
  badMode[0] = 5;
  Bytes newlineInBase = chunkBytes(exampleSettings());
  // The search base starts 150 bytes into the search part, after the name and the password, so
  // this hits its fourth character.
  newlineInBase[179 + 150 + 3] = '\n';
  Bytes tabInPassword = chunkBytes(exampleSettings());
  // The password is checked for control characters like the other texts.
  tabInPassword[179 + 120 + 1] = '\t';
  Bytes escapeInHost = chunkBytes(exampleSettings());
  // The primary host starts at byte 1, right after the login mode; index 4 is the dot in
  // "ldap.example".
  escapeInHost[1 + 4] = 0x1B;
  Bytes shortBody = chunkBytes(exampleSettings());
  // One byte less makes a packet of 491 bytes, whose length field is still correct, so the refusal
  // comes from the missing settings.
  shortBody.pop_back();
  for (const Bytes& body : {badMode, newlineInBase, tabInPassword, escapeInHost, shortBody})
    EXPECT_EQ(answersTo(net(kOwn, kManagement, SET, 32, body), kTcpPort, kTcpPort),
              std::vector<Bytes>{failed});
  Bytes textAfterItsEnd = chunkBytes(exampleSettings());
  // "dc=example" has 10 characters, so its zero is at index 10 and index 20 is no longer part of
  // the text.
  textAfterItsEnd[179 + 150 + 20] = '\n';  // after the base's terminating zero
  EXPECT_EQ(answersTo(net(kOwn, kManagement, SET, 32, textAfterItsEnd), kTcpPort, kTcpPort),
            std::vector<Bytes>{net(kManagement, kOwn, 3, 32, {1})});
  // The one save belongs to the last request; the five refused ones did not reach the service.
  EXPECT_EQ(directory_.calls, std::vector<std::string>{"save"});
}

TEST_F(ConfigureSettings, DisablingRestoresTheDefaultsForAdmittedSendersOnly) {
  refuseManagement();
  EXPECT_EQ(answersTo(net(kOwn, kManagement, SET, 33), kTcpPort, kTcpPort),
            std::vector<Bytes>{net(kManagement, kOwn, 3, 33, {0})});
  admitManagement();
  // Needs no settings body: purpose and action are enough to ask for the reset.
  EXPECT_EQ(answersTo(net(kOwn, kManagement, SET, 33), kTcpPort, kTcpPort),
            std::vector<Bytes>{net(kManagement, kOwn, 3, 33, {1})});
  // A single reset shows that the refused request was stopped before the service was called.
  EXPECT_EQ(directory_.calls, std::vector<std::string>{"reset"});
}

TEST_F(ConfigureSettings, TheTraceOfReceivedSettingsLeavesTheSearchPasswordOut) {
  admitManagement();
  LdapChunk settings = exampleSettings();
  LdapSearch search = settings.search();
  search.setSearchPassword("PW-XYZZY-42");
  settings.setSearch(search);
  const Bytes set = net(kOwn, kManagement, SET, 32, chunkBytes(settings));
  // Checks that the password really is in the request at the expected offset; otherwise its
  // absence from the output would prove nothing.
  ASSERT_EQ(set[kSearchPassword], 'P');
  // The LDAP switch turns on the trace in the receiving constructor; with the other two on, the
  // search below covers what they print as well.
  for (uint32_t sw : {LDAP, PAXON_LEVEL2, COMMSCONTROLLER}) Debug::instance().addSwitch(sw);
  ::testing::internal::CaptureStdout();
  unit_.receive(set, kTcpPort);
  const std::string output = ::testing::internal::GetCapturedStdout();
  Debug::instance().clearSwitches();
  EXPECT_NE(output.find("stream received is:"), std::string::npos) << output;
  // Shows that the block was really dumped, in the trace's form of a dot before each character.
  EXPECT_NE(output.find(".l.d.a.p"), std::string::npos) << output;
  // The password is looked for as plain text, in the dotted form of the trace and as hex bytes, so
  // that another style of dump would be noticed too.
  for (const char* secret : {"PW-XYZZY", ".P.W", "50 57 2D"})
    EXPECT_EQ(output.find(secret), std::string::npos) << secret << "\n" << output;
}

}  // namespace
}  // namespace configure_settings_test
