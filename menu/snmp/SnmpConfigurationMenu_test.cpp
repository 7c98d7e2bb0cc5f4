// The SNMP configuration menu against a unit's EEPROM and a stand-in for
// the main application's pipe ends: the screen of a blank record, edits
// applied as one record write and one notification, nothing sent when
// nothing changed, refused input, "Exit without change", the pending trap
// mask, and failures of the write, the notification and the construction.
#include "menu/snmp/SnmpConfigurationMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/testsupport/ThrowsExactly.h"
#include "menu/testsupport/ConsoleOnPty.h"
#include "menu/testsupport/EepromImage.h"
#include "menu/testsupport/MainAppPipePeer.h"
#include "menu/testsupport/MenuScreens.h"
#include "menu/testsupport/ScriptedConsole.h"
#include "menu/testsupport/SnmpNotification.h"
#include "platform/TestUnit.h"

namespace snmp_configuration_menu_test {
namespace {

using classlib::CorvaneUid;
using classlib::testsupport::throwsExactly;
using menu_testsupport::ConsoleOnPty;
using menu_testsupport::eepromBytes;
using menu_testsupport::MainAppPipePeer;
using menu_testsupport::ScriptedConsole;
const std::string& kNotification = menu_testsupport::kSnmpNotification;
using menu_testsupport::snmpScreen;
using menu_testsupport::SnmpSettingsShown;

const CorvaneUid kUnit(0x01, 0x1A, 0x0E, 0x00, 0x12, 0x34, 0x20, 0x00, true);
const std::string kKeyWait = "\nPress any key to continue\n";

// Pads a name with NULs to the 16 bytes of its field, so "gosvark" gets 9 of them. The name must
// have at most 16 characters: the unsigned subtraction would wrap for a longer one and std::string
// would throw.
std::string name16(const std::string& name) { return name + std::string(16 - name.size(), '\0'); }

// Builds the whole 81-byte image in stored order: the state at 0, the names at 1, 17 and 33, then
// from 49 four destinations of 8 bytes, each an address followed by its mask. The default for the
// destinations is 32 NUL bytes.
std::string record(char state, const std::string& read, const std::string& write,
                   const std::string& trap, const std::string& destinations = std::string(32, 0)) {
  return std::string(1, state) + name16(read) + name16(write) + name16(trap) + destinations;
}

const std::string kDefaults = record(0x00, "mandel", "gosvark", "mandel");

std::string prompt(const std::string& text) { return "\n\n" + text; }

std::string refusal(const std::string& message) {
  return "\n\nERROR: " + message + "\n" + kKeyWait;
}

class SnmpConfigurationMenuTest : public ::testing::Test {
 protected:
  // Runs before a test builds its menu, because the constructor already waits for the pipe link.
  void SetUp() override {
    ASSERT_TRUE(menu_testsupport::setMainAppWait(unit_.folder(),
                                                 menu_testsupport::kLoadProofMainAppWaitMs));
  }
  // One navigation of the menu with `keys`; what it printed.
  std::string session(SnmpConfigurationMenu& menu, const std::string& keys) {
    // A fresh console takes over the menu for each call, so one menu can be driven through several
    // sessions and keep its pending state between them. The check on the keys left proves that the
    // menu consumed the whole script and did not leave early.
    ScriptedConsole console(keys);
    console.attach(menu);
    menu.select();
    EXPECT_EQ(console.keysLeft(), 0);
    return console.output();
  }
  std::string stored() const {
    return eepromBytes(unit_.folder(), SnmpNvRecord::kOffset, SnmpNvRecord::kSize);
  }
  // Puts a "|" into the pipe behind whatever was sent so far. When it arrives first, nothing was
  // sent before it, which proves silence without waiting for a timeout.
  void mark() { ASSERT_TRUE(menu_testsupport::markMainAppPipe(unit_.folder())); }

