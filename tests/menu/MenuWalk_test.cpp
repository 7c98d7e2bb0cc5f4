// One walk through every menu of the console on a pseudo-terminal, beside a
// real matrixapp on the same simulated unit: each menu's screen as shown,
// one change where the menu changes what the unit keeps, checked where it
// belongs (the EEPROM image, the unit's files and boot environment, and
// what matrixapp does with it), the way back with each menu's own keys,
// and at the end the terminal as it was before the program started.
#include <crypt.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "menu/testsupport/MainAppPipePeer.h"
#include "menu/testsupport/MenuScreens.h"
#include "menu/testsupport/SnmpNotification.h"
#include "sim/SimPackets.h"
#include "sim/SimUserStation.h"
#include "tests/matrixapp/BroadcastListener.h"
#include "tests/matrixapp/EventReaders.h"
#include "tests/matrixapp/MatrixAppProcess.h"
#include "tests/menu/MenuTerminal.h"

namespace menu_walk_test {
namespace {

using e2e::Bytes;
using e2e::MatrixAppProcess;
using menu_e2e::MenuTerminal;
using menu_testsupport::kDebugScreen;
using menu_testsupport::kInvalidSelection;
using menu_testsupport::kMainScreen;
using menu_testsupport::kPasswordScreen;
using menu_testsupport::kRevisionScreen;
using menu_testsupport::networkScreen;
using menu_testsupport::snmpScreen;
using menu_testsupport::SnmpSettingsShown;
using menu_testsupport::systemScreen;
using menu_testsupport::trapScreen;
namespace eeprom = e2e::eeprom;

const char kPrompt[] = "  Enter selection -> ";
const char kKeyWait[] = "Press any key to continue\n";
const char kMac[] = "02:00:00:00:00:01";
const std::string kTestModeScreen =
    "\n+-----------------------------------------------+\n"
    "|                Test Mode Menu                 |\n"
    "+-----------------------------------------------+\n"
    "    1. Display detailed version information             \n"
    "    0. Exit                                             \n\n" +
    std::string(kPrompt);
constexpr size_t kAdminPassword = 1500;
constexpr size_t kCryptedLength = 13;
constexpr size_t kSnmpRecordSize = 81;
constexpr size_t kTrapMasks = eeprom::kSnmpState + 49;
const std::string kRootLine = "root:x:0:0:root:/root:/bin/sh\n";
const std::string kAdminFields = ":500:500:administrator account:/home/admin:/usr/bin/menu\n";
const Bytes kSnmpAgent = {0, 0, 0, 0, 0, 0, 0x75, 0};
constexpr uint8_t kControl = 0x45;
constexpr uint8_t kUpdateSnmpSettings = 83;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

using sim::joined;

Bytes name16(const std::string& name) {
  Bytes field = bytesOf(name);
  field.resize(16, 0);
  return field;
}

std::string crypted(const std::string& password, const std::string& salt) {
  crypt_data work{};
  const char* result = ::crypt_r(password.c_str(), salt.c_str(), &work);
  return result ? result : "";
}

// Secrets are typed without echo on an edited line; a key wait reads one
// key raw.
bool passwordEntry(const termios& settings) {
  return (settings.c_lflag & ECHO) == 0 && (settings.c_lflag & ICANON) != 0;
}
bool keyWait(const termios& settings) { return (settings.c_lflag & (ECHO | ICANON)) == 0; }

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class MenuWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.writeEeprom(eeprom::kUid, bytesOf(menu_testsupport::kUnitUidBytes)));
    ASSERT_EQ(::mkdir(app_.file("etc").c_str(), 0755), 0);
    // On the fast unit clock the default wait for matrixapp's pipe ends is
    // too short for a loaded machine.
    ASSERT_TRUE(
        menu_testsupport::setMainAppWait(app_.folder(), menu_testsupport::kLoadProofMainAppWaitMs));
    ASSERT_TRUE(writeFile("etc/passwd", kRootLine + "admin:" + kAdminFields));
    ASSERT_TRUE(writeFile("etc/SysInfo.txt",
                          "APPLICATION_MAJOR_VERSION=03\nAPPLICATION_MINOR_VERSION=01\n"
                          "APPLICATION_DEVELOPMENT_VERSION=0\n"
                          "APPLICATION_BUILD_RELEASE_VERSION=0012\n"));
    ASSERT_TRUE(app_.start());
    ASSERT_TRUE(app_.waitUntilUp()) << app_.output();
    snmpAgent_ = std::make_unique<e2e::SnmpPipeReader>(app_);
    ASSERT_TRUE(snmpAgent_->open());
    ASSERT_TRUE(menu_.start());
    ASSERT_EQ(menu_.readThrough(kPrompt), kMainScreen);
  }

  bool writeFile(const std::string& relative, const std::string& text) {
    FILE* file = std::fopen(app_.file(relative).c_str(), "w");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
  }

  // Once a step has failed, the rest of the walk is skipped rather than
  // waited for.
  // Types `keys` and expects their echo and then `shown`, through the next
  // selection prompt.
  void step(const std::string& keys, const std::string& shown) {
    if (HasFatalFailure()) return;
    menu_.type(keys);
    ASSERT_EQ(menu_.readThrough(kPrompt), keys + shown);
  }
  // Types `keys` and expects their echo and then `shown`, through `until`.
  void ask(const std::string& keys, const std::string& shown, const std::string& until = "-> ") {
    if (HasFatalFailure()) return;
    menu_.type(keys);
    ASSERT_EQ(menu_.readThrough(until), keys + shown);
  }
  // Answers a key wait once the terminal reads keys raw; then `shown`.
  void pressKey(const std::string& shown) {
    if (HasFatalFailure()) return;
    ASSERT_TRUE(menu_.waitForSettings(keyWait));
    menu_.type("k");
    ASSERT_EQ(menu_.readThrough(kPrompt), shown);
  }
  void typeSecret(const std::string& secret) {
    if (HasFatalFailure()) return;
    ASSERT_TRUE(menu_.waitForSettings(passwordEntry));
    menu_.type(secret + "\n");
  }

  void walkRevisionScreen();
  void walkNetworkMenu();
  void walkSystemMenu();
  void walkPasswordMenu();
  void walkSnmpMenus();
  void walkTestModeMenu();
  void expectConfigIdTagOnBroadcasts(const Bytes& tag);

  MatrixAppProcess app_{{{"server_ports", "64"},
                         {"station_ports", "16"},
                         {"board_rev", "0x20001"},
                         {"sync_mux_fpga_rev", "0x1234"},
                         {"data_mux_fpga_rev", "0xA05"},
                         {"data_link_fpga_rev", "0x203"},
                         {"kernel_release", "2.6.33"}}};
  MenuTerminal menu_{app_.folder()};
  std::unique_ptr<e2e::SnmpPipeReader> snmpAgent_;
};

