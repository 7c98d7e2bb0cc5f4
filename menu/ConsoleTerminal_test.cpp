// The console settings saved once: later readings give the first record,
// and restore() puts it back.
#include "menu/ConsoleTerminal.h"

#include <gtest/gtest.h>

#include "menu/testsupport/ConsoleOnPty.h"

namespace console_terminal_test {
namespace {

using menu_testsupport::ConsoleOnPty;

termios withoutEcho(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  return settings;
}

TEST(ConsoleTerminal, KeepsTheFirstReadingAndPutsItBack) {
  ConsoleOnPty terminal;
  termios first{};
  ASSERT_TRUE(ConsoleTerminal::save(first));
  ASSERT_TRUE(ConsoleTerminal::apply(withoutEcho(first)));

  termios again{};
  ASSERT_TRUE(ConsoleTerminal::save(again));
  EXPECT_EQ(again.c_lflag, first.c_lflag);
  EXPECT_NE(terminal.settings().c_lflag, first.c_lflag);

  ConsoleTerminal::restore();
  EXPECT_EQ(terminal.settings().c_lflag, first.c_lflag);
}

}  // namespace
}  // namespace console_terminal_test
