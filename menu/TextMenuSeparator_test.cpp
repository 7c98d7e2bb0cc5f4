// Separators: the box border, a list line, a blank line.
#include "menu/TextMenuSeparator.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/testsupport/ThrowsExactly.h"

namespace text_menu_separator_test {
namespace {

using classlib::testsupport::bytesOf;

TEST(TextMenuSeparator, DrawsBordersListLinesAndBlankLines) {
  EXPECT_EQ(bytesOf(TextMenuSeparator(true).toString()), "+" + std::string(47, '-') + "+");
  EXPECT_EQ(bytesOf(TextMenuSeparator().toString()), std::string(49, '-'));

  TextMenuSeparator blank;
  blank.setFillCharacter(' ');
  EXPECT_TRUE(blank.isValid());  // rendered at once
  EXPECT_EQ(bytesOf(blank.toString()), std::string(49, ' '));
  EXPECT_EQ(bytesOf(blank.getActionCommand()), "");
}

}  // namespace
}  // namespace text_menu_separator_test