// Hidden "x": one information line and no command; anything but x or X is
// an invalid selection.
void MenuWalk::walkRevisionScreen() {
  step("x\n", kRevisionScreen);
  ask("1\n", kInvalidSelection, kKeyWait);
  pressKey(kRevisionScreen);
  step("X\n", kMainScreen);
}

// The address is applied to eth0, the host name and the boot environment.
// It stays in the loopback network, where matrixapp's broadcasts then go.
void MenuWalk::walkNetworkMenu() {
  step("1\n", networkScreen(kMac, "127.0.0.1", "255.0.0.0", "none"));
  ask("1\n", "\n\nEnter IP address -> ");
  step("127.1.2.3\n", networkScreen(kMac, "127.1.2.3", "255.0.0.0", "none"));
  const std::string settings = app_.readFile("unit.conf");
  EXPECT_TRUE(contains(settings, "eth0_addr=127.1.2.3\n")) << settings;
  EXPECT_TRUE(contains(settings, "eth0_broadcast=127.255.255.255\n")) << settings;
  EXPECT_EQ(app_.readFile("var/state/hostname"), "127.1.2.3\n");
  EXPECT_EQ(app_.readFile("var/state/bootenv"), "ipaddr=127.1.2.3\nnetmask=255.0.0.0\n");
  step("0\n", kMainScreen);
}

// matrixapp reads the ID on every datagram: checked once the walk is over.
void MenuWalk::walkSystemMenu() {
  step("2\n", systemScreen("Invalid"));
  ask("1\n", "\n\nEnter configuration ID -> ");
  step("123456\n", "\nReboot for change to take effect\n" + systemScreen("123456"));
  EXPECT_EQ(app_.readEeprom(eeprom::kConfigId, 3), (Bytes{0x12, 0x34, 0x56}));
  step("0\n", kMainScreen);
}

