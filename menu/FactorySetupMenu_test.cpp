// The test mode menu's version screen on a simulated unit: unit types from
// the port counts, board letters, FPGA firmware parts, the kernel release
// and the application version from the unit's SysInfo file; the scanned
// MAC address dialogue with the boot-environment stand-in, the unit
// identifier dialogue with the simulated EEPROM; a device-information
// driver that fails its hundred tries, an EEPROM that cannot be written or
// read, scans of sixteen characters that are no identifier.
#include "menu/FactorySetupMenu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "lib/testsupport/ThrowsExactly.h"
#include "menu/testsupport/ConsoleOnPty.h"
#include "menu/testsupport/EepromImage.h"
#include "menu/testsupport/ScriptedConsole.h"
#include "platform/DeviceRequests.h"
#include "platform/TestUnit.h"

namespace factory_setup_menu_test {
namespace {

using classlib::testsupport::bytesOf;
using menu_testsupport::ScriptedConsole;

class FactorySetupMenuTest : public ::testing::Test {
 protected:
  // Runs the menu over a fixed script of keys and returns everything it printed. select() has to
  // come back by itself, so a script ends with the key that leaves the menu. A dialogue that asks
  // one question too few leaves keys over and fails the check here.
  std::string session(FactorySetupMenu& menu, const std::string& keys) {
    ScriptedConsole console(keys);
    console.attach(menu);
    menu.select();
    EXPECT_EQ(console.keysLeft(), 0);
    return console.output();
  }
  // Opening the stream truncates the file, so each call replaces what an earlier one in the same
  // test wrote.
  void writeSysInfo(const std::string& text) {
    std::ofstream(unit_.file("etc/SysInfo.txt")) << text;
  }