  // Stays ahead of mainApp_, whose initializer uses this unit's folder; members are built in the
  // order they are declared.
  platform::TestUnit unit_{{"time_scale", "0.01"}};
  MainAppPipePeer mainApp_{unit_.folder()};
  ConsoleOnPty terminal_;
};

TEST_F(SnmpConfigurationMenuTest, AppliedEditsAreWrittenAndNotifiedOnce) {
  SnmpConfigurationMenu menu(nullptr, "Matrix Console", kUnit);
  EXPECT_EQ(stored(), kDefaults);
  // The empty line after "3" is the new write name, and "8" edits the fourth destination, index 3.
  // No key is scripted for a key wait because none of this input is refused.
  const std::string output = session(menu, "1\n2\nalpha1\n3\n\n8\n10.0.0.255\n0\n");
  SnmpSettingsShown shown;
  std::string expected = snmpScreen(shown);
  shown.enabled = true;
  expected += snmpScreen(shown) + prompt("Enter Read Community Name [16 Chars Max] -> ");
  shown.readCommunity = "alpha1";
  expected += snmpScreen(shown) + prompt("Enter Write Community Name [16 Chars Max] -> ");
  shown.writeCommunity = "";
  expected += snmpScreen(shown) + prompt("Enter IP address -> ");
  shown.addresses[3] = "10.0.0.255";
  expected += snmpScreen(shown);
  EXPECT_EQ(output, expected);

  EXPECT_EQ(stored(),
            record(0x01, "alpha1", "", "mandel",
                   std::string(24, 0) + std::string("\x0A\x00\x00\xFF", 4) + std::string(4, 0)));
  // One notification is 31 bytes long, so the exact comparison that follows also rules out a
  // second one among the bytes received.
  ASSERT_TRUE(mainApp_.waitForBytes(31));
  EXPECT_EQ(mainApp_.received(), kNotification);
  EXPECT_FALSE(menu.isModified());
}

TEST_F(SnmpConfigurationMenuTest, NothingChangedMeansNothingWrittenOrSent) {
  SnmpConfigurationMenu menu(nullptr, "Matrix Console", kUnit);
  // Right after entering, and after names that differ only in case.
  session(menu, "0\n");
  session(menu, "2\nMANDEL\n4\nMandel\n0\n");
  EXPECT_FALSE(menu.isModified());
  // Placed after the two quiet exits, so that a notification from either of them would show up in
  // front of the mark.
  mark();
  // The state toggled twice is a change, though it is as before.
  session(menu, "1\n1\n0\n");
  // 32 bytes are the mark and one notification of 31.
  ASSERT_TRUE(mainApp_.waitForBytes(32));
  EXPECT_EQ(mainApp_.received(), "|" + kNotification);
  EXPECT_EQ(stored(), kDefaults);
}

TEST_F(SnmpConfigurationMenuTest, RefusedInputChangesNothing) {
  SnmpConfigurationMenu menu(nullptr, "Matrix Console", kUnit);
  // Each "k" answers the key wait after a refusal and takes no line end, so the next command
  // follows it directly. The inputs fail for a hyphen, for 17 letters, for a space and for having
  // only three numbers.
  const std::string output =
      session(menu, "2\nbad-name\nk3\nseventeenletterss\nk4\nmy name\nk6\n1.2.3\nkx\n");
  const std::string screen = snmpScreen();
  EXPECT_EQ(output, screen + prompt("Enter Read Community Name [16 Chars Max] -> ") +
                        refusal("Invalid Read Community Name") + screen +
                        prompt("Enter Write Community Name [16 Chars Max] -> ") +
                        refusal("Invalid Write Community Name") + screen +
                        prompt("Enter Trap Community Name [16 Chars Max] -> ") +
                        refusal("Invalid Trap Community Name") + screen +
                        prompt("Enter IP address -> ") + refusal("Invalid IP address") + screen);
  EXPECT_FALSE(menu.isModified());
}

TEST_F(SnmpConfigurationMenuTest, NamesAndAddressesAreCheckedByTheirRules) {
  struct Case {
    const char* text;
    bool name;
    bool address;
  };
  // The rows sit on both sides of each limit: 16 letters pass and 17 fail, 255 passes and 256
  // fails. 4294967296 is 2 to the 32nd, which a 32-bit parse without an overflow check would take
  // for 0.
  const Case cases[] = {
      {"", true, false},
      {"alpha1", true, false},
      {"ABCDEFGHIJKLMNOP", true, false},
      {"ABCDEFGHIJKLMNOPQ", false, false},
      {"a b", false, false},
      {"a-b", false, false},
      {"1.2.3.4", false, true},
      {"0.0.0.0", false, true},
      {"255.255.255.255", false, true},
      {"010.1.1.1", false, true},
      {"1.2.3", false, false},
      {"1.2.3.4.5", false, false},
      {"1..2.3", false, false},
      {"256.1.1.1", false, false},
      {"-1.2.3.4", false, false},
      {"a.b.c.d", false, false},
      {"1. 2.3.4", false, false},
      {"4294967296.1.1.1", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SnmpConfigurationMenu::isValidCommunityName(c.text), c.name) << c.text;
    EXPECT_EQ(SnmpConfigurationMenu::isValidIpAddress(c.text), c.address) << c.text;
  }
}

TEST_F(SnmpConfigurationMenuTest, ExitWithoutChangeDropsTheEdits) {
  SnmpConfigurationMenu menu(nullptr, "Matrix Console", kUnit);
  session(menu, "1\n2\nedited\n5\n1.2.3.4\nx\n");
  EXPECT_FALSE(menu.isModified());
  // Applying right after the discard shows that the pending edits are gone: the screen has its
  // default values again, and "0" finds nothing to write or send.
  EXPECT_EQ(session(menu, "0\n"), snmpScreen());
  mark();
  EXPECT_EQ(stored(), kDefaults);
  EXPECT_TRUE(mainApp_.waitForBytes(1));
  EXPECT_EQ(mainApp_.received(), "|");
}

TEST_F(SnmpConfigurationMenuTest, APendingTrapMaskOutlivesExitWithoutChange) {
  SnmpConfigurationMenu menu(nullptr, "Matrix Console", kUnit);
  // The mask is static and so outlives a menu, but construction sets it again from the record,
  // here to the default 0.
  EXPECT_EQ(SnmpConfigurationMenu::trapMask, 0u);
  SnmpConfigurationMenu::trapMask = 0xFFFFFDFF;  // as the trap menu leaves it
  // Leaving with "x" reads the record again but must not reset the pending mask; the "0" of the
  // next session still applies it.
  session(menu, "x\n");
  EXPECT_EQ(stored(), kDefaults);
  session(menu, "0\n");
  std::string masked;
  // Each destination keeps its zero address and gets the mask least significant byte first, so
  // 0xFFFFFDFF is stored as FF FD FF FF. The explicit length 8 keeps the leading NULs.
  for (int d = 0; d < 4; ++d) masked += std::string("\0\0\0\0\xFF\xFD\xFF\xFF", 8);
  EXPECT_EQ(stored(), record(0x00, "mandel", "gosvark", "mandel", masked));
  ASSERT_TRUE(mainApp_.waitForBytes(31));
  EXPECT_EQ(mainApp_.received(), kNotification);
}

TEST_F(SnmpConfigurationMenuTest, AFailedRecordWriteIsStillNotified) {
  SnmpConfigurationMenu menu(nullptr, "Matrix Console", kUnit);
  // Added only after the menu is built, since the constructor has to open the same device to read
  // the record.
  unit_.faults().add({platform::FaultOp::Open, "/dev/i2c1a", 0, 0, -1, EBUSY});
  testing::internal::CaptureStdout();
  session(menu, "1\n0\n");
  std::string busy;
  // The write is tried ten times, numbered 0 to 9, before it gives up; these lines go to standard
  // output and not to the menu's console.
  for (int i = 0; i < 10; ++i)
    busy += "writeSnmpConfig() eeprom busy waiting 100ms " + std::to_string(i) + "\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), busy);
  ASSERT_TRUE(mainApp_.waitForBytes(31));
  EXPECT_EQ(mainApp_.received(), kNotification);
  // The changed flag is cleared although the write failed, so a further "0" would not try the
  // write again.
  EXPECT_FALSE(menu.isModified());
}

TEST_F(SnmpConfigurationMenuTest, AFailedNotificationLeavesTheAction) {
  SnmpConfigurationMenu menu(nullptr, "Matrix Console", kUnit);
  // The peer must still be there during construction, which waits for it; only the notification is
  // meant to fail.
  mainApp_.goAway();
  EXPECT_TRUE(throwsExactly<classlib::IoException>([&] { session(menu, "1\n0\n"); },
                                                   "PipeSocket::PipeOutStream::write"));
  EXPECT_EQ(stored()[0], '\x01');  // written before the notification
}

TEST_F(SnmpConfigurationMenuTest, WithoutItsRecordOrTheMainApplicationItCannotBeBuilt) {
  unit_.faults().add({platform::FaultOp::Open, "/dev/i2c1a", 0, 0, -1, EBUSY});
  testing::internal::CaptureStdout();
  EXPECT_TRUE(throwsExactly<classlib::IoException>(
      [] { SnmpConfigurationMenu menu(nullptr, "Matrix Console", kUnit); }, ""));
  testing::internal::GetCapturedStdout();
  // With the fault gone the record can be read, so the second construction gets as far as the wait
  // for the pipe link.
  unit_.faults().clear();
  mainApp_.goAway();
  // The input direction, checked first, must open before the wait's limit
  // for the output direction to be named: a limit ten times the usual.
  ASSERT_TRUE(menu_testsupport::setMainAppWait(unit_.folder(), 300000));
  EXPECT_TRUE(throwsExactly<classlib::IllegalStateException>(
      [] { SnmpConfigurationMenu menu(nullptr, "Matrix Console", kUnit); },
      "PipeSocket::waitForSocketReady: outputStream closed"));
}

}  // namespace
}  // namespace snmp_configuration_menu_test
