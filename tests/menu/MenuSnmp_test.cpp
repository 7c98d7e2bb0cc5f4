// The console menu and its pipe link to the main application, on a
// pseudo-terminal: without the main application the start waits at most
// its limit and ends with the link's failure; the main menu comes once the
// pipe ends are open, in either order; an opener that cannot open its FIFO
// ends the start at once; the SNMP screen edits, refuses and applies, with
// exactly one notification per applied change and none without one; and
// with the main application gone the next apply ends the session (not a
// SIGPIPE); the trap selection applied through both menus, and the hidden
// debug menu with its word from the settings file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "menu/testsupport/MainAppPipePeer.h"
#include "menu/testsupport/MenuScreens.h"
#include "menu/testsupport/SnmpNotification.h"
#include "tests/menu/MenuTerminal.h"
#include "tests/menu/MenuUnit.h"

namespace menu_snmp_test {
namespace {

using menu_e2e::MenuTerminal;
using menu_e2e::MenuUnit;
using menu_testsupport::kDebugScreen;
using menu_testsupport::kMainScreen;
using menu_testsupport::MainAppPipePeer;
using menu_testsupport::snmpScreen;
using menu_testsupport::SnmpSettingsShown;
using menu_testsupport::trapScreen;

const char kPrompt[] = "  Enter selection -> ";
const char kKeyWait[] = "Press any key to continue\n";
const char kDoesNotRespond[] = "\nThe system does not respond. Please retry later. ";
const char kRecovered[] = "\neepromRecovery was successful\n";
constexpr size_t kUnitUidOffset = 1978;
constexpr size_t kSnmpRecord = 1360;
const std::string& kUnitUid = menu_testsupport::kUnitUidBytes;
const std::string& kNotification = menu_testsupport::kSnmpNotification;

std::string name16(const std::string& name) { return name + std::string(16 - name.size(), '\0'); }

// A unit whose time runs a hundred times faster: the menu's 30 s wait for
// the main application takes 0.3 s.
bool makeFastUnit(const MenuUnit& unit) {
  return unit.prepare() &&
         unit.writeFile("unit.conf", unit.readFile("unit.conf") + "time_scale=0.01\n");
}

// Expects the session to end with `failure` reported after `before`.
void expectEndedBy(MenuTerminal& menu, const MenuUnit& unit, const std::string& before,
                   const std::string& failure) {
  EXPECT_EQ(menu.waitForExit(), 0);  // exited with status 0, not killed
  EXPECT_EQ(menu.readRest(), before + kDoesNotRespond + failure + kRecovered);
  EXPECT_EQ(unit.eepromByte(MenuUnit::kRecoveryFlag), 1);
  EXPECT_FALSE(unit.exists("var/run/menu.pid"));
}

TEST(MenuPipeLink, WithoutTheMainApplicationTheStartEndsAfterItsWait) {
  MenuUnit unit(MenuUnit::kWithoutMainApp);
  ASSERT_TRUE(makeFastUnit(unit));
  MenuTerminal menu(unit.folder());
  ASSERT_TRUE(menu.start());
  expectEndedBy(menu, unit, "",
                "IllegalStateException {PipeSocket::waitForSocketReady: inputStream closed}");
}

TEST(MenuPipeLink, TheMainMenuComesOnceBothPipeEndsAreOpenInEitherOrder) {
  for (bool readEndFirst : {true, false}) {
    MenuUnit unit(MenuUnit::kWithoutMainApp);
    ASSERT_TRUE(unit.prepare());
    MainAppPipePeer mainApp(unit.folder(), MainAppPipePeer::kByHand);
    MenuTerminal menu(unit.folder());
    ASSERT_TRUE(menu.start());
    ASSERT_TRUE(readEndFirst ? mainApp.openReadEnd() : mainApp.openWriteEnd());
    EXPECT_FALSE(menu.waitFor(kPrompt, 300));  // one end is not enough
    ASSERT_TRUE(readEndFirst ? mainApp.openWriteEnd() : mainApp.openReadEnd());
    EXPECT_EQ(menu.readThrough(kPrompt), kMainScreen);
    menu.type("0\n");
    EXPECT_EQ(menu.waitForExit(), 0);
  }
}

TEST(MenuPipeLink, AFifoThatIsNoFifoEndsTheStartAtOnce) {
  // At the unit's own pace the wait would last 30 s, beyond the test's
  // waits for the end.
  MenuUnit unit;
  ASSERT_TRUE(unit.prepare());
  ASSERT_EQ(::unlink(unit.file("dev/serialToMainApp").c_str()), 0);
  ASSERT_TRUE(unit.writeFile("dev/serialToMainApp", ""));
  MenuTerminal menu(unit.folder());
  ASSERT_TRUE(menu.start());
  expectEndedBy(menu, unit,
                "IoException in PipeSocket::RespawnThread[]: PipeSocket::RespawnThread::run: not a "
                "pipe\n",
                "IllegalStateException {PipeSocket::waitForSocketReady: outputStream closed}");
}

class MenuSnmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(unit_.prepare());
    ASSERT_TRUE(unit_.writeEeprom(kUnitUidOffset, kUnitUid));
    ASSERT_TRUE(menu_.start());
    ASSERT_EQ(menu_.readThrough(kPrompt), kMainScreen);
  }
  // Types `keys` (a line) and expects its echo and then `shown`, up to the
  // selection prompt.
  void step(const std::string& keys, const std::string& shown) {
    menu_.type(keys);
    EXPECT_EQ(menu_.readThrough(kPrompt), keys + shown);
  }
  // Types a command and expects its echo and the input prompt `prompt`.
  void ask(const std::string& keys, const std::string& prompt) {
    menu_.type(keys);
    EXPECT_EQ(menu_.readThrough("-> "), keys + "\n\n" + prompt);
  }
  void mark() { ASSERT_TRUE(menu_testsupport::markMainAppPipe(unit_.folder())); }
  MainAppPipePeer& mainApp() { return *unit_.mainApp(); }
  // Types a command whose action ends in a key wait; its echo and what it
  // printed up to the wait.
  std::string untilKeyWait(const std::string& keys) {
    menu_.type(keys);
    return menu_.readThrough(kKeyWait);
  }