  // Short waits for the driver's and the EEPROM's retries.
  platform::TestUnit unit_{{"time_scale", "0.01"}};
  // Declared after the unit, so it is constructed after it and destroyed before it.
  menu_testsupport::ConsoleOnPty terminal_;
};

// The first three members are texts for the unit's configuration. The expected text is only the
// part that differs between units; the test itself adds the kernel and application lines and the
// menu before and after.
struct VersionCase {
  const char* servers;
  const char* stations;
  const char* boards;  // board_rev
  std::string expected;
};

// Each case compares a complete session, so a missing, extra or reordered line on the version
// screen fails it.
TEST_F(FactorySetupMenuTest, TheVersionScreenFollowsTheUnit) {
  const std::string kernel = "\nKernel Release      [ 2.6.33 ]\n";
  // Each board letter is '@' plus a 6-bit field, the main board's at bit 0 and the extension
  // board's at bit 16. 0x00020001 gives 1 and 2, so A and B. 0x00400000 sets only bit 22, just
  // above the second field: the main board shows '@', and a zero extension field drops its line.
  // With 16 servers there is no Data Multiplexer line, and the Data Link line takes the number
  // configured as data_mux_fpga_rev.
  const VersionCase cases[] = {
      {"64", "16", "0x00020001",
       "\n\nType                [ 16x64 Matrix ]\n\nHardware Revisions:\n"
       "Main Board          [ A ]\nExtension Board     [ B ]\n\nFPGA Firmware Revisions:\n"
       "Sync Multiplexer    [ 1.2.3.4 ]\nData Multiplexer    [ 10.0.5.15 ]\n"
       "Data Link           [ 0.0.0.7 ]\n"},
      {"16", "4", "0x00000002",
       "\n\nType                [ 4x16 Matrix ]\n\nHardware Revisions:\n"
       "Main Board          [ B ]\n\nFPGA Firmware Revisions:\n"
       "Sync Multiplexer    [ 1.2.3.4 ]\nData Link           [ 10.0.5.15 ]\n"},
      {"64", "8", "0x00400000",  // bits above the 6-bit fields are not read
       "\n\nType                [ Unknown ]\n\nHardware Revisions:\n"
       "Main Board          [ @ ]\n\nFPGA Firmware Revisions:\n"
       "Sync Multiplexer    [ 1.2.3.4 ]\nData Multiplexer    [ 10.0.5.15 ]\n"
       "Data Link           [ 0.0.0.7 ]\n"},
  };
  unit_.env().config().set("sync_mux_fpga_rev", "0x51234");
  unit_.env().config().set("data_mux_fpga_rev", "0xA05F");
  unit_.env().config().set("data_link_fpga_rev", "7");
  unit_.env().config().set("kernel_release", "2.6.33");
  for (const auto& c : cases) {
    unit_.env().config().set("server_ports", c.servers);
    unit_.env().config().set("station_ports", c.stations);
    unit_.env().config().set("board_rev", c.boards);
    // Built inside the loop, after the settings of its case, so no menu is carried over from one
    // unit type to the next.
    FactorySetupMenu menu(nullptr, "Matrix Console");
    const std::string screen = bytesOf(menu.toString());
    // Key 1 shows the version screen and returns to the menu, which is printed again before 0
    // leaves it. No application version was written in this test, so that line reads Unknown.
    EXPECT_EQ(session(menu, "1\n0\n"),
              // NOLINTNEXTLINE(performance-inefficient-string-concatenation): the expected output
              screen + c.expected + kernel + "\nApplication Version [ Unknown ]\n\n" + screen)
        << c.servers << "x" << c.stations;
  }
}

TEST_F(FactorySetupMenuTest, TheApplicationVersionComesFromTheSysInfoFile) {
  // The minor version has to come out as 10, from the line with blanks around the equals sign and
  // after the number, not as the 9 of the line that begins with a colon. The two build lines at
  // the end, one with a second equals sign and one without a value, count as absent.
  const std::string lines =
      "APPLICATION_MAJOR_VERSION=02\n\r: APPLICATION_MINOR_VERSION=9\n"
      "APPLICATION_MINOR_VERSION = 010 \nAPPLICATION_DEVELOPMENT_VERSION=0\n"
      "APPLICATION_BUILD_RELEASE_VERSION=1=2\nAPPLICATION_BUILD_RELEASE_VERSION=\n";
  // A usable build line after the two ignored ones is still found, and its 0007 becomes 7. The
  // development version 0 stays 0 and does not vanish with its leading zeros.
  writeSysInfo(lines + "APPLICATION_BUILD_RELEASE_VERSION=0007\nOTHER=00\n");
  EXPECT_EQ(bytesOf(FactorySetupMenu::readApplicationVersion()), "2.10.0.7");
  // One missing part makes the whole version Unknown; the three parts that were found are not
  // shown alone.
  writeSysInfo(lines);  // the build line only in forms that are ignored
  EXPECT_EQ(bytesOf(FactorySetupMenu::readApplicationVersion()), "Unknown");
  // The last character is kept even if it is a zero, so "00" gives "0" and not an empty text. Only
  // the front is stripped, whatever follows: "0a0" gives "a0".
  for (const auto& zeros :
       {std::make_pair("007", "7"), std::make_pair("00", "0"), std::make_pair("0", "0"),
        std::make_pair("0a0", "a0"), std::make_pair("", "")})
    EXPECT_EQ(FactorySetupMenu::stripLeadingZeros(zeros.first), zeros.second) << zeros.first;
}

TEST_F(FactorySetupMenuTest, AnUnknownKernelReleaseLeavesTheScreen) {
  FactorySetupMenu menu(nullptr, "Matrix Console");
  // An empty release counts as unknown. The screen is called directly, without a key script, so
  // that the exception reaches the check and not the menu's navigation.
  unit_.env().config().set("kernel_release", "");
  ScriptedConsole console("");
  console.attach(menu);
  EXPECT_TRUE(classlib::testsupport::throwsExactly<classlib::IoException>(
      [&] { menu.displayVersionInfo(); }, "VersionInfoMenu::displayVersionInfo"));
}

TEST_F(FactorySetupMenuTest, TheDeviceInformationIsTriedAHundredTimes) {
  FactorySetupMenu menu(nullptr, "Matrix Console");
  ScriptedConsole console("");
  console.attach(menu);
  // Clearing first keeps the rest of an earlier rule from adding to the new count. The rule then
  // fails exactly the given number of device-information requests and lets later ones through.
  const auto failRequests = [&](int times) {
    unit_.faults().clear();
    unit_.faults().add(
        {platform::FaultOp::Ioctl, "/dev/di", platform::req::kDiGetDeviceInfo, 0, times, EIO});
  };
  // One failure less than the limit: the hundredth request succeeds, and the screen appears as if
  // nothing had happened.
  failRequests(99);
  menu.displayVersionInfo();  // the last try gives the record
  const std::string screen = console.output();
  // The 24 characters are two line feeds, the label padded to 20 columns and the opening bracket
  // with its blank. The type itself is left open, as this test configures no ports.
  EXPECT_EQ(screen.substr(0, 24), "\n\nType                [ ") << screen;
  // Now all the tries are used up. The console still holds only the first screen, which shows that
  // the record is fetched before anything is printed.
  failRequests(100);
  EXPECT_TRUE(classlib::testsupport::throwsExactly<classlib::IoException>(
      [&] { menu.displayVersionInfo(); }, ""));
  EXPECT_EQ(console.output(), screen);  // nothing shown of a failed screen
  menu.displayVersionInfo();            // no try beyond the hundredth was made
  EXPECT_EQ(console.output(), screen + screen);

  // A driver that cannot be opened fails the same way, and ends the menu's
  // navigation (the program reports it).
  unit_.faults().add({platform::FaultOp::Open, "/dev/di", 0, 0, -1, ENODEV});
  // The script has no 0, because the exception leaves select() before another key is read; the
  // check for leftover keys in session() is not reached either.
  EXPECT_TRUE(classlib::testsupport::throwsExactly<classlib::IoException>(
      [&] { session(menu, "1\n"); }, ""));
}

// The expected text from the current address up to the question. An empty argument stands for a
// refused scan, after which no question is asked.
std::string macDialogue(const std::string& scanned) {
  return "\nCurrent MAC Address: 02:00:00:00:00:01\n\nScan new MAC address now... " +
         (scanned.empty()
              ? ""
              : "\nScanned MAC address is: " + scanned + "\n\nIs this correct? [YES/NO] -> ");
}

// One session covers both answers. The first scan gets two invalid replies, "maybe" and an empty
// line, each repeating the question, and then N. The second, with the command in capitals and the
// address in small letters, is confirmed with Yes and shown in capitals.
TEST_F(FactorySetupMenuTest, AScannedMacIsStoredForTheNextStartOnlyAfterYes) {
  FactorySetupMenu menu(nullptr, "Matrix Console");
  const std::string screen = bytesOf(menu.toString());
  const std::string again = "\nInvalid response, please try again [YES/NO] -> ";
  const std::string saved =
      "\nMAC address successfully saved\n\nReboot for change to take effect\n";
  EXPECT_EQ(session(menu, "scanmac\n000A5E1F02B3\nmaybe\n\nN\nSCANMAC\n000a5e1f02b4\nYes\n0\n"),
            screen + macDialogue("00:0A:5E:1F:02:B3") + again + again +
                "\nMAC address was not saved\n" + screen + macDialogue("00:0A:5E:1F:02:B4") +
                saved + screen);
  // The file holds the second address alone, so the one answered with N left no trace.
  EXPECT_EQ(unit_.readFile("var/state/bootenv"), "ethaddr=00:0A:5E:1F:02:B4\n");
  EXPECT_NE(unit_.readFile("unit.conf").find("eth0_hwaddr=02:00:00:00:00:01\n"),
            std::string::npos);  // the running interface keeps its address
}

TEST_F(FactorySetupMenuTest, ARefusedOrUnstoredMacIsReported) {
  FactorySetupMenu menu(nullptr, "Matrix Console");
  const std::string screen = bytesOf(menu.toString());
  std::string keys;
  std::string expected = screen;
  // Eleven digits, thirteen digits, a G among twelve characters and an empty line. Keys and
  // expected output grow together, so one session runs all four and shows that the menu goes on
  // after each refusal.
  for (const char* scanned : {"000A5E1F02B", "000A5E1F02B3A", "000A5E1F02G3", ""}) {
    keys += std::string("scanMAC\n") + scanned + "\n";
    expected += macDialogue("") + "\nInvalid MAC address was not saved\n" + screen;
  }
  EXPECT_EQ(session(menu, keys + "0\n"), expected);
  // From here on the address is valid and confirmed but storing it fails, which has to give a
  // message of its own, different from that for a refused scan.
  unit_.env().config().set("command_status_nvdata", "127");
  EXPECT_EQ(
      session(menu, "scanMAC\n000A5E1F02B3\ny\n0\n"),
      screen + macDialogue("00:0A:5E:1F:02:B3") + "\nERROR: Could not save MAC address\n" + screen);
  // Neither the refused scans nor the failed save left anything in the boot environment.
  EXPECT_EQ(unit_.readFile("var/state/bootenv"), "");
}

// The counterpart of macDialogue(). The current identifier is a parameter because it changes after
// a save and reads "Invalid" when the EEPROM gives none.
std::string uidDialogue(const std::string& current, const std::string& scanned) {
  return "\nCurrent UID: " + current + "\n\nScan new UID now... " +
         (scanned.empty() ? ""
                          : "\nScanned UID is: " + scanned + "\n\nIs this correct? [YES/NO] -> ");
}

TEST_F(FactorySetupMenuTest, AScannedUidIsWrittenToTheEepromOnlyAfterYes) {
  // The eight bytes are shown in groups of 1, 1, 1, 3, 1 and 1, which gives 01:02:05:123456:40:41.
  const std::string stored("\x01\x02\x05\x12\x34\x56\x40\x41", 8);
  {
    // Opened for reading and writing so that the rest of the image is kept; an output stream alone
    // would truncate it. The block closes the stream, and so flushes the bytes, before the menu
    // reads them.
    std::fstream image(unit_.file("dev/i2c1a"), std::ios::in | std::ios::out | std::ios::binary);
    image.seekp(1978);
    image.write(stored.data(), static_cast<std::streamsize>(stored.size()));
  }
  FactorySetupMenu menu(nullptr, "Matrix Console");
  const std::string screen = bytesOf(menu.toString());
  const std::string old = "01:02:05:123456:40:41";
  const std::string scanned = "01:01:05:123456:40:41";
  // The scans are a valid one answered with no, one of 15 characters, one of 17, the valid one
  // again with y, and an empty one. The current identifier stays the old one until the y; the last
  // dialogue already shows the new one, so it is read afresh each time.
  EXPECT_EQ(session(menu,
                    "scanuid\n0101051234564041\nno\nscanUID\n010105123456404\n"
                    "scanUID\n01010512345640411\nscanUID\n0101051234564041\ny\n"
                    "scanUID\n\n0\n"),
            screen + uidDialogue(old, scanned) + "\nUID was not saved\n" + screen +
                uidDialogue(old, "") + "\nInvalid UID was not saved\n" + screen +
                uidDialogue(old, "") + "\nInvalid UID was not saved\n" + screen +
                uidDialogue(old, scanned) +
                "\nUID successfully saved\n\nReboot for change to take effect\n" + screen +
                uidDialogue(scanned, "") + "\nInvalid UID was not saved\n" + screen);
  // Read from the image itself, so the check does not depend on the menu's own reading.
  EXPECT_EQ(unit_.readFile("dev/i2c1a").substr(1978, 8),
            std::string("\x01\x01\x05\x12\x34\x56\x40\x41", 8));
}

// One line for each of the ten attempts, numbered 0 to 9. The text says 100ms whatever the unit's
// time scale makes of the real wait.
std::string busyLines(const std::string& operation) {
  std::string lines;
  for (int i = 0; i < 10; ++i)
    lines += "FactorySetupMenu::" + operation + "() eeprom busy waiting 100ms..." +
             std::to_string(i) + "\n";
  return lines;
}

// Starts each test with a known identifier in the EEPROM. The stored and the scanned one differ
// only in their second byte, 02 against 01, so a write that did not happen is still noticed.
class FactorySetupMenuUidTest : public FactorySetupMenuTest {
 protected:
  static constexpr long kUidOffset = 1978;
  // A fatal failure here keeps the test body from running on an EEPROM without the identifier.
  void SetUp() override {
    ASSERT_TRUE(menu_testsupport::writeEepromBytes(unit_.folder(), kUidOffset, kStored));
  }
  std::string stored() const {
    return menu_testsupport::eepromBytes(unit_.folder(), kUidOffset, 8);
  }

