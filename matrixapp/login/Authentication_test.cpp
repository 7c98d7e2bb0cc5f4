// The directory settings: their block in the EEPROM, the resolver file, the
// setters' checks, the bypass list and the directory client's arguments.
#include "matrixapp/login/Authentication.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/testing/EepromTestImage.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"

namespace authentication_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Where the EEPROM keeps the fields of the directory block.
constexpr int kLoginModeAt = 1480;
// 1 goes to the client as --mode=BASIC and 2 as --mode=ATTRIBUTE; the default is 1.
constexpr int kQueryModeAt = 1481;
// Three servers of four bytes each, so they fill 1482 to 1493 and end right before the primary
// port.
constexpr int kDnsAt = 1482;
// Two bytes of port, high byte first, then one byte that picks the scheme: 1 gives ldap, 2 gives
// ldaps. The secondary's three bytes follow directly.
constexpr int kPrimaryPortAt = 1494;
constexpr int kSecondaryPortAt = 1497;
// The field is 80 bytes wide, and a name that fills it is stored without a closing zero.
constexpr int kPrimaryNameAt = 1520;
constexpr int kSearchPasswordAt = 1450;

class AuthenticationTest : public ::testing::Test {
 protected:
  std::string resolver() const { return unit.readFile("etc/resolv.conf"); }
  // A valid block: login mode 3 and the DNS servers given.
  void storeSettings(const Bytes& dns) const {
    // Without a mode from 1 to 4 the start would take the block for uninitialised and overwrite
    // the servers poked next.
    eeprom.poke(kLoginModeAt, {3});
    eeprom.poke(kDnsAt, dns);
  }

  // Members are built from top to bottom and destroyed in reverse, so the unit exists before the
  // EEPROM image made from it, and auth goes before the table it was given.
  platform::TestUnit unit;
  EepromTestImage eeprom{unit};
  InstalledObject<EepromHandler> handler;
  PersistDB users;  // the settings never reach the tables
  Authentication auth{users};
};

// Keeps a trace switch on for one scope. The destructor turns it off even when a failed ASSERT
// leaves the test early, so later tests don't run with traces on.
struct DebugSwitchOn {
  explicit DebugSwitchOn(uint32_t n) : n_(n) { Debug::instance().addSwitch(n); }
  ~DebugSwitchOn() { Debug::instance().removeSwitch(n_); }
  uint32_t n_;
};

// Modes outside 1 to 4 mark the block as uninitialised: one value below the range, the first above
// it and the largest byte.
TEST_F(AuthenticationTest, AnUninitialisedBlockGetsTheDefaultsWrittenAndAnEmptyResolverFile) {
  for (uint8_t mode : {0x00, 0x05, 0xFF}) {
    eeprom.poke(kLoginModeAt, {mode});
    // A stray name byte shows that the whole block is rewritten and not just the mode; it must be
    // zero again below.
    eeprom.poke(kPrimaryNameAt, {'x'});
    EXPECT_TRUE(auth.initialise());
    EXPECT_EQ(eeprom.at(kLoginModeAt), 1);
    // 0x0185 is port 389, followed by scheme 1.
    EXPECT_EQ(eeprom.bytes(kPrimaryPortAt, 3), (Bytes{0x01, 0x85, 1}));
    EXPECT_EQ(eeprom.bytes(kSecondaryPortAt, 3), (Bytes{0x01, 0x85, 1}));
    EXPECT_EQ(eeprom.at(kQueryModeAt), 1);
    EXPECT_EQ(eeprom.bytes(kDnsAt, 12), Bytes(12, 0));
    EXPECT_EQ(eeprom.bytes(kPrimaryNameAt, 80), Bytes(80, 0));
    EXPECT_EQ(resolver(), "");
  }
}