  MenuUnit unit_;
  MenuTerminal menu_{unit_.folder()};
};

TEST_F(MenuSnmpTest, EditsAreShownRefusedAndAppliedWithOneNotification) {
  // The blank record became the defaults when the menu was built.
  EXPECT_EQ(unit_.eepromBytes(kSnmpRecord, 81),
            '\0' + name16("mandel") + name16("gosvark") + name16("mandel") + std::string(32, 0));
  SnmpSettingsShown shown;
  step("4\n", snmpScreen(shown));
  shown.enabled = true;
  step("1\n", snmpScreen(shown));
  ask("2\n", "Enter Read Community Name [16 Chars Max] -> ");
  shown.readCommunity = "public1";
  step("public1\n", snmpScreen(shown));

  ask("6\n", "Enter IP address -> ");
  menu_.type("1.2.3\n");
  EXPECT_EQ(menu_.readThrough(kKeyWait),
            "1.2.3\n\n\nERROR: Invalid IP address\n\nPress any key to continue\n");
  menu_.type("k");
  EXPECT_EQ(menu_.readThrough(kPrompt), snmpScreen(shown));
  ask("6\n", "Enter IP address -> ");
  shown.addresses[1] = "10.1.2.3";
  step("10.1.2.3\n", snmpScreen(shown));

  step("0\n", kMainScreen);
  ASSERT_TRUE(mainApp().waitForBytes(kNotification.size()));
  EXPECT_EQ(mainApp().received(), kNotification);
  EXPECT_EQ(unit_.eepromBytes(kSnmpRecord, 81),
            '\x01' + name16("public1") + name16("gosvark") + name16("mandel") + std::string(8, 0) +
                std::string("\x0A\x01\x02\x03", 4) + std::string(20, 0));

  // Nothing changed: nothing sent (the mark comes next); then a change again.
  step("4\n", snmpScreen(shown));
  step("0\n", kMainScreen);
  mark();
  step("4\n", snmpScreen(shown));
  ask("3\n", "Enter Write Community Name [16 Chars Max] -> ");
  shown.writeCommunity = "w";
  step("w\n", snmpScreen(shown));
  step("0\n", kMainScreen);
  ASSERT_TRUE(mainApp().waitForBytes(2 * kNotification.size() + 1));
  EXPECT_EQ(mainApp().received(), kNotification + "|" + kNotification);
  menu_.type("0\n");
  EXPECT_EQ(menu_.waitForExit(), 0);
}

TEST_F(MenuSnmpTest, ExitWithoutChangeShowsTheStoredSettingsAgain) {
  step("4\n", snmpScreen());
  SnmpSettingsShown edited;
  edited.enabled = true;
  step("1\n", snmpScreen(edited));
  step("x\n", kMainScreen);
  step("4\n", snmpScreen());
  step("0\n", kMainScreen);
  mark();
  ASSERT_TRUE(mainApp().waitForBytes(1));
  EXPECT_EQ(mainApp().received(), "|");
  EXPECT_EQ(unit_.eepromByte(kSnmpRecord), 0);
}

TEST_F(MenuSnmpTest, WithTheMainApplicationGoneTheNextApplyEndsTheSession) {
  mainApp().goAway();
  SnmpSettingsShown enabled;
  enabled.enabled = true;
  step("4\n", snmpScreen());
  step("1\n", snmpScreen(enabled));
  menu_.type("0\n");
  // Written first, then the notification failed.
  expectEndedBy(menu_, unit_, "0\n", "IoException {PipeSocket::PipeOutStream::write}");
  EXPECT_EQ(unit_.eepromByte(kSnmpRecord), 1);
}