  const std::string kStored{"\x01\x02\x05\x12\x34\x56\x40\x41", 8};
  const std::string kStoredText = "01:02:05:123456:40:41";
  const std::string kScanned = "0101051234564041";
  const std::string kScannedText = "01:01:05:123456:40:41";
  const std::string kSaved = "\nUID successfully saved\n\nReboot for change to take effect\n";
};

TEST_F(FactorySetupMenuUidTest, AnUnwritableEepromIsReportedAndKeepsItsIdentifier) {
  FactorySetupMenu menu(nullptr, "Matrix Console");
  const std::string screen = bytesOf(menu.toString());
  const std::string notSaved = "\nERROR: Could not save UID\n";
  // The current identifier is read; every open to write it is refused.
  unit_.faults().add({platform::FaultOp::Open, "/dev/i2c1a", 0, 1, -1, EBUSY});
  // The busy lines go to the standard output and not to the menu's console, so they are captured
  // apart from the dialogue.
  testing::internal::CaptureStdout();
  EXPECT_EQ(session(menu, "scanUID\n" + kScanned + "\nyes\n0\n"),
            screen + uidDialogue(kStoredText, kScannedText) + notSaved + screen);
  // Ten lines from writing and none from reading: the first open, for the current identifier, was
  // let through by the rule.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), busyLines("writeUid"));
  EXPECT_EQ(stored(), kStored);

  // A failed or short write of the field.
  const std::string refusedWrite =
      screen + uidDialogue(kStoredText, kScannedText) + notSaved + screen;
  // With -1 the write fails outright, with 4 it takes only half of the field; both have to count
  // as not saved. The rule acts once, so a repeated write would succeed: the error message shows
  // that none is made.
  for (const ssize_t shortLimit : {ssize_t{-1}, ssize_t{4}}) {
    unit_.faults().clear();
    unit_.faults().add({platform::FaultOp::Write, "/dev/i2c1a", 0, 0, 1, EIO, shortLimit});
    EXPECT_EQ(session(menu, "scanUID\n" + kScanned + "\ny\n0\n"), refusedWrite) << shortLimit;
  }
  // The rules are used up by now, so the refusal comes from the empty identifier and not from the
  // EEPROM.
  EXPECT_FALSE(FactorySetupMenu::writeUid(classlib::CorvaneUid()));  // refused: not valid
}

TEST_F(FactorySetupMenuUidTest, AnUnreadableCurrentIdentifierShowsInvalidAndTheDialogueGoesOn) {
  FactorySetupMenu menu(nullptr, "Matrix Console");
  const std::string screen = bytesOf(menu.toString());
  // Ten refusals are just enough to use up the attempts to read. The next open, the one for
  // writing, succeeds, so the new identifier can still be saved.
  unit_.faults().add({platform::FaultOp::Open, "/dev/i2c1a", 0, 0, 10, EBUSY});
  testing::internal::CaptureStdout();
  EXPECT_EQ(session(menu, "scanUID\n" + kScanned + "\ny\n0\n"),
            screen + uidDialogue("Invalid", kScannedText) + kSaved + screen);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), busyLines("readUid"));
  EXPECT_EQ(stored(), std::string("\x01\x01\x05\x12\x34\x56\x40\x41", 8));

