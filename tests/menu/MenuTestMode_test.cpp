// The hidden test mode menu on a pseudo-terminal: opened by the test-mode
// word of the menu settings (its default, any capitalisation, or the
// configured one), its version screen from the simulated unit, the scanned
// MAC address and unit identifier dialogues with what they stored, and the
// way back to the main menu.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "menu/testsupport/MenuScreens.h"
#include "tests/menu/MenuTerminal.h"
#include "tests/menu/MenuUnit.h"

namespace menu_test_mode_test {
namespace {

using menu_e2e::MenuTerminal;
using menu_e2e::MenuUnit;
using menu_testsupport::kMainScreen;

const char kPrompt[] = "  Enter selection -> ";
// Ends before the prompt, so the tests append kPrompt; kMainScreen is compared as it stands,
// prompt included.
const std::string kTestModeScreen =
    "\n+-----------------------------------------------+\n"
    "|                Test Mode Menu                 |\n"
    "+-----------------------------------------------+\n"
    "    1. Display detailed version information             \n"
    "    0. Exit                                             \n\n";

// The program is started by each test through start() and not in a SetUp(), so that a test can
// choose the menu settings and prepare the EEPROM first.
class MenuTestModeTest : public ::testing::Test {
 protected:
  void start(const std::string& settings) {
    ASSERT_TRUE(unit_.prepare());
    // The new entries go after what prepare() left in unit.conf. The version screen shows the two
    // port counts with the stations first, as "4x42".
    ASSERT_TRUE(unit_.writeFile("unit.conf", unit_.readFile("unit.conf") +
                                                 "server_ports=42\nstation_ports=4\n"
                                                 "kernel_release=2.6.33\n"));
    ASSERT_TRUE(unit_.writeFile("etc/SysInfo.txt",
                                "APPLICATION_MAJOR_VERSION=3\nAPPLICATION_MINOR_VERSION=01\n"
                                "APPLICATION_DEVELOPMENT_VERSION=0\n"
                                "APPLICATION_BUILD_RELEASE_VERSION=12\n"));
    // With empty settings no menu.conf is written and the default word applies.
    if (!settings.empty()) {
      ::mkdir(unit_.file("etc/menu").c_str(), 0755);
      ASSERT_TRUE(unit_.writeFile("etc/menu/menu.conf", settings));
    }
    ASSERT_TRUE(menu_.start());
    ASSERT_EQ(menu_.readThrough(kPrompt), kMainScreen);
  }
  // Compares everything up to the next prompt, beginning with the terminal's echo of the keys:
  // step("0\n", kMainScreen) expects "0\n" and then the main screen.
  void step(const std::string& keys, const std::string& shown) {
    menu_.type(keys);
    EXPECT_EQ(menu_.readThrough(kPrompt), keys + shown);
  }
  // Keys answered by a question that ends in `end`.
  void ask(const std::string& keys, const std::string& question, const std::string& end) {
    // `end` must not occur earlier in the question, since readThrough() stops at the first match
    // and the rest would turn up in the next comparison.
    menu_.type(keys);
    EXPECT_EQ(menu_.readThrough(end), keys + question);
  }
  // Has to be called at the test mode menu: the first "0" leads to the main menu, the second ends
  // the program.
  void leave() {
    step("0\n", kMainScreen);
    menu_.type("0\n");
    EXPECT_EQ(menu_.waitForExit(), 0);
    EXPECT_TRUE(MenuTerminal::sameSettings(menu_.settings(), menu_.initialSettings()));
  }