TEST_F(MenuSnmpTest, AllTrapsEnabledAndAppliedTwiceAreStoredAndNotifiedOnce) {
  std::string masks;
  for (int d = 0; d < 4; ++d) masks += std::string("\0\0\0\0\xFF\xFD\xFF\xFF", 8);
  for (int round = 0; round < 2; ++round) {
    step("4\n", snmpScreen());
    step("9\n", trapScreen(round == 0 ? 0 : 0xFFFFFDFF));
    step("10\n", trapScreen(0xFFFFFDFF));
    step("0\n", snmpScreen());
    step("0\n", kMainScreen);
    EXPECT_EQ(unit_.eepromBytes(kSnmpRecord + 49, 32), masks);
  }
  mark();
  ASSERT_TRUE(mainApp().waitForBytes(kNotification.size() + 1));
  EXPECT_EQ(mainApp().received(), kNotification + "|");
  menu_.type("0\n");
  EXPECT_EQ(menu_.waitForExit(), 0);
}

// The lines of the debug menu's display for a record of the defaults.
std::string defaultsShown() {
  const auto byteList = [](const std::string& name) {
    std::string list;
    for (size_t i = 0; i < 16; ++i)
      list += "[" + std::to_string(i < name.size() ? static_cast<int>(name[i]) : 0) + "] ";
    return list;
  };
  return "Snmp State :: 0\n"
         "Read Community Name  :: " +
         byteList("mandel") + "\nWrite Community Name :: " + byteList("gosvark") +
         "\nTrap Community Name  :: " + byteList("mandel") +
         "\n"
         "Trap IP Address 1 :: 0.0.0.0\nTrap Mask 1 :: 0-0-0-0\n"
         "Trap IP Address 2 :: 0.0.0.0\nTrap Mask 2 :: 0-0-0-0\n"
         "Trap IP Address 3 :: 0.0.0.0\nTrap Mask 3 :: 0-0-0-0\n"
         "Trap IP Address :: 0.0.0.0\nTrap Mask 4 :: 0-0-0-0\n";
}

TEST_F(MenuSnmpTest, TheHiddenWordOpensTheDebugMenuWhoseClearsAreNotifiedOnce) {
  const std::string keyWait = std::string("\n") + kKeyWait;
  step("4\n", snmpScreen());
  step("WeXoL\n", kDebugScreen);
  EXPECT_EQ(untilKeyWait("2\n"), "2\n" + defaultsShown() + keyWait);
  menu_.type("k");
  EXPECT_EQ(menu_.readThrough(kPrompt), kDebugScreen);
  step("0\n", snmpScreen());  // nothing cleared: nothing sent
  mark();

  ASSERT_TRUE(unit_.writeEeprom(kSnmpRecord, "\x01"));
  step("wexol\n", kDebugScreen);
  for (int clear = 0; clear < 2; ++clear) {
    EXPECT_EQ(untilKeyWait("1\n"), "1\n" + defaultsShown() + keyWait);
    menu_.type("k");
    EXPECT_EQ(menu_.readThrough(kPrompt), kDebugScreen);
  }
  EXPECT_EQ(unit_.eepromByte(kSnmpRecord), 0);
  step("0\n", snmpScreen());
  ASSERT_TRUE(mainApp().waitForBytes(kNotification.size() + 1));
  EXPECT_EQ(mainApp().received(), "|" + kNotification);
  step("x\n", kMainScreen);
  menu_.type("0\n");
  EXPECT_EQ(menu_.waitForExit(), 0);
}

TEST(MenuSnmpDebugWord, IsTakenFromTheSettingsFile) {
  MenuUnit unit;
  ASSERT_TRUE(unit.prepare());
  ASSERT_TRUE(::mkdir(unit.file("etc/menu").c_str(), 0755) == 0 || errno == EEXIST);
  ASSERT_TRUE(unit.writeFile("etc/menu/menu.conf", "snmp_debug_word=peek\n"));
  MenuTerminal menu(unit.folder());
  ASSERT_TRUE(menu.start());
  ASSERT_EQ(menu.readThrough(kPrompt), kMainScreen);
  menu.type("4\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "4\n" + snmpScreen());
  menu.type("wexol\n");
  EXPECT_EQ(menu.readThrough(kKeyWait), "wexol\n" + menu_testsupport::kInvalidSelection);
  menu.type("k");
  EXPECT_EQ(menu.readThrough(kPrompt), snmpScreen());
  menu.type("peek\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "peek\n" + kDebugScreen);
  menu.type("0\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "0\n" + snmpScreen());
  menu.type("x\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "x\n" + kMainScreen);
  menu.type("0\n");
  EXPECT_EQ(menu.waitForExit(), 0);
}

}  // namespace
}  // namespace menu_snmp_test