// Without a password yet none is asked first; the new one is typed twice
// without echo and lands crypted in the account file and the EEPROM copy.
void MenuWalk::walkPasswordMenu() {
  ask("3\n", kPasswordScreen);
  ask("YES\n", "\nEnter new password   -> ");
  typeSecret("walk1pw");
  ask("", "\n\nReenter new password -> ");
  typeSecret("walk1pw");
  step("", "\n" + kMainScreen);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(MenuTerminal::sameSettings(menu_.settings(), menu_.initialSettings()));

  const std::string file = app_.readFile("etc/passwd");
  ASSERT_NE(file.find("admin:"), std::string::npos) << file;
  const size_t start = file.find("admin:") + 6;
  const std::string stored = file.substr(start, file.find(':', start) - start);
  ASSERT_EQ(stored.size(), kCryptedLength) << file;
  EXPECT_EQ(stored, crypted("walk1pw", stored.substr(0, 2)));
  EXPECT_EQ(file, kRootLine + "admin:" + stored + kAdminFields);
  EXPECT_EQ(app_.readEeprom(kAdminPassword, kCryptedLength), bytesOf(stored));
  EXPECT_FALSE(contains(menu_.transcript(), "walk1pw"));
}

// Enabling SNMP makes matrixapp start its agent; "x" drops an edit; a later
// change (a trap selected in the trap menu) is passed on to the running
// agent. The debug
// menu shows the record as it was at start.
void MenuWalk::walkSnmpMenus() {
  SnmpSettingsShown shown;
  step("4\n", snmpScreen(shown));
  shown.enabled = true;
  step("1\n", snmpScreen(shown));
  ask("2\n", "\n\nEnter Read Community Name [16 Chars Max] -> ");
  shown.readCommunity = "walkread";
  step("walkread\n", snmpScreen(shown));
  step("0\n", kMainScreen);
  EXPECT_EQ(app_.readEeprom(eeprom::kSnmpState, kSnmpRecordSize),
            joined({{1}, name16("walkread"), name16("gosvark"), name16("mandel"), Bytes(32, 0)}));
  EXPECT_TRUE(
      app_.waitForFileText("var/log/commands.log", "./usr/bin/snmpd -C -Lo -c /etc/snmpd.conf\n"))
      << app_.output();

  step("4\n", snmpScreen(shown));
  ask("3\n", "\n\nEnter Write Community Name [16 Chars Max] -> ");
  SnmpSettingsShown edited = shown;
  edited.writeCommunity = "dropped";
  step("dropped\n", snmpScreen(edited));
  step("x\n", kMainScreen);
  step("4\n", snmpScreen(shown));
  step("9\n", trapScreen(0));
  step("1\n", trapScreen(0x001));
  step("0\n", snmpScreen(shown));
  step("WeXoL\n", kDebugScreen);
  menu_.type("2\n");
  const std::string record = menu_.readThrough(kKeyWait);
  // Its own copy, read at start: the defaults the blank record became.
  EXPECT_TRUE(contains(record,
                       "2\nSnmp State :: 0\nRead Community Name  :: [109] [97] [110] "
                       "[100] [101] [108] [0] "))
      << record;
  EXPECT_TRUE(contains(record, "\nTrap Mask 4 :: 0-0-0-0\n\n")) << record;
  ASSERT_NO_FATAL_FAILURE(pressKey(kDebugScreen));
  step("0\n", snmpScreen(shown));
  step("0\n", kMainScreen);
  Bytes masks;
  for (int destination = 0; destination < 4; ++destination)
    masks = joined({masks, {0, 0, 0, 0, 0x01, 0, 0, 0}});
  EXPECT_EQ(app_.readEeprom(kTrapMasks, 32), masks);
  const Bytes toAgent = snmpAgent_->packetOf(
      [](const Bytes& packet) {
        return packet.size() == 21 && packet[3] == kControl && packet[20] == kUpdateSnmpSettings;
      },
      MatrixAppProcess::kUpTimeoutMs);
  EXPECT_EQ(toAgent, joined({{0x60, 0x60, 0x12, kControl},
                             kSnmpAgent,
                             bytesOf(menu_testsupport::kUnitUidBytes),
                             {kUpdateSnmpSettings}}))
      << app_.output();
}

