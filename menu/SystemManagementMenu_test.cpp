// The system management menu against a unit's EEPROM: the configuration ID
// as read at construction, stored packed, refused input, a failed write,
// and an EEPROM that cannot be read.
#include "menu/SystemManagementMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "menu/testsupport/ConsoleOnPty.h"
#include "menu/testsupport/EepromImage.h"
#include "menu/testsupport/MenuScreens.h"
#include "menu/testsupport/ScriptedConsole.h"
#include "platform/TestUnit.h"

namespace system_management_menu_test {
namespace {

using classlib::testsupport::bytesOf;
using classlib::testsupport::throwsExactly;
using menu_testsupport::ConsoleOnPty;
using menu_testsupport::eepromBytes;
using menu_testsupport::ScriptedConsole;
using menu_testsupport::systemScreen;
using menu_testsupport::writeEepromBytes;

constexpr long kConfigId = SystemManagementMenu::kConfigIdOffset;
const std::string kPrompt = "\n\nEnter configuration ID -> ";
const std::string kReboot = "\nReboot for change to take effect\n";

// The first line feed comes from the action and the second from printError(). The blank line after
// the message is the one pressAnyKey() prints first.
std::string refusal(const std::string& message) {
  return "\n\nERROR: " + message + "\n\nPress any key to continue\n";
}

// The number follows the message directly, so the lines end in "100ms...0" up to "100ms...9".
std::string busyLines(const std::string& message) {
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += message + std::to_string(i) + "\n";
  return lines;
}

// The members are built anew for each test, before its body runs. That order matters because a
// menu's constructor needs both the terminal settings and the EEPROM. A test that stores nothing
// starts from FF bytes, shown as "Invalid".
class SystemManagementMenuTest : public ::testing::Test {
 protected:
  // One navigation of the menu with `keys`; what it printed.
  std::string session(SystemManagementMenu& menu, const std::string& keys) {
    // This select() is the outermost one, so it returns when an action names no next menu. The
    // scripts therefore end with "0", as these menus have no parent. The check for leftover keys
    // catches a dialogue that stopped reading too early.
    ScriptedConsole console(keys);
    console.attach(menu);
    menu.select();
    EXPECT_EQ(console.keysLeft(), 0);
    return console.output();
  }
  std::string stored() const { return eepromBytes(unit_.folder(), kConfigId, 3); }
  void store(const std::string& bytes) {
    ASSERT_TRUE(writeEepromBytes(unit_.folder(), kConfigId, bytes));
  }

  platform::TestUnit unit_{{"time_scale", "0.01"}};
  ConsoleOnPty terminal_;
};

TEST_F(SystemManagementMenuTest, ShowsTheStoredIdOrInvalid) {
  // Values containing zero bytes are given an explicit length, because a plain literal would end
  // at its first zero.
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"\xFF\xFF\xFF", "Invalid"}, {std::string(3, '\0'), "000000"},
      {"\x12\x34\x56", "123456"},  {std::string("\x00\x00\x42", 3), "000042"},
      {"\x12\x3A\x56", "Invalid"}, {std::string("\x99\x99\x99", 3), "999999"},
  };
  for (const auto& c : cases) {
    store(c.bytes);
    // A new menu is needed for each case, since the EEPROM is read in the constructor and not when
    // the menu is shown.
    SystemManagementMenu menu(nullptr, "Matrix Console");
    EXPECT_EQ(bytesOf(menu.toString()), systemScreen(c.shown)) << c.shown;
  }
}

TEST_F(SystemManagementMenuTest, StoresAnIdPackedAndAsksForAReboot) {
  SystemManagementMenu menu(nullptr, "Matrix Console");
  // Each "1" opens the prompt and the next line answers it. Three screens are expected: the first
  // one and one after each accepted ID.
  EXPECT_EQ(session(menu, "1\n123456\n1\n42\n0\n"), systemScreen("Invalid") + kPrompt + kReboot +
                                                        systemScreen("123456") + kPrompt + kReboot +
                                                        systemScreen("000042"));
  EXPECT_EQ(stored(), std::string("\x00\x00\x42", 3));
  // Reads from one byte before the ID to one byte after it, to show that both neighbours keep
  // their FF.
  EXPECT_EQ(eepromBytes(unit_.folder(), kConfigId - 1, 5), std::string("\xFF\x00\x00\x42\xFF", 5));
}

