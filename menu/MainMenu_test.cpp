// The main menu as built so far: its screen, with and without the password
// item, input longer than its widest command, "2" on the menu's own streams,
// and "0" at the top and below it. (Its sub-menus read the console themselves: the end-to-end tests
// open them.)
#include "menu/MainMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/ThrowsExactly.h"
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

const classlib::CorvaneUid kUnitUid(0x01, 0x1A, 0x0E, 0x00, 0x12, 0x34, 0x20, 0x00, true);

class MainMenuTest : public ::testing::Test {
 protected:
  platform::TestUnit unit_;  // its account file and EEPROM are read
  menu_testsupport::MainAppPipePeer mainApp_{unit_.folder()};  // the SNMP menu waits for it
  ConsoleOnPty terminal_;
};

TEST_F(MainMenuTest, ListsItsItemsUnderTheTitle) {
  MainMenu menu("Matrix Console", true, kUnitUid);
  EXPECT_EQ(bytesOf(menu.toString()), kMainScreen);
}

TEST_F(MainMenuTest, WithoutAReadableAccountFileItHasNoPasswordItem) {
  classlib::testsupport::writeFile(unit_.file("etc/passwd"), "root:x:0:0:root:/root:/bin/sh\n");
  unit_.faults().add({platform::FaultOp::Open, "/etc/passwd", 0, 0, 1, EACCES});
  MainMenu menu("Matrix Console", true, kUnitUid);
  std::string screen = kMainScreen;
  const std::string passwordLine = "    3. Set/Change Password" + std::string(30, ' ') + "\n";
  screen.erase(screen.find(passwordLine), passwordLine.size());
  EXPECT_EQ(bytesOf(menu.toString()), screen);

  ScriptedConsole console("3\nk0\n");
  console.attach(menu);
  menu.run();
  EXPECT_EQ(console.output(), screen + kInvalidSelection + screen);
}

TEST_F(MainMenuTest, AnAccountFileThatCannotBeParsedEndsTheConstruction) {
  classlib::testsupport::writeFile(unit_.file("etc/passwd"), "a:b\n");
  EXPECT_TRUE(throwsExactly<classlib::NumberFormatException>(
      [] { MainMenu menu("Matrix Console", true, kUnitUid); }, "Integer::parseInt: null"));
}

TEST_F(MainMenuTest, ZeroAtTheTopEndsTheRunAndLongerInputIsInvalid) {
  MainMenu menu("Matrix Console", true, kUnitUid);
  ScriptedConsole console("00\nk0\n");
  console.attach(menu);
  menu.run();
  EXPECT_EQ(console.output(), kMainScreen + kInvalidSelection + kMainScreen);
  EXPECT_EQ(console.keysLeft(), 0);
}

TEST_F(MainMenuTest, TwoOpensSystemManagementOnTheMenusStreams) {
  MainMenu menu("Matrix Console", true, kUnitUid);
  ScriptedConsole console("2\n0\n0\n");
  console.attach(menu);
  menu.run();
  EXPECT_EQ(console.output(),
            kMainScreen + menu_testsupport::systemScreen("Invalid") + kMainScreen);
  EXPECT_EQ(console.keysLeft(), 0);
}

TEST_F(MainMenuTest, ZeroBelowTheTopShowsTheMainMenuAgain) {
  MainMenu menu("Matrix Console", false, kUnitUid);
  ScriptedConsole console("0\n");
  console.attach(menu);
  EXPECT_TRUE(throwsExactly<IoException>([&] { menu.run(); }, "TextMenu::readLine"));
  EXPECT_EQ(console.output(), kMainScreen + kMainScreen);
}

}  // namespace
}  // namespace main_menu_test
