// The console menu's network screen on a pseudo-terminal: the unit's eth0
// as shown (up: it refuses a hardware-address write), an address and a
// netmask applied to the unit with its host name and the
// boot-environment commands in order (and what they stored), a default
// gateway set and removed in the unit's routing table, refused input, and
// the telnet flow that ends the session with the terminal restored.
#include <gtest/gtest.h>

#include <string>

#include "menu/testsupport/MenuScreens.h"
#include "tests/menu/MenuTerminal.h"
#include "tests/menu/MenuUnit.h"

namespace menu_network_test {
namespace {

using menu_e2e::MenuTerminal;
using menu_e2e::MenuUnit;
using menu_testsupport::kMainScreen;
using menu_testsupport::networkScreen;

const char kPrompt[] = "  Enter selection -> ";
const char kKeyWait[] = "Press any key to continue\n";
const char kMac[] = "02:00:00:00:00:01";

class MenuNetworkTest : public ::testing::Test {
 protected:
  // Appends extraSettings to unit.conf before the menu starts, so they must be whole lines ending
  // in a newline. A failed ASSERT in here leaves only this helper, not the calling test.
  void start(const std::string& extraSettings = "") {
    ASSERT_TRUE(unit_.prepare());
    ASSERT_TRUE(unit_.writeFile("unit.conf", unit_.readFile("unit.conf") + extraSettings));
    ASSERT_TRUE(menu_.start());
    ASSERT_EQ(menu_.readThrough(kPrompt), kMainScreen);
  }
  void step(const std::string& keys, const std::string& shown) {
    menu_.type(keys);
    EXPECT_EQ(menu_.readThrough(kPrompt), keys + shown);
  }
  // For a command that leads to an input prompt. Reading stops at the first "-> ", which also ends
  // kPrompt, so a screen shown instead of the prompt gives a mismatch rather than a long wait.
  void ask(const std::string& keys, const std::string& prompt) {
    menu_.type(keys);
    EXPECT_EQ(menu_.readThrough("-> "), keys + prompt);
  }
  bool hasSetting(const std::string& line) const {
    return unit_.readFile("unit.conf").find(line + "\n") != std::string::npos;
  }

