// The network configuration menu on a simulated unit's eth0: its screen,
// changes applied and committed (read back, host name, boot environment
// through the nvdata stand-in), refused input, gateway removal words, the
// telnet question answered no, and a failing nvdata.
#include "menu/network/NetworkConfigurationMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/testsupport/ThrowsExactly.h"
#include "menu/testsupport/ConsoleOnPty.h"
#include "menu/testsupport/MenuScreens.h"
#include "menu/testsupport/ScriptedConsole.h"
#include "platform/TestUnit.h"

namespace network_configuration_menu_test {
namespace {

using classlib::testsupport::bytesOf;
using menu_testsupport::ConsoleOnPty;
using menu_testsupport::networkScreen;
using menu_testsupport::ScriptedConsole;

// The fixture configures this address in upper case; the screen shows it in the lower-case
// notation.
const char kMac[] = "00:0a:5e:1f:02:b3";
const std::string kAddressPrompt = "\n\nEnter IP address -> ";
const std::string kNetmaskPrompt = "\n\nEnter netmask -> ";
// One line end comes before the hint and two come from promptForInput(), which is why this prompt
// starts differently from the two above.
const std::string kGatewayPrompt =
    "\nEnter \"0.0.0.0\" to remove default gateway\n\nEnter default gateway -> ";

std::string refusal(const std::string& message) {
  return "\n\nERROR: " + message + "\n\nPress any key to continue\n";
}

// The commands one commit leaves in the log, in the order they are stored. Without a gateway the
// last command ends after the name, with no blank behind it.
std::string nvdata(const std::string& address, const std::string& netmask,
                   const std::string& gateway) {
  return "/usr/sbin/nvdata setenv ipaddr " + address + "\n/usr/sbin/nvdata setenv netmask " +
         netmask + "\n/usr/sbin/nvdata setenv gatewayip" + (gateway.empty() ? "" : " " + gateway) +
         "\n";
}

class NetworkConfigurationMenuTest : public ::testing::Test {
 protected:
  // Plays a whole visit to the menu: the keys must include the final "0" so that select() returns.
  // No key may be left over, which would mean that a prompt was skipped. The result is all the
  // output, the redrawn screens included.
  std::string session(NetworkConfigurationMenu& menu, const std::string& keys) {
    ScriptedConsole console(keys);
    console.attach(menu);
    menu.select();
    EXPECT_EQ(console.keysLeft(), 0);
    return console.output();
  }
  std::string screen(const std::string& address, const std::string& gateway,
                     const std::string& netmask = "255.255.255.0") {
    return networkScreen(kMac, address, netmask, gateway);
  }
  std::string commands() const { return unit_.readFile("var/log/commands.log"); }