// Hidden word: the version screen from the unit's device information, a
// scanned MAC address kept for the next start, a scanned unit identifier
// written to the EEPROM.
void MenuWalk::walkTestModeMenu() {
  step("qorlvink\n", kTestModeScreen);
  step("1\n",
       "\n\nType                [ 16x64 Matrix ]\n\nHardware Revisions:\n"
       "Main Board          [ A ]\nExtension Board     [ B ]\n\nFPGA Firmware Revisions:\n"
       "Sync Multiplexer    [ 1.2.3.4 ]\nData Multiplexer    [ 0.10.0.5 ]\n"
       "Data Link           [ 0.2.0.3 ]\n\n"
       "Kernel Release      [ 2.6.33 ]\n\nApplication Version [ 3.1.0.12 ]\n\n" +
           kTestModeScreen);

  ask("scanMAC\n", "\nCurrent MAC Address: 02:00:00:00:00:01\n\nScan new MAC address now... ",
      "now... ");
  ask("0200C0FFEE01\n",
      "\nScanned MAC address is: 02:00:C0:FF:EE:01\n\nIs this correct? [YES/NO] -> ");
  step("yes\n",
       "\nMAC address successfully saved\n\nReboot for change to take effect\n" + kTestModeScreen);
  EXPECT_EQ(app_.readFile("var/state/bootenv"),
            "ipaddr=127.1.2.3\nnetmask=255.0.0.0\nethaddr=02:00:C0:FF:EE:01\n");
  // eth0 itself keeps its address (the unit's default unless one was set).
  const std::string conf = app_.readFile("unit.conf");
  EXPECT_TRUE(!contains(conf, "eth0_hwaddr=") ||
              contains(conf, std::string("eth0_hwaddr=") + kMac + "\n"));

  ask("scanUID\n", "\nCurrent UID: 01:1a:0e:001234:20:00\n\nScan new UID now... ", "now... ");
  ask("011A0E0056782020\n",
      "\nScanned UID is: 01:1a:0e:005678:20:20\n\nIs this correct? [YES/NO] -> ");
  step("y\n", "\nUID successfully saved\n\nReboot for change to take effect\n" + kTestModeScreen);
  EXPECT_EQ(app_.readEeprom(eeprom::kUid, 8),
            (Bytes{0x01, 0x1A, 0x0E, 0x00, 0x56, 0x78, 0x20, 0x20}));
  step("0\n", kMainScreen);
}

// A user event that a station sends the management application is
// broadcast by matrixapp behind the configuration-ID tag.
void MenuWalk::expectConfigIdTagOnBroadcasts(const Bytes& tag) {
  e2e::BroadcastListener management;
  ASSERT_TRUE(management.bound());
  sim::SimUserStation station(app_.folder(), 1);
  ASSERT_TRUE(station.plugIn());
  Bytes event = joined({{0x60, 0x60, 0x00, 0x90},
                        {0, 0, 0, 0, 0, 0, 0x70, 0},
                        {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x40, 0x10},
                        {0x05, 0x42}});
  event[2] = static_cast<uint8_t>(event.size() - 3);
  ASSERT_EQ(station.deliver(event), BdtpAckCode::AckOk);
  const Bytes expected = joined({tag, event});
  Bytes datagram;
  for (int i = 0; i < 10 && datagram != expected; ++i) datagram = management.receive(1000);
  EXPECT_EQ(datagram, expected);
}

TEST_F(MenuWalk, EveryMenuOpensChangesWhatItKeepsAndLeadsBackAndTheTerminalIsRestored) {
  ASSERT_NO_FATAL_FAILURE(walkRevisionScreen());
  ASSERT_NO_FATAL_FAILURE(walkNetworkMenu());
  ASSERT_NO_FATAL_FAILURE(walkSystemMenu());
  ASSERT_NO_FATAL_FAILURE(walkPasswordMenu());
  ASSERT_NO_FATAL_FAILURE(walkSnmpMenus());
  ASSERT_NO_FATAL_FAILURE(walkTestModeMenu());

  menu_.type("0\n");
  EXPECT_EQ(menu_.waitForExit(), 0);  // exited with status 0
  EXPECT_EQ(menu_.readRest(), "0\n");
  EXPECT_NE(::access(app_.file("var/run/menu.pid").c_str(), F_OK), 0);
  EXPECT_TRUE(MenuTerminal::sameSettings(menu_.settings(), menu_.initialSettings()));

  expectConfigIdTagOnBroadcasts({0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0xAA, 0xA0});
}

}  // namespace
}  // namespace menu_walk_test
