// The trap configuration menu: its screen from the pending mask, toggles in
// item order (not bit order), enable and disable all, bits without an item,
// and both exits against SnmpConfigurationMenu::trapMask.
#include "menu/snmp/SnmpTrapConfigurationMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/testsupport/ThrowsExactly.h"
#include "menu/snmp/SnmpConfigurationMenu.h"
#include "menu/testsupport/ConsoleOnPty.h"
#include "menu/testsupport/MenuScreens.h"
#include "menu/testsupport/ScriptedConsole.h"

namespace snmp_trap_configuration_menu_test {
namespace {

using classlib::testsupport::bytesOf;
using menu_testsupport::ConsoleOnPty;
using menu_testsupport::ScriptedConsole;
using menu_testsupport::trapScreen;

class SnmpTrapConfigurationMenuTest : public ::testing::Test {
 protected:
  // trapMask is static and outlives the fixture; clearing it keeps one test's mask from becoming
  // the next one's starting point.
  ~SnmpTrapConfigurationMenuTest() override { SnmpConfigurationMenu::trapMask = 0; }

  std::string session(SnmpTrapConfigurationMenu& menu, const std::string& keys) {
    ScriptedConsole console(keys);
    console.attach(menu);
    menu.select();
    // A session that ended before using all its keys would otherwise go unnoticed.
    EXPECT_EQ(console.keysLeft(), 0);
    return console.output();
  }

  ConsoleOnPty terminal_;
};

TEST_F(SnmpTrapConfigurationMenuTest, StartsFromThePendingMask) {
  // The bits 0x001, 0x020 and 0x080 belong to items 1, 2 and 6.
  SnmpConfigurationMenu::trapMask = 0x0A1;  // reboot, station detected, login
  SnmpTrapConfigurationMenu menu(nullptr, "Matrix Console");
  EXPECT_EQ(menu.getMask(), 0x0A1u);
  EXPECT_EQ(bytesOf(menu.toString()), trapScreen(0x0A1));
}

TEST_F(SnmpTrapConfigurationMenuTest, EachItemTogglesItsOwnBit) {
  SnmpConfigurationMenu::trapMask = 0x200;  // no item of its own
  SnmpTrapConfigurationMenu menu(nullptr, "Matrix Console");
  // Written out here instead of taken from kTrapBits, so a changed order in that table makes the
  // test fail.
  const uint32_t bits[] = {0x001, 0x020, 0x040, 0x008, 0x010, 0x080, 0x100, 0x002, 0x004};
  std::string keys;
  // The menu is shown once before the first key, then again after each toggle.
  std::string expected = trapScreen(0x200);
  uint32_t mask = 0x200;
  for (int item = 1; item <= 9; ++item) {
    keys += std::to_string(item) + "\n";
    mask |= bits[item - 1];
    expected += trapScreen(mask);
  }
  // The nine toggles add 0x1FF to 0x200, giving 0x3FF; the second "8" clears 0x002 and leaves
  // 0x3FD. The final "0" shows no further screen.
  EXPECT_EQ(session(menu, keys + "8\n0\n"), expected + trapScreen(mask & ~0x002u));
  EXPECT_EQ(SnmpConfigurationMenu::trapMask, 0x3FDu);
}

TEST_F(SnmpTrapConfigurationMenuTest, EnableAndDisableAllCoverBitsWithoutItems) {
  SnmpConfigurationMenu::trapMask = 0x200;
  SnmpTrapConfigurationMenu menu(nullptr, "Matrix Console");
  // Enabling all drops the pending 0x200, the one bit missing from 0xFFFFFDFF.
  EXPECT_EQ(session(menu, "10\n0\n"), trapScreen(0x200) + trapScreen(0xFFFFFDFF));
  EXPECT_EQ(SnmpConfigurationMenu::trapMask, 0xFFFFFDFFu);
  // The same menu object opens with the mask its last session left.
  EXPECT_EQ(session(menu, "11\n0\n"), trapScreen(0xFFFFFDFF) + trapScreen(0));
  EXPECT_EQ(SnmpConfigurationMenu::trapMask, 0u);
}

TEST_F(SnmpTrapConfigurationMenuTest, ExitWithoutChangeGoesBackToThePendingMask) {
  SnmpConfigurationMenu::trapMask = 0x001;
  SnmpTrapConfigurationMenu menu(nullptr, "Matrix Console");
  // "10" changes only the working mask, which "x" then overwrites with the untouched pending one.
  session(menu, "10\nx\n");
  EXPECT_EQ(SnmpConfigurationMenu::trapMask, 0x001u);
  EXPECT_EQ(menu.getMask(), 0x001u);
  EXPECT_EQ(bytesOf(menu.toString()), trapScreen(0x001));
  // Toggled twice and applied: the pending mask stays as it was.
  session(menu, "1\n1\n0\n");
  EXPECT_EQ(SnmpConfigurationMenu::trapMask, 0x001u);
}

TEST_F(SnmpTrapConfigurationMenuTest, ATrapItemReadsAndSetsOnlyItsBit) {
  // With every bit set, any bit cleared by mistake would show.
  SnmpConfigurationMenu::trapMask = 0xFFFFFFFF;
  SnmpTrapConfigurationMenu menu(nullptr, "Matrix Console");
  // Trap number 0 has no bit, so the item reads as disabled even under a full mask, and clearing
  // it must change nothing.
  SnmpTrapConfigurationMenu::TrapState outside(&menu, 0);
  EXPECT_FALSE(outside.isEnabled());
  outside.setState(false);
  EXPECT_EQ(menu.getMask(), 0xFFFFFFFFu);
  SnmpTrapConfigurationMenu::TrapState connectionMake(&menu, 8);
  // Item 8 stands for bit 0x002, so exactly that bit goes: 0xFFFFFFFF becomes 0xFFFFFFFD.
  connectionMake.setState(false);
  EXPECT_EQ(menu.getMask(), 0xFFFFFFFDu);
  EXPECT_FALSE(connectionMake.isEnabled());
}

}  // namespace
}  // namespace snmp_trap_configuration_menu_test