  // Declared before menu_, whose initializer takes the folder from it; it is also destroyed after
  // menu_.
  MenuUnit unit_;
  MenuTerminal menu_{unit_.folder()};
};

TEST_F(MenuNetworkTest, AnAddressAndAGatewayAreAppliedToTheUnit) {
  start();
  step("1\n", networkScreen(kMac, "127.0.0.1", "255.0.0.0", "none"));
  ask("1\n", "\n\nEnter IP address -> ");
  step("10.1.2.3\n", networkScreen(kMac, "10.1.2.3", "255.0.0.0", "none"));
  EXPECT_TRUE(hasSetting("eth0_addr=10.1.2.3"));
  EXPECT_TRUE(hasSetting("eth0_broadcast=10.255.255.255"));
  EXPECT_EQ(unit_.readFile("var/state/hostname"), "10.1.2.3\n");
  // The whole log is compared, so no other command may have run. With no gateway set, gatewayip is
  // passed without a value.
  EXPECT_EQ(unit_.readFile("var/log/commands.log"),
            "/usr/sbin/nvdata setenv ipaddr 10.1.2.3\n"
            "/usr/sbin/nvdata setenv netmask 255.0.0.0\n"
            "/usr/sbin/nvdata setenv gatewayip\n");

  ask("3\n", "\nEnter \"0.0.0.0\" to remove default gateway\n\nEnter default gateway -> ");
  step("10.0.0.1\n", networkScreen(kMac, "10.1.2.3", "255.0.0.0", "10.0.0.1"));
  EXPECT_TRUE(hasSetting("eth0_gateway=10.0.0.1"));
  EXPECT_EQ(unit_.readFile("var/state/bootenv"),
            "ipaddr=10.1.2.3\nnetmask=255.0.0.0\ngatewayip=10.0.0.1\n");
  ask("3\n", "\nEnter \"0.0.0.0\" to remove default gateway\n\nEnter default gateway -> ");
  step("*\n", networkScreen(kMac, "10.1.2.3", "255.0.0.0", "none"));
  EXPECT_TRUE(hasSetting("eth0_gateway=0.0.0.0"));
  EXPECT_EQ(unit_.readFile("var/state/bootenv"), "ipaddr=10.1.2.3\nnetmask=255.0.0.0\n");

  ask("2\n", "\n\nEnter netmask -> ");
  menu_.type("255.255.255.256\n");
  EXPECT_EQ(menu_.readThrough(kKeyWait),
            "255.255.255.256\n\n\nERROR: Invalid subnet mask\n\nPress any key to continue\n");
  // One key without a newline ends the wait and is not echoed, so the expected text starts with
  // the screen itself. The netmask there is still the old one.
  menu_.type("k");
  EXPECT_EQ(menu_.readThrough(kPrompt), networkScreen(kMac, "10.1.2.3", "255.0.0.0", "none"));
  step("0\n", kMainScreen);
  menu_.type("0\n");
  EXPECT_EQ(menu_.waitForExit(), 0);
}

TEST_F(MenuNetworkTest, ANetmaskAndAnAddressAreAppliedWithoutWritingTheHardwareAddress) {
  // The simulated eth0 is up: a hardware-address write would be refused.
  start();
  step("1\n", networkScreen(kMac, "127.0.0.1", "255.0.0.0", "none"));
  ask("2\n", "\n\nEnter netmask -> ");
  step("255.255.0.0\n", networkScreen(kMac, "127.0.0.1", "255.255.0.0", "none"));
  EXPECT_TRUE(hasSetting("eth0_netmask=255.255.0.0"));
  EXPECT_TRUE(hasSetting("eth0_broadcast=127.0.255.255"));
  ask("1\n", "\n\nEnter IP address -> ");
  step("10.1.2.3\n", networkScreen(kMac, "10.1.2.3", "255.255.0.0", "none"));
  EXPECT_TRUE(hasSetting("eth0_addr=10.1.2.3"));
  EXPECT_TRUE(hasSetting("eth0_netmask=255.255.0.0"));
  EXPECT_TRUE(hasSetting("eth0_broadcast=10.1.255.255"));
  EXPECT_TRUE(hasSetting(std::string("eth0_hwaddr=") + kMac));
  EXPECT_EQ(unit_.readFile("var/state/bootenv"), "ipaddr=10.1.2.3\nnetmask=255.255.0.0\n");
  step("0\n", kMainScreen);
  menu_.type("0\n");
  EXPECT_EQ(menu_.waitForExit(), 0);
}

TEST_F(MenuNetworkTest, OnATelnetTerminalAConfirmedChangeEndsTheSession) {
  // This setting makes the session count as a telnet one; without it, the tests above see the same
  // change applied with no question.
  start("terminal_name=/dev/ttyp0\n");
  step("1\n", networkScreen(kMac, "127.0.0.1", "255.0.0.0", "none"));
  ask("1\n", "\n\nEnter IP address -> ");
  ask("10.1.2.3\n",
      "\nWARNING: Changing the IP address will terminate the current telnet session!\n\n"
      "Continue? [YES/NO] -> ");
  menu_.type("YES\n");
  EXPECT_EQ(menu_.waitForExit(), 0);
  EXPECT_EQ(menu_.readRest(),
            "YES\n\nIP address has been changed. Closing telnet session now...\n\n");
  EXPECT_TRUE(hasSetting("eth0_addr=10.1.2.3"));
  EXPECT_TRUE(MenuTerminal::sameSettings(menu_.settings(), menu_.initialSettings()));
}

}  // namespace
}  // namespace menu_network_test