  // unit_ is declared before menu_, which takes its folder on construction; in the reverse order
  // of destruction a program still running is killed before unit_ goes.
  MenuUnit unit_;
  MenuTerminal menu_{unit_.folder()};
};

TEST_F(MenuTestModeTest, TheDefaultWordOpensTheVersionScreen) {
  start("");
  // The mixed capitals show that case does not matter; the other tests type the same word in small
  // letters.
  step("QorlVink\n", kTestModeScreen + kPrompt);
  step("1\n",
       "\n\nType                [ 4x42 Matrix ]\n\nHardware Revisions:\n"
       "Main Board          [ A ]\n\nFPGA Firmware Revisions:\n"
       "Sync Multiplexer    [ 0.1.0.0 ]\nData Link           [ 0.1.0.0 ]\n\n"
       "Kernel Release      [ 2.6.33 ]\n\nApplication Version [ 3.1.0.12 ]\n\n" +
           kTestModeScreen + kPrompt);
  step("0\n", kMainScreen);
  menu_.type("0\n");
  EXPECT_EQ(menu_.waitForExit(), 0);
  EXPECT_TRUE(MenuTerminal::sameSettings(menu_.settings(), menu_.initialSettings()));
}

TEST_F(MenuTestModeTest, AConfiguredWordReplacesTheDefault) {
  start("test_mode_word=factory\n");
  // Once another word is configured, the default one is treated like any invalid selection and
  // waits for a key.
  menu_.type("qorlvink\n");
  EXPECT_NE(menu_.readThrough("Press any key to continue\n").find("Invalid Selection"),
            std::string::npos);
  menu_.type("k");
  const std::string shown = menu_.readThrough(kPrompt);  // the key may echo before it is read
  // Cutting at the first line end drops an echoed key: "k\n+--" becomes "\n+--", while output
  // without the echo already starts with "\n" and stays whole.
  EXPECT_EQ(shown.substr(shown.find('\n')), kMainScreen);
  step("factory\n", kTestModeScreen + kPrompt);
  step("0\n", kMainScreen);
  menu_.type("0\n");
  EXPECT_EQ(menu_.waitForExit(), 0);
}

const char kScanWait[] = "now... ";
// Ends both the YES/NO question and its repetition after an unknown answer. kPrompt ends in it
// too, so a menu shown in place of a question fails the comparison without waiting for the
// time-out.
const char kQuestionEnd[] = "-> ";
const char kConfirm[] = "\n\nIs this correct? [YES/NO] -> ";

TEST_F(MenuTestModeTest, AScannedMacIsKeptForTheNextStart) {
  start("");
  step("qorlvink\n", kTestModeScreen + kPrompt);
  ask("scanMAC\n", "\nCurrent MAC Address: 02:00:00:00:00:01\n\nScan new MAC address now... ",
      kScanWait);
  // The twelve digits are taken in pairs and shown in capitals with colons; nothing is saved
  // before the answer.
  ask("000a5e1f02b3\n", "\nScanned MAC address is: 00:0A:5E:1F:02:B3" + std::string(kConfirm),
      kQuestionEnd);
  // An answer that is neither yes nor no repeats the question and keeps the scanned address.
  ask("maybe\n", "\nInvalid response, please try again [YES/NO] -> ", kQuestionEnd);
  step("YES\n", "\nMAC address successfully saved\n\nReboot for change to take effect\n" +
                    kTestModeScreen + kPrompt);
  EXPECT_EQ(unit_.readFile("var/state/bootenv"), "ethaddr=00:0A:5E:1F:02:B3\n");
  EXPECT_EQ(unit_.readFile("var/log/commands.log"),
            "/usr/sbin/nvdata setenv ethaddr 00:0A:5E:1F:02:B3\n");

  // A scan of 13 characters is refused; eth0 kept its address throughout.
  ask("scanmac\n", "\nCurrent MAC Address: 02:00:00:00:00:01\n\nScan new MAC address now... ",
      kScanWait);
  step("000A5E1F02B3A\n", "\nInvalid MAC address was not saved\n" + kTestModeScreen + kPrompt);
  // The earlier address is still there, so the refused scan did not overwrite it.
  EXPECT_EQ(unit_.readFile("var/state/bootenv"), "ethaddr=00:0A:5E:1F:02:B3\n");
  leave();
}

TEST_F(MenuTestModeTest, AScannedMacIsStoredInCanonicalFormAndNoneOrGroupAddressesAreRefused) {
  start("");
  step("qorlvink\n", kTestModeScreen + kPrompt);
  const auto scan = [&] {
    ask("scanMAC\n", "\nCurrent MAC Address: 02:00:00:00:00:01\n\nScan new MAC address now... ",
        kScanWait);
  };
  // No address, the broadcast address (also typed as -1 parts), multicast.
  for (const char* refused : {"000000000000", "ffffffffffff", "-1-1-1-1-1-1", "01005e000001"}) {
    scan();
    step(std::string(refused) + "\n",
         "\nInvalid MAC address was not saved\n" + kTestModeScreen + kPrompt);
  }
  // Checked before the valid scan below, which fills this file.
  EXPECT_EQ(unit_.readFile("var/state/bootenv"), "");

  scan();
  // The first byte 02 has its lowest bit clear, so this is no group address although the other
  // five parts read as FF; it is stored as FF and not as typed.
  ask("02-1-1-1-1-1\n", "\nScanned MAC address is: 02:FF:FF:FF:FF:FF" + std::string(kConfirm),
      kQuestionEnd);
  step("yes\n", "\nMAC address successfully saved\n\nReboot for change to take effect\n" +
                    kTestModeScreen + kPrompt);
  EXPECT_EQ(unit_.readFile("var/state/bootenv"), "ethaddr=02:FF:FF:FF:FF:FF\n");
  leave();
}

TEST_F(MenuTestModeTest, AScannedUidIsWrittenToTheEepromAfterYes) {
  ASSERT_TRUE(unit_.prepare());
  // Bytes 1978 to 1985 hold the identifier, which the menu shows as 01:02:05:123456:40:41 with the
  // fourth to sixth byte run together. start() calls prepare() again, and the test relies on these
  // bytes outlasting that.
  ASSERT_TRUE(unit_.writeEeprom(1978, std::string("\x01\x02\x05\x12\x34\x56\x40\x41", 8)));
  start("");
  step("qorlvink\n", kTestModeScreen + kPrompt);
  const auto scan = [&](const std::string& current) {
    ask("scanUID\n", "\nCurrent UID: " + current + "\n\nScan new UID now... ", kScanWait);
  };
  scan("01:02:05:123456:40:41");
  // Sixteen digits make the eight bytes; only the second byte differs from the stored identifier,
  // 01 in place of 02.
  ask("0101051234564041\n", "\nScanned UID is: 01:01:05:123456:40:41" + std::string(kConfirm),
      kQuestionEnd);
  step("no\n", "\nUID was not saved\n" + kTestModeScreen + kPrompt);
  // The old identifier shown again proves that "no" left it in place.
  scan("01:02:05:123456:40:41");
  ask("0101051234564041\n", "\nScanned UID is: 01:01:05:123456:40:41" + std::string(kConfirm),
      kQuestionEnd);
  // The short "y" counts as consent, like "YES" and "yes" for the MAC address.
  step("y\n", "\nUID successfully saved\n\nReboot for change to take effect\n" + kTestModeScreen +
                  kPrompt);
  EXPECT_EQ(unit_.eepromBytes(1978, 8), std::string("\x01\x01\x05\x12\x34\x56\x40\x41", 8));

  scan("01:01:05:123456:40:41");  // the new identifier from now on
  // Differs from the identifier just accepted in the first byte alone, 04 in place of 01, and is
  // refused without a question.
  step("0401051234564041\n", "\nInvalid UID was not saved\n" + kTestModeScreen + kPrompt);
  EXPECT_EQ(unit_.eepromBytes(1978, 8), std::string("\x01\x01\x05\x12\x34\x56\x40\x41", 8));
  leave();
}

}  // namespace
}  // namespace menu_test_mode_test
