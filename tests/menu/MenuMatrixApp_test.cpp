// The console menu beside a real matrixapp on the same simulated unit: the
// menu starts once matrixapp's console pipe server has opened its ends, and
// an applied SNMP change reaches matrixapp's dispatch as the menu's Control
// packet from the console port (seen in its diagnostics: switch 2 traces
// the packet's arrival, switch 23 dumps its bytes), also on a unit whose
// identifier is not programmed.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "menu/testsupport/MainAppPipePeer.h"
#include "menu/testsupport/MenuScreens.h"
#include "tests/matrixapp/MatrixAppProcess.h"
#include "tests/menu/MenuTerminal.h"

namespace menu_matrixapp_test {
namespace {

using e2e::MatrixAppProcess;
using menu_e2e::MenuTerminal;
using menu_testsupport::kMainScreen;
using menu_testsupport::snmpScreen;
using menu_testsupport::SnmpSettingsShown;
namespace eeprom = e2e::eeprom;

const char kPrompt[] = "  Enter selection -> ";
constexpr uint8_t kPaxonLevel1 = 2;
constexpr uint8_t kCommsController = 23;
constexpr uint8_t kSnmp = 12;
constexpr size_t kRecoveryFlag = 2022;

// Starts `app` with the debug `switches` on; false when it does not come up.
// On the fast unit clock the menu's default wait for matrixapp's pipe ends is
// too short for a loaded machine, so the menu gets a longer one.
bool startWithSwitches(MatrixAppProcess& app, std::initializer_list<uint8_t> switches) {
  e2e::Bytes block(eeprom::kDebugBlockSize, 0);
  block[0] = eeprom::kDebugMarker;
  for (uint8_t s : switches) block[s] = 1;
  return app.writeEeprom(eeprom::kDebugBlock, block) && app.start() && app.waitUntilUp() &&
         menu_testsupport::setMainAppWait(app.folder(), menu_testsupport::kLoadProofMainAppWaitMs);
}

// Enables SNMP in the SNMP menu and applies it, back at the main menu.
void enableSnmpAndApply(MenuTerminal& menu) {
  ASSERT_TRUE(menu.start());
  ASSERT_EQ(menu.readThrough(kPrompt), kMainScreen);
  menu.type("4\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "4\n" + snmpScreen());
  SnmpSettingsShown enabled;
  enabled.enabled = true;
  menu.type("1\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "1\n" + snmpScreen(enabled));
  menu.type("0\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "0\n" + kMainScreen) << "the menu goes on";
}

TEST(MenuWithMatrixApp, AnAppliedSnmpChangeReachesMatrixAppsDispatch) {
  MatrixAppProcess app({{"server_ports", "16"}, {"station_ports", "16"}});
  ASSERT_TRUE(app.writeEeprom(eeprom::kUid, {0x01, 0x1A, 0x0E, 0x00, 0x12, 0x34, 0x20, 0x00}));
  ASSERT_TRUE(startWithSwitches(app, {kPaxonLevel1, kCommsController}));
  MenuTerminal menu(app.folder());
  enableSnmpAndApply(menu);

  // matrixapp's dump gives the byte count in hexadecimal (0x15 = 21).
  EXPECT_TRUE(
      app.waitForOutput("RX:\n"
                        "###### Dumping 15 bytes #######\n"
                        "60 60 12 45 01 1A 0E 00 12 34 20 00 01 00 00 00 \n"
                        "00 00 77 00 53 \n"
                        "##########  End Hex Dump ###########"))
      << app.output();
  EXPECT_TRUE(app.waitForOutput("] Rx packet 0x[45] on Port 0x77")) << app.output();
  EXPECT_EQ(app.readEeprom(eeprom::kSnmpState, 1), e2e::Bytes{0x01});

  menu.type("0\n");
  EXPECT_EQ(menu.waitForExit(), 0);
}

TEST(MenuWithMatrixApp, OnAUnitWithoutAnIdentifierAnAppliedSnmpChangeIsAddressedToThisSwitch) {
  MatrixAppProcess app({{"server_ports", "16"}, {"station_ports", "16"}});
  // The identifier stays blank (all FF), as on a unit not yet set up.
  ASSERT_TRUE(startWithSwitches(app, {kCommsController, kSnmp}));
  MenuTerminal menu(app.folder());
  enableSnmpAndApply(menu);
  EXPECT_EQ(app.readEeprom(eeprom::kSnmpState, 1), e2e::Bytes{0x01});

  // Family 0xF2: matrixapp acts on it as its own.
  EXPECT_TRUE(
      app.waitForOutput("60 60 12 45 00 00 00 00 00 00 F2 00 01 00 00 00 \n"
                        "00 00 77 00 53 \n"))
      << app.output();
  EXPECT_TRUE(
      app.waitForOutput("ControlZor::process() Control_UPDATE_SNMP_SETTINGS - snmp enabled"))
      << app.output();

  menu.type("0\n");
  EXPECT_EQ(menu.waitForExit(), 0);
  EXPECT_EQ(app.readEeprom(kRecoveryFlag, 1), e2e::Bytes{0xFF}) << "no recovery flag";
}

}  // namespace
}  // namespace menu_matrixapp_test
