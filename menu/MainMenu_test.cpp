// The main menu as built so far: its screen, with and without the password
// item (an account file out of reach or malformed), a hidden word from
// menu.conf that is a menu command, input longer than its widest command, "2" on the menu's own
// streams, and "0" at the top and below it. (Its sub-menus read the console themselves: the
// end-to-end tests open them.)
#include "menu/MainMenu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "menu/MenuSettings.h"
#include "menu/testsupport/ConsoleOnPty.h"
#include "menu/testsupport/MainAppPipePeer.h"
#include "menu/testsupport/MenuScreens.h"
#include "menu/testsupport/ScriptedConsole.h"
#include "platform/TestUnit.h"

namespace main_menu_test {
namespace {

using classlib::IoException;
using classlib::testsupport::bytesOf;
using classlib::testsupport::throwsExactly;
using menu_testsupport::ConsoleOnPty;
using menu_testsupport::kInvalidSelection;
using menu_testsupport::kMainScreen;
using menu_testsupport::ScriptedConsole;

// An arbitrary identifier that the constructor requires; no expectation here depends on its value.
const classlib::CorvaneUid kUnitUid(0x01, 0x1A, 0x0E, 0x00, 0x12, 0x34, 0x20, 0x00, true);

class MainMenuTest : public ::testing::Test {
 protected:
  // Declared first because members are built in this order and mainApp_ takes the unit's folder in
  // its initializer.
  platform::TestUnit unit_;  // its account file and EEPROM are read
  menu_testsupport::MainAppPipePeer mainApp_{unit_.folder()};  // the SNMP menu waits for it
  ConsoleOnPty terminal_;
};

TEST_F(MainMenuTest, ListsItsItemsUnderTheTitle) {
  MainMenu menu("Matrix Console", true, kUnitUid);
  EXPECT_EQ(bytesOf(menu.toString()), kMainScreen);
}

TEST_F(MainMenuTest, WithoutAReadableAccountFileItHasNoPasswordItem) {
  // The file is there and well formed, so the missing item can come only from the fault on opening
  // it.
  classlib::testsupport::writeFile(unit_.file("etc/passwd"), "root:x:0:0:root:/root:/bin/sh\n");
  unit_.faults().add({platform::FaultOp::Open, "/etc/passwd", 0, 0, 1, EACCES});
  MainMenu menu("Matrix Console", true, kUnitUid);
  std::string screen = kMainScreen;
  // The line is spelled out with its padding so that it matches the expected screen exactly. If it
  // were not found, erase() would throw and the test would fail instead of comparing an unchanged
  // screen.
  const std::string passwordLine = "    3. Set/Change Password" + std::string(30, ' ') + "\n";
  screen.erase(screen.find(passwordLine), passwordLine.size());
  EXPECT_EQ(bytesOf(menu.toString()), screen);

  // "3" is now an unknown command. The "k" is the key that answers the invalid-selection message,
  // and "0" then leaves.
  ScriptedConsole console("3\nk0\n");
  console.attach(menu);
  menu.run();
  EXPECT_EQ(console.output(), screen + kInvalidSelection + screen);
}

TEST_F(MainMenuTest, AnAccountFileThatCannotBeParsedLeavesOutOnlyThePasswordItem) {
  // The first file lacks the user id, the second has one login name twice. The two raise different
  // exception types, and both must end in the same kind of message.
  const struct {
    const char* file;
    const char* why;
  } cases[] = {
      {"a:b\n", "Integer::parseInt: null"},
      {"root:x:0:0:root:/root:/bin/sh\nroot:x:0:0:root:/root:/bin/sh\n",
       "LinuxAccountHandler::addAccountToMap"},
  };
  std::string screen = kMainScreen;
  const std::string passwordLine = "    3. Set/Change Password" + std::string(30, ' ') + "\n";
  screen.erase(screen.find(passwordLine), passwordLine.size());
  for (const auto& c : cases) {
    classlib::testsupport::writeFile(unit_.file("etc/passwd"), c.file);
    // The message is printed while the menu is being constructed, so capturing has to begin before
    // that.
    testing::internal::CaptureStdout();
    MainMenu menu("Matrix Console", true, kUnitUid);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        std::string("Password menu not available: cannot parse /etc/passwd: ") + c.why + "\n");
    // The rest of the screen must be complete: the failure happens midway through the constructor,
    // and the items after it still have to be added.
    EXPECT_EQ(bytesOf(menu.toString()), screen) << c.why;
  }
}

TEST_F(MainMenuTest, AHiddenWordThatIsAMenuCommandIsRefusedForTheDefault) {
  // "1" belongs to a visible item. "X" is refused because of the hidden "x", so hidden items count
  // and upper and lower case are not told apart. "9" is given for the other configurable word.
  const struct {
    const char* setting;
    const char* line;
  } cases[] = {
      {"test_mode_word=1\n",
       "/etc/menu/menu.conf: test_mode_word=1 is a menu command; the default is used\n"},
      {"test_mode_word=X\n",
       "/etc/menu/menu.conf: test_mode_word=X is a menu command; the default is used\n"},
      {"snmp_debug_word=9\n",
       "/etc/menu/menu.conf: snmp_debug_word=9 is a menu command; the default is used\n"},
  };
  ::mkdir(unit_.file("etc/menu").c_str(), 0755);
  for (const auto& c : cases) {
    classlib::testsupport::writeFile(unit_.file("etc/menu/menu.conf"), c.setting);
    testing::internal::CaptureStdout();
    MainMenu menu("Matrix Console", true, kUnitUid);
    // Compares the whole output, so the refusal must be reported exactly once and the unaffected
    // word must cause no line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    // The refused word must not displace the command it collides with, and the default must be in
    // use in its place.
    EXPECT_TRUE(menu.hasCommand("1") && menu.hasCommand("x")) << c.setting;
    EXPECT_TRUE(menu.hasCommand(MenuSettings::kDefaultTestModeWord)) << c.setting;
  }
}

TEST_F(MainMenuTest, ZeroAtTheTopEndsTheRunAndLongerInputIsInvalid) {
  MainMenu menu("Matrix Console", true, kUnitUid);
  // "00" must count as one invalid input, not as "0" with a character left over: that would end
  // the run at once, without the message and the second screen.
  ScriptedConsole console("00\nk0\n");
  console.attach(menu);
  menu.run();
  EXPECT_EQ(console.output(), kMainScreen + kInvalidSelection + kMainScreen);
  // Nothing may remain unread, which shows that the run ended at the final "0" and not earlier.
  EXPECT_EQ(console.keysLeft(), 0);
}

TEST_F(MainMenuTest, TwoOpensSystemManagementOnTheMenusStreams) {
  MainMenu menu("Matrix Console", true, kUnitUid);
  // The first "0" leaves system management for the main menu, the second ends the run. Both
  // screens must appear in the one console attached to the main menu, so its streams have to reach
  // the sub-menu.
  ScriptedConsole console("2\n0\n0\n");
  console.attach(menu);
  menu.run();
  EXPECT_EQ(console.output(),
            kMainScreen + menu_testsupport::systemScreen("Invalid") + kMainScreen);
  EXPECT_EQ(console.keysLeft(), 0);
}

TEST_F(MainMenuTest, ZeroBelowTheTopShowsTheMainMenuAgain) {
  // With false for the top, "0" shows the menu again and the run has no regular end. The input
  // holds a single "0", so the second screen finds nothing to read, and the exception from
  // readLine ends the test.
  MainMenu menu("Matrix Console", false, kUnitUid);
  ScriptedConsole console("0\n");
  console.attach(menu);
  EXPECT_TRUE(throwsExactly<IoException>([&] { menu.run(); }, "TextMenu::readLine"));
  // Exactly two screens: the first one and the one shown by exit().
  EXPECT_EQ(console.output(), kMainScreen + kMainScreen);
}

}  // namespace
}  // namespace main_menu_test