TEST_F(AuthenticationTest, TheResolverFileStopsAtTheFirstUnsetServer) {
  const struct {
    Bytes dns;
    const char* file;
  } cases[] = {
      {{10, 0, 0, 1, 0, 0, 0, 0, 10, 0, 0, 3}, "nameserver 10.0.0.1\n"},
      {{0, 0, 0, 0, 10, 0, 0, 2, 0, 0, 0, 0}, ""},
      {{10, 10, 0, 0, 1, 2, 3, 4, 255, 0, 0, 1},
       "nameserver 10.10.0.0\nnameserver 1.2.3.4\nnameserver 255.0.0.1\n"},
  };
  // The same object starts again for each case, so the file has to be replaced and not appended
  // to: the second case expects it empty right after the first wrote a line.
  for (const auto& c : cases) {
    storeSettings(c.dns);
    EXPECT_TRUE(auth.initialise());
    EXPECT_EQ(resolver(), c.file);
    EXPECT_EQ(auth.getLoginMode(), 3u);
  }
}

// A failed read must not be mistaken for an uninitialised block, or one bus error would replace
// good settings with the defaults.
TEST_F(AuthenticationTest, AFailedReadKeepsTheStoredBlock) {
  storeSettings({10, 0, 0, 1});
  const Bytes before = eeprom.all();
  unit.faults().add({platform::FaultOp::Read, "/dev/i2c1a", 0, 0, -1, EIO});
  EXPECT_FALSE(auth.initialise());
  EXPECT_EQ(eeprom.all(), before);
  // The stored mode is 3, but nothing was read, so the object stays at its default of local
  // logins.
  EXPECT_EQ(auth.getLoginMode(), 1u);
}

// A text with a line feed could end a request line of the directory
// protocol: the setters refuse it, and so does the start.
TEST_F(AuthenticationTest, AStoredTextWithAControlCharacterIsNotTaken) {
  for (int textAt : {kPrimaryNameAt, kSearchPasswordAt}) {
    eeprom.poke(kLoginModeAt, {3});
    // The first character is harmless, so the check has to look past the start of the text.
    eeprom.poke(textAt, {'x', '\n', 'y', 0});
    const Bytes before = eeprom.all();
    EXPECT_FALSE(auth.initialise()) << textAt;
    EXPECT_EQ(eeprom.all(), before) << textAt;
    EXPECT_EQ(auth.getLoginMode(), 1u) << textAt;
    // The refused text must not reach the client through a half-loaded object either.
    for (const std::string& argument : auth.createQueryString("user", "pass"))
      EXPECT_EQ(argument.find('\n'), std::string::npos) << textAt;
    // Empties this field again, so the refusal in the next turn comes from the other field alone.
    eeprom.poke(textAt, {0});
  }
}

TEST_F(AuthenticationTest, SavedSettingsReadBackWhole) {
  // Exactly the width of the field: reading it back must stop after 80 bytes without finding a
  // zero.
  const std::string fullName(80, 'p');
  ASSERT_TRUE(auth.setLoginMode(4));
  ASSERT_TRUE(auth.setPrimary(LdapServer(fullName, 636, 2)));
  ASSERT_TRUE(auth.setSecondary(LdapServer("second.example", 1389, 1)));
  // Server 1 stays unset, so the gap before server 2 has to survive saving and loading.
  auth.setDnsServer(2, DnsServer({10, 1, 2, 3}));
  ASSERT_TRUE(auth.setSearchParams(LdapSearch("cn=search", "dc=test", "pw", "uid=%1", 2)));
  ASSERT_TRUE(auth.saveParams());
  EXPECT_EQ(eeprom.bytes(kPrimaryNameAt, 80), Bytes(fullName.begin(), fullName.end()));
  // 636 is 2 * 256 + 124, hence 0x02 and 0x7C.
  EXPECT_EQ(eeprom.bytes(kPrimaryPortAt, 3), (Bytes{0x02, 0x7C, 2}));
  EXPECT_EQ(eeprom.bytes(kSearchPasswordAt, 3), (Bytes{'p', 'w', 0}));

  // A second object shares no settings with auth, so what it reports can only come from the
  // EEPROM.
  Authentication loaded(users);
  ASSERT_TRUE(loaded.initialise());
  EXPECT_EQ(loaded.getLoginMode(), 4u);
  EXPECT_EQ(loaded.getPrimary().getDomainName(), fullName);
  EXPECT_EQ(loaded.getPrimary().getPortNumberValue(), 636);
  EXPECT_EQ(loaded.getSecondary().getDomainName(), "second.example");
  EXPECT_TRUE(loaded.getDnsServer(1).isZero());
  EXPECT_EQ(loaded.getDnsServer(2).toString(), "10.1.2.3");
  EXPECT_EQ(loaded.getSearchParams().getQueryMode(), 2);

  // The reset reaches the EEPROM by itself; no saveParams() follows.
  ASSERT_TRUE(loaded.resetParams());
  EXPECT_EQ(eeprom.at(kLoginModeAt), 1);
  EXPECT_EQ(eeprom.bytes(kPrimaryNameAt, 80), Bytes(80, 0));
}