  // Fewer than 8 bytes read; a blank field is read as it is.
  unit_.faults().add({platform::FaultOp::Read, "/dev/i2c1a", 0, 0, 1, EIO, 7});
  EXPECT_EQ(session(menu, "scanUID\n\n0\n"),
            screen + uidDialogue("Invalid", "") + "\nInvalid UID was not saved\n" + screen);
  ASSERT_TRUE(
      menu_testsupport::writeEepromBytes(unit_.folder(), kUidOffset, std::string(8, '\xff')));
  // readUid() does not judge the bytes: an erased field comes back as eight times ff, and is not
  // turned into "Invalid" here.
  EXPECT_EQ(bytesOf(FactorySetupMenu::readUid()), "ff:ff:ff:ffffff:ff:ff");
}

TEST_F(FactorySetupMenuUidTest, SixteenCharactersThatAreNoIdentifierAreRefused) {
  FactorySetupMenu menu(nullptr, "Matrix Console");
  const std::string screen = bytesOf(menu.toString());
  // The empty argument leaves out the question: these scans are refused before the user is asked
  // to confirm.
  const std::string refused =
      screen + uidDialogue(kStoredText, "") + "\nInvalid UID was not saved\n" + screen;
  // Each text has exactly sixteen characters, so a check of the length alone would accept it. The
  // first two differ from the accepted identifier only in the first byte, the third only in the
  // last.
  for (const char* scanned : {
           "0401051234564041",  // product family 4
           "0001051234564041",  // product family 0
           "01010512345640ff",  // device type 0x40ff unknown
           "0101051234564g41",  // not hexadecimal
           "01:01:05:1234564",  // colons of its own
           "0101 51234564041",
       }) {
    EXPECT_EQ(session(menu, std::string("scanUID\n") + scanned + "\n0\n"), refused) << scanned;
  }
  // Checked once after all the scans, since a single write among them would show here.
  EXPECT_EQ(stored(), kStored);
}

}  // namespace
}  // namespace factory_setup_menu_test
