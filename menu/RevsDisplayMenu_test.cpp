// The revision screen as the administrator sees it, and its way back.
#include "menu/RevsDisplayMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/testsupport/ThrowsExactly.h"
#include "menu/testsupport/ConsoleOnPty.h"
#include "menu/testsupport/MenuScreens.h"
#include "menu/testsupport/ScriptedConsole.h"

namespace revs_display_menu_test {
namespace {

using classlib::testsupport::bytesOf;
using menu_testsupport::ConsoleOnPty;
using menu_testsupport::kInvalidSelection;
using menu_testsupport::kRevisionScreen;
using menu_testsupport::ScriptedConsole;

TEST(RevsDisplayMenu, ShowsTheRevisionIndentedAndNoCommand) {
  ConsoleOnPty terminal;
  // No parent is needed, as the screen is only turned into text and never left.
  RevsDisplayMenu menu(nullptr, "Matrix Console");
  EXPECT_EQ(bytesOf(menu.toString()), kRevisionScreen);
}

TEST(RevsDisplayMenu, XInEitherCaseLeadsBackToTheParent) {
  ConsoleOnPty terminal;
  TextMenu parent(nullptr, "Matrix Console", "Main Menu");
  RevsDisplayMenu revisions(&parent, "Matrix Console");
  // The empty label plays no part in the navigation; the command "x" opens the screen here and, as
  // the screen's own command, closes it again.
  TextMenu::SubMenuAdapter open("", "x", &revisions);
  TextMenuItem stay("Stay", "0");  // its action names no menu
  parent.add(&open);
  parent.add(&stay);
  // "x" opens the screen, "y" is refused and "k" ends the key wait, then "X" leads back and "0"
  // ends the run.
  ScriptedConsole console("x\ny\nkX\n0\n");
  console.attach(parent);
  console.attach(revisions);

  parent.select();
  // The revision screen appears twice because it is shown again after the refused "y".
  EXPECT_EQ(console.output(), bytesOf(parent.toString()) + bytesOf(revisions.toString()) +
                                  kInvalidSelection + bytesOf(revisions.toString()) +
                                  bytesOf(parent.toString()));
}

}  // namespace
}  // namespace revs_display_menu_test