TEST_F(AuthenticationTest, SettersRefuseWhatWouldBreakALogin) {
  // 0x101 has the low byte 1, so a check made after cutting the mode to one byte would let it pass
  // as mode 1.
  for (uint32_t mode : {0u, 5u, 0x101u}) EXPECT_FALSE(auth.setLoginMode(mode)) << mode;
  EXPECT_EQ(auth.getLoginMode(), 1u);
  for (const char* name : {"a\nb", "a\rb", "a\x7f", "a\tb"}) {
    EXPECT_FALSE(auth.setPrimary(LdapServer(name, 389, 1))) << name;
    EXPECT_FALSE(auth.setSecondary(LdapServer(name, 389, 1))) << name;
    // The bad text is put into one of the four search texts at a time, so each needs its own
    // check.
    EXPECT_FALSE(auth.setSearchParams(LdapSearch(name, "b", "p", "u", 1))) << name;
    EXPECT_FALSE(auth.setSearchParams(LdapSearch("d", "b", name, "u", 1))) << name;
    EXPECT_FALSE(auth.setSearchParams(LdapSearch("d", name, "p", "u", 1))) << name;
    EXPECT_FALSE(auth.setSearchParams(LdapSearch("d", "b", "p", name, 1))) << name;
  }
  // A refused setter leaves the earlier value in place, here the empty name.
  EXPECT_EQ(auth.getPrimary().getDomainName(), "");
  // Spaces and quotes are allowed, since each text travels inside a single argument and no shell
  // splits it.
  EXPECT_TRUE(auth.setSearchParams(LdapSearch("cn=a b,dc=x", "dc=x", "p \"w'", "uid=%1", 1)));
  // 0xE9 is negative where char is signed; the check must not count it as below 0x20.
  EXPECT_TRUE(auth.setPrimary(LdapServer("h\xe9te", 389, 1)));
}

// Both getter and setter map a number out of range to server 1, so a write to 4 shows up under 0,
// 1 and 4 but not under 3.
TEST_F(AuthenticationTest, DnsNumbersOutsideOneToThreeMeanTheFirst) {
  auth.setDnsServer(4, DnsServer({9, 9, 9, 9}));
  EXPECT_EQ(auth.getDnsServer(1).toString(), "9.9.9.9");
  EXPECT_EQ(auth.getDnsServer(0).toString(), "9.9.9.9");
  EXPECT_EQ(auth.getDnsServer(4).toString(), "9.9.9.9");
  EXPECT_TRUE(auth.getDnsServer(3).isZero());
}

// The port and scheme alone don't make a secondary, though a server with an empty name is accepted
// and so removes one.
TEST_F(AuthenticationTest, ASecondaryCountsOnlyWithADomainName) {
  ASSERT_TRUE(auth.setSecondary(LdapServer("", 636, 2)));
  EXPECT_FALSE(auth.existsSecondary());
  ASSERT_TRUE(auth.setSecondary(LdapServer("b", 389, 1)));
  EXPECT_TRUE(auth.existsSecondary());
}