  // Declared before the terminal, so it is set up first and torn down last. The menus are built in
  // the test bodies, after both, because their constructor already reads the interface and the
  // routing table.
  platform::TestUnit unit_{{"eth0_addr", "10.0.0.5"},
                           {"eth0_netmask", "255.255.255.0"},
                           {"eth0_hwaddr", "00:0A:5E:1F:02:B3"},
                           {"eth0_gateway", "10.0.0.1"}};
  ConsoleOnPty terminal_;
};

TEST_F(NetworkConfigurationMenuTest, ShowsEth0) {
  NetworkConfigurationMenu menu(nullptr, "Matrix Console");
  EXPECT_EQ(bytesOf(menu.toString()), screen("10.0.0.5", "10.0.0.1"));
}

TEST_F(NetworkConfigurationMenuTest, AnAddressIsAppliedAndCommitted) {
  NetworkConfigurationMenu menu(nullptr, "Matrix Console");
  // The second screen is drawn from values read back, so it shows the new address only if the
  // system took it.
  EXPECT_EQ(session(menu, "1\n192.168.1.20\n0\n"),
            screen("10.0.0.5", "10.0.0.1") + kAddressPrompt + screen("192.168.1.20", "10.0.0.1"));
  // The change has to reach three places: the interface, the host name and the boot environment.
  EXPECT_NE(unit_.readFile("unit.conf").find("eth0_addr=192.168.1.20\n"), std::string::npos);
  EXPECT_EQ(unit_.readFile("var/state/hostname"), "192.168.1.20\n");
  EXPECT_EQ(commands(), nvdata("192.168.1.20", "255.255.255.0", "10.0.0.1"));
}

TEST_F(NetworkConfigurationMenuTest, RefusedAddressesAndNetmasksChangeNothing) {
  NetworkConfigurationMenu menu(nullptr, "Matrix Console");
  const std::string shown = screen("10.0.0.5", "10.0.0.1");
  std::string keys;
  std::string expected = shown;
  const std::string refusedAddress = kAddressPrompt + refusal("Invalid IP address") + shown;
  for (const char* text : {"10.1.1.300", "10.1.1", "10.1.1.1.", "0.0.0.0", "", "host"}) {
    // The "k" answers the wait for a key after the error message; it needs no line end.
    keys += std::string("1\n") + text + "\nk";
    expected += refusedAddress;
  }
  keys += "2\nabc\nk";
  expected += kNetmaskPrompt + refusal("Invalid subnet mask") + shown;
  EXPECT_EQ(session(menu, keys + "0\n"), expected);
  // An empty log and no host name show that the refusals came before any commit.
  EXPECT_EQ(commands(), "");
  EXPECT_EQ(unit_.readFile("var/state/hostname"), "");
}

TEST_F(NetworkConfigurationMenuTest, TheGatewayIsSetAndRemovedByItsWords) {
  NetworkConfigurationMenu menu(nullptr, "Matrix Console");
  EXPECT_EQ(session(menu,
                    "3\n10.0.0.254\n3\n0.0.0.0\n3\n10.0.0.2\n3\n*\n3\n10.0.0.3\n3\nNone\n"
                    "3\nnone\nk0\n"),
            screen("10.0.0.5", "10.0.0.1") + kGatewayPrompt + screen("10.0.0.5", "10.0.0.254") +
                kGatewayPrompt + screen("10.0.0.5", "none") + kGatewayPrompt +
                screen("10.0.0.5", "10.0.0.2") + kGatewayPrompt + screen("10.0.0.5", "none") +
                kGatewayPrompt + screen("10.0.0.5", "10.0.0.3") + kGatewayPrompt +
                screen("10.0.0.5", "none") + kGatewayPrompt +
                refusal("Invalid default gateway IP address") + screen("10.0.0.5", "none"));
  // Six commits for seven inputs: the refused "none" adds none. Address and netmask are written
  // again each time, since a commit stores all three values.
  EXPECT_EQ(commands(), nvdata("10.0.0.5", "255.255.255.0", "10.0.0.254") +
                            nvdata("10.0.0.5", "255.255.255.0", "") +
                            nvdata("10.0.0.5", "255.255.255.0", "10.0.0.2") +
                            nvdata("10.0.0.5", "255.255.255.0", "") +
                            nvdata("10.0.0.5", "255.255.255.0", "10.0.0.3") +
                            nvdata("10.0.0.5", "255.255.255.0", ""));
  // Changing the gateway writes the host name too, from the unchanged address.
  EXPECT_EQ(unit_.readFile("var/state/hostname"), "10.0.0.5\n");
}

TEST_F(NetworkConfigurationMenuTest, AGatewayOutsideTheNetworkIsRefusedByTheSystem) {
  NetworkConfigurationMenu menu(nullptr, "Matrix Console");
  const std::string expected = screen("10.0.0.5", "10.0.0.1") + kGatewayPrompt +
                               refusal("Invalid default gateway IP address");
  // Only the output up to the refusal is compared; the screen drawn after it is left out.
  EXPECT_EQ(session(menu, "3\n192.168.1.1\nk0\n").substr(0, expected.size()), expected);
  // The old default route went before the system refused the new one.
  EXPECT_NE(unit_.readFile("unit.conf").find("eth0_gateway=0.0.0.0\n"), std::string::npos);
  // The exception left setDefaultGateway() before its commit, so nothing was stored.
  EXPECT_EQ(commands(), "");
}

TEST_F(NetworkConfigurationMenuTest, ANetmaskIsAppliedAndCommitted) {
  NetworkConfigurationMenu menu(nullptr, "Matrix Console");
  EXPECT_EQ(session(menu, "2\n255.255.0.0\n0\n"),
            screen("10.0.0.5", "10.0.0.1") + kNetmaskPrompt +
                screen("10.0.0.5", "10.0.0.1", "255.255.0.0"));
  // Only the netmask was typed, yet all three variables are written.
  EXPECT_EQ(commands(), nvdata("10.0.0.5", "255.255.0.0", "10.0.0.1"));
}

TEST_F(NetworkConfigurationMenuTest, OnATelnetTerminalTheChangeIsAskedFirst) {
  // The prefix "/dev/ttyp" in the terminal name is what makes the menu treat the session as
  // telnet.
  unit_.env().config().set("terminal_name", "/dev/ttyp0");
  NetworkConfigurationMenu menu(nullptr, "Matrix Console");
  const std::string question =
      "\nWARNING: Changing the IP address will terminate the current telnet session!\n\n"
      "Continue? [YES/NO] -> ";
  const std::string kept = "\nIP address has not been changed\n";
  std::string keys;
  std::string expected = screen("10.0.0.5", "10.0.0.1");
  const std::string declined = kAddressPrompt + question + kept + screen("10.0.0.5", "10.0.0.1");
  // Only refusals are played: a confirmed change would end the test process through Sys::exit().
  // "abc" and the empty line count as no.
  for (const char* answer : {"n", "no", "abc", ""}) {
    // Three lines a round, the item, the address and the answer. There is no "k", because
    // declining prints a message without waiting for a key.
    keys += std::string("1\n0.0.0.0\n") + answer + "\n";
    expected += declined;
  }
  EXPECT_EQ(session(menu, keys + "0\n"), expected);
  EXPECT_EQ(commands(), "");
}

TEST_F(NetworkConfigurationMenuTest, AFailingNvdataIsTheItemsErrorButTheChangeStays) {
  // Makes the nvdata command report failure, so the commit breaks at its last stage, after the
  // interface has been changed and the labels updated.
  unit_.env().config().set("command_status_nvdata", "127");
  NetworkConfigurationMenu menu(nullptr, "Matrix Console");
  // The error message is followed by a screen with the new address, because the items were read
  // back before the first value was stored.
  EXPECT_EQ(session(menu, "1\n10.0.0.9\nk0\n"), screen("10.0.0.5", "10.0.0.1") + kAddressPrompt +
                                                    refusal("Invalid IP address") +
                                                    screen("10.0.0.9", "10.0.0.1"));
  EXPECT_NE(unit_.readFile("unit.conf").find("eth0_addr=10.0.0.9\n"), std::string::npos);
}

}  // namespace
}  // namespace network_configuration_menu_test
