// The main menu as built so far: its screen, input longer than its widest
// command, and "0" at the top and below it. (Its hidden revision screen
// reads the console itself: the end-to-end tests open it.)
#include "menu/MainMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/testsupport/ThrowsExactly.h"
#include "menu/testsupport/ConsoleOnPty.h"
#include "menu/testsupport/MenuScreens.h"
#include "menu/testsupport/ScriptedConsole.h"

namespace main_menu_test {
namespace {

using classlib::IoException;
using classlib::testsupport::bytesOf;
using classlib::testsupport::throwsExactly;
using menu_testsupport::ConsoleOnPty;
using menu_testsupport::kInvalidSelection;
using menu_testsupport::kMainScreen;
using menu_testsupport::ScriptedConsole;

class MainMenuTest : public ::testing::Test {
 protected:
  ConsoleOnPty terminal_;
};

TEST_F(MainMenuTest, ListsItsItemsUnderTheTitle) {
  MainMenu menu("Matrix Console", true);
  EXPECT_EQ(bytesOf(menu.toString()), kMainScreen);
}

TEST_F(MainMenuTest, ZeroAtTheTopEndsTheRunAndLongerInputIsInvalid) {
  MainMenu menu("Matrix Console", true);
  ScriptedConsole console("00\nk0\n");
  console.attach(menu);
  menu.run();
  EXPECT_EQ(console.output(), kMainScreen + kInvalidSelection + kMainScreen);
  EXPECT_EQ(console.keysLeft(), 0);
}

TEST_F(MainMenuTest, ZeroBelowTheTopShowsTheMainMenuAgain) {
  MainMenu menu("Matrix Console", false);
  ScriptedConsole console("0\n");
  console.attach(menu);
  EXPECT_TRUE(throwsExactly<IoException>([&] { menu.run(); }, "TextMenu::readLine"));
  EXPECT_EQ(console.output(), kMainScreen + kMainScreen);
}

}  // namespace
}  // namespace main_menu_test