TEST_F(SystemManagementMenuTest, RefusesWhatIsNotAnIdAndWritesNothing) {
  SystemManagementMenu menu(nullptr, "Matrix Console");
  const std::string refused = refusal("Invalid configuration ID") + systemScreen("Invalid");
  std::string keys;
  std::string expected = systemScreen("Invalid");
  // The inputs fail at different steps: "1234567" and the empty text by length, "-12" and "-0" by
  // the leading minus, the others in parseInt.
  for (const char* input : {"1234567", "12a456", "-12", "", "-0", "+12", "0x12"}) {
    // The "k" answers "Press any key". Without it, the "1" of the next round would be swallowed as
    // that key.
    keys += std::string("1\n") + input + "\nk";
    expected += kPrompt + refused;
  }
  EXPECT_EQ(session(menu, keys + "0\n"), expected);
  EXPECT_EQ(stored(), "\xFF\xFF\xFF");
}

TEST_F(SystemManagementMenuTest, TheValidityRuleOfAnId) {
  for (const char* text : {"0", "000000", "999999", "42", "00042"})
    EXPECT_TRUE(SystemManagementMenu::ConfigIdItem::isValidConfigurationId(text)) << text;
  // "0000000" has the value zero but seven digits, so the length rule alone refuses it.
  for (const char* text : {"", "1234567", "-1", "-0", "12 34", "abc", "0000000"})
    EXPECT_FALSE(SystemManagementMenu::ConfigIdItem::isValidConfigurationId(text)) << text;
}

TEST_F(SystemManagementMenuTest, AFailedWriteKeepsTheLabel) {
  store(std::string("\x00\x00\x07", 3));
  SystemManagementMenu menu(nullptr, "Matrix Console");
  // Added after the menu is built, because the constructor has to read the stored 7 first.
  unit_.faults().add({platform::FaultOp::Open, "/dev/i2c1a", 0, 0, -1, EBUSY});
  // The busy lines go to standard output, not to the console given to the menu, so they are
  // captured apart from the session's output.
  testing::internal::CaptureStdout();
  const std::string output = session(menu, "1\n123456\nk0\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            busyLines("writeConfigurationId() eeprom driver busy waiting 100ms..."));
  EXPECT_EQ(output, systemScreen("000007") + kPrompt + refusal("Could not set configuration ID") +
                        systemScreen("000007"));
  // The open fault has to go first, or the second case would fail at the open and never reach the
  // write.
  unit_.faults().clear();
  // A short write fails as well.
  unit_.faults().add({platform::FaultOp::Write, "/dev/i2c1a", 0, 0, 1, EIO, 2});
  // The same menu is used again, so its first screen also shows that the earlier failure left the
  // label alone.
  EXPECT_EQ(session(menu, "1\n654321\nk0\n"), systemScreen("000007") + kPrompt +
                                                  refusal("Could not set configuration ID") +
                                                  systemScreen("000007"));
}

TEST_F(SystemManagementMenuTest, WithoutItsEepromItCannotBeBuilt) {
  unit_.faults().add({platform::FaultOp::Open, "/dev/i2c1a", 0, 0, -1, EBUSY});
  testing::internal::CaptureStdout();
  EXPECT_TRUE(throwsExactly<classlib::IoException>(
      [] { SystemManagementMenu menu(nullptr, "Matrix Console"); },
      "SystemManagementMenu::ConfigIdItem::readConfigurationId"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            busyLines("readConfigurationId() eeprom driver busy waiting 100ms..."));
  // With the open fault gone the read itself is made to fail. Both cases give the same message,
  // since readConfigurationId() reports a failed seek and an incomplete read alike.
  unit_.faults().clear();
  unit_.faults().add({platform::FaultOp::Read, "/dev/i2c1a", 0, 0, 1, EIO, 2});
  EXPECT_TRUE(throwsExactly<classlib::IoException>(
      [] { SystemManagementMenu menu(nullptr, "Matrix Console"); },
      "SystemManagementMenu::ConfigIdItem::readConfigurationId"));
}

}  // namespace
}  // namespace system_management_menu_test