// Entries are counted per station: two calls of setBypass() need two of clearBypass() before the
// station is checked normally again.
TEST_F(AuthenticationTest, BypassEntriesAreCountedAndBounded) {
  const Uid station(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x07, 0x40, 0x10);
  const Uid other(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x08, 0x40, 0x10);
  ASSERT_TRUE(auth.setBypass(station));
  ASSERT_TRUE(auth.setBypass(station));
  EXPECT_FALSE(auth.ifBypass(other));
  auth.clearBypass(station);
  EXPECT_TRUE(auth.ifBypass(station));
  auth.clearBypass(station);
  EXPECT_FALSE(auth.ifBypass(station));

  // Repeated entries of one station use up the limit too, so it bounds entries and not stations.
  for (size_t i = 0; i < Authentication::kMaxBypass; ++i) ASSERT_TRUE(auth.setBypass(other));
  EXPECT_FALSE(auth.setBypass(station));
  EXPECT_FALSE(auth.ifBypass(station));
}

TEST_F(AuthenticationTest, TheClientGetsOneUnchangedArgumentPerOption) {
  ASSERT_TRUE(auth.setPrimary(LdapServer("dir.example", 636, 2)));
  ASSERT_TRUE(auth.setSearchParams(LdapSearch("cn=a b,dc=x", "dc=x", "p \"w'", "uid=%1", 1)));
  EXPECT_EQ(auth.createQueryString("us er", "<blank>"),
            (std::vector<std::string>{"/usr/bin/dirgatec", "--mode=BASIC", "--user=us er",
                                      "--pass=<blank>", "--searchdn=cn=a b,dc=x",
                                      "--searchpass=p \"w'", "--base=dc=x", "--uidmask=uid=%1",
                                      "--uri=ldaps://dir.example:636"}));

  // Empty search texts still give their options, so the positions in the vector stay the same, and
  // both servers share one --uri with the primary first.
  ASSERT_TRUE(auth.setSecondary(LdapServer("two", 389, 1)));
  ASSERT_TRUE(auth.setSearchParams(LdapSearch("", "", "", "", 2)));
  const std::vector<std::string> args = auth.createQueryString("u", "p");
  EXPECT_EQ(args[1], "--mode=ATTRIBUTE");
  EXPECT_EQ(args[5], "--searchpass=");
  EXPECT_EQ(args[8], "--uri=ldaps://dir.example:636,ldap://two:389");
}

TEST_F(AuthenticationTest, NoTraceShowsAPassword) {
  DebugSwitchOn ldap(LDAP);
  // A process listing that shows a directory login in progress.
  ::mkdir(unit.file("bin").c_str(), 0755);
  // Stands in for the system's ps and prints a fixed line with two passwords of its own, which the
  // trace has to mask as well.
  std::ofstream(unit.file("bin/ps"))
      << "#!/bin/sh\necho 'root 7 ./dirgatec --user=u --pass=listed-pw --searchpass=listed-spw'\n";
  ASSERT_EQ(::chmod(unit.file("bin/ps").c_str(), 0755), 0);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(auth.setSearchParams(LdapSearch("cn=s", "dc=x", "search-secret", "uid=%1", 1)));
  (void)auth.saveParams();
  (void)auth.createQueryString("user", "user-secret");
  const std::string out = testing::internal::GetCapturedStdout();
  // Proves that the listing reached the trace; without this the search for secrets below would
  // also pass on empty output.
  EXPECT_NE(out.find("./dirgatec --user=u --pass=****"), std::string::npos) << out;
  EXPECT_NE(out.find("--pass=****"), std::string::npos) << out;
  for (const char* secret : {"search-secret", "user-secret", "listed-pw", "listed-spw"})
    EXPECT_EQ(out.find(secret), std::string::npos) << secret << "\n" << out;
}

}  // namespace
}  // namespace authentication_test
