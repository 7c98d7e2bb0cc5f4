// The SNMP debug menu against a unit's EEPROM and a stand-in for the main
// application's pipe ends: the record's bytes as laid out, a clear writing
// the defaults and notified once on exit, and the copy read only at
// construction.
#include "menu/snmp/SnmpDebugMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/testsupport/ThrowsExactly.h"
#include "menu/testsupport/ConsoleOnPty.h"
#include "menu/testsupport/EepromImage.h"
#include "menu/testsupport/MainAppPipePeer.h"
#include "menu/testsupport/MenuScreens.h"
#include "menu/testsupport/ScriptedConsole.h"
#include "menu/testsupport/SnmpNotification.h"
#include "platform/TestUnit.h"

namespace snmp_debug_menu_test {
namespace {

using classlib::CorvaneUid;
using classlib::testsupport::throwsExactly;
using menu_testsupport::ConsoleOnPty;
using menu_testsupport::eepromBytes;
using menu_testsupport::kDebugScreen;
using menu_testsupport::MainAppPipePeer;
using menu_testsupport::ScriptedConsole;
const std::string& kNotification = menu_testsupport::kSnmpNotification;
using menu_testsupport::writeEepromBytes;

const CorvaneUid kUnit(0x01, 0x1A, 0x0E, 0x00, 0x12, 0x34, 0x20, 0x00, true);
const std::string kKeyWait = "\nPress any key to continue\n";

// "[b] " for each byte of `name` padded with NULs to 16.
std::string byteList(const std::string& name) {
  // The cast to uint8_t makes bytes from 128 up print as positive numbers, as the menu shows them,
  // where char is signed.
  std::string list;
  for (size_t i = 0; i < 16; ++i)
    list += "[" + std::to_string(i < name.size() ? static_cast<uint8_t>(name[i]) : 0) + "] ";
  return list;
}

// Builds the twelve expected lines independently of the menu's own title tables, so a changed
// title or order there fails the tests.
std::string display(const std::string& state, const std::string& read, const std::string& write,
                    const std::string& trap, const std::string (&addresses)[4],
                    const std::string (&masks)[4]) {
  std::string lines = "Snmp State :: " + state + "\n" +
                      "Read Community Name  :: " + byteList(read) + "\n" +
                      "Write Community Name :: " + byteList(write) + "\n" +
                      "Trap Community Name  :: " + byteList(trap) + "\n";
  for (int d = 0; d < 4; ++d) {
    // Only the first three address titles carry a number, while all four mask titles do.
    lines += (d < 3 ? "Trap IP Address " + std::to_string(d + 1) : std::string("Trap IP Address")) +
             " :: " + addresses[d] + "\n";
    lines += "Trap Mask " + std::to_string(d + 1) + " :: " + masks[d] + "\n";
  }
  return lines;
}

const std::string kZeroAddresses[4] = {"0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"};
const std::string kZeroMasks[4] = {"0-0-0-0", "0-0-0-0", "0-0-0-0", "0-0-0-0"};
// Must stay below the two zero arrays: objects in one source file are initialized in the order of
// their definitions.
const std::string kDefaultsShown =
    display("0", "mandel", "gosvark", "mandel", kZeroAddresses, kZeroMasks);

class SnmpDebugMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(menu_testsupport::setMainAppWait(unit_.folder(),
                                                 menu_testsupport::kLoadProofMainAppWaitMs));
  }
  std::string session(SnmpDebugMenu& menu, const std::string& keys) {
    ScriptedConsole console(keys);
    console.attach(menu);
    menu.select();
    // Keys left over would mean that the menu ended before the script did.
    EXPECT_EQ(console.keysLeft(), 0);
    return console.output();
  }
  // Offset 1360 and size 81 are written out here and in the tests below, so they do not follow a
  // change made in SnmpNvRecord.
  std::string stored() const { return eepromBytes(unit_.folder(), 1360, 81); }
  // The "|" it sends separates what came before from what comes after, which lets a test show that
  // an exit sent nothing.
  void mark() { ASSERT_TRUE(menu_testsupport::markMainAppPipe(unit_.folder())); }

  platform::TestUnit unit_{{"time_scale", "0.01"}};
  MainAppPipePeer mainApp_{unit_.folder()};
  ConsoleOnPty terminal_;
};

TEST_F(SnmpDebugMenuTest, ShowsTheRecordAsLaidOut) {
  // The three names cover the cases of a field: partly filled, filled to all 16 bytes with no NUL
  // at the end, and empty.
  std::string record = std::string("\x03", 1) + "ab" + std::string(14, '\0') + "ABCDEFGHIJKLMNOP" +
                       std::string(16, '\0');
  record += std::string("\x0A\x00\x00\xFF\x01\x00\x00\x00", 8);
  record += std::string("\xC0\xA8\x01\x02\xFF\xFD\xFF\xFF", 8);
  // The last two destinations stay zero, which completes 49 + 8 + 8 + 16 = 81 bytes.
  record += std::string(16, '\0');
  // Has to happen before the menu is built, because the copy is read only then.
  ASSERT_TRUE(writeEepromBytes(unit_.folder(), 1360, record));
  SnmpDebugMenu menu(nullptr, "Matrix Console", kUnit);
  const std::string addresses[4] = {"10.0.0.255", "192.168.1.2", "0.0.0.0", "0.0.0.0"};
  const std::string masks[4] = {"1-0-0-0", "255-253-255-255", "0-0-0-0", "0-0-0-0"};
  EXPECT_EQ(session(menu, "2\nk0\n"),
            kDebugScreen + display("3", "ab", "ABCDEFGHIJKLMNOP", "", addresses, masks) + kKeyWait +
                kDebugScreen);
  EXPECT_EQ(menu.getRecordByte(0), 3);
  EXPECT_EQ(menu.getRecordByte(80), 0);
  // Byte 54 is the second byte of the first mask, which occupies 53 to 56.
  EXPECT_EQ(menu.getRecordByte(54), 0);
  // Byte 61 is the lowest byte of the second mask, stored as FF; it must come back as 255 and not
  // as -1.
  EXPECT_EQ(menu.getRecordByte(61), 255);
  EXPECT_EQ(menu.getRecordByte(-1), 0);
  EXPECT_EQ(menu.getRecordByte(81), 0);
}

TEST_F(SnmpDebugMenuTest, ClearsToTheDefaultsAndNotifiesOnceOnExit) {
  // Starts from a record that differs from the defaults in state and read name, so the clear has
  // something to change.
  ASSERT_TRUE(writeEepromBytes(unit_.folder(), 1360, std::string("\x01", 1) + "zz"));
  SnmpDebugMenu menu(nullptr, "Matrix Console", kUnit);
  // Exit without a clear sends nothing.
  session(menu, "0\n");
  mark();
  // Clears twice in one session, each time with a "k" for the key wait, to show that the exit
  // still notifies once.
  EXPECT_EQ(session(menu, "1\nk1\nk0\n"), kDebugScreen + kDefaultsShown + kKeyWait + kDebugScreen +
                                              kDefaultsShown + kKeyWait + kDebugScreen);
  EXPECT_EQ(stored(), std::string(1, '\0') + "mandel" + std::string(10, '\0') + "gosvark" +
                          std::string(9, '\0') + "mandel" + std::string(10, '\0') +
                          std::string(32, '\0'));
  ASSERT_TRUE(mainApp_.waitForBytes(32));
  mark();
  session(menu, "0\n");  // the clear was told already
  // 33 bytes are the first mark, one notification of 31 and the second mark; a repeated
  // notification would stand before that last mark.
  ASSERT_TRUE(mainApp_.waitForBytes(33));
  EXPECT_EQ(mainApp_.received(), "|" + kNotification + "|");
}

TEST_F(SnmpDebugMenuTest, ShowsItsOwnCopyReadAtConstruction) {
  SnmpDebugMenu menu(nullptr, "Matrix Console", kUnit);  // a blank record: the defaults
  // Changes the state byte behind the finished menu; a display that read the EEPROM again would
  // show state 1 instead of 0.
  ASSERT_TRUE(writeEepromBytes(unit_.folder(), 1360, std::string("\x01", 1)));
  EXPECT_EQ(session(menu, "2\nk0\n"), kDebugScreen + kDefaultsShown + kKeyWait + kDebugScreen);
}

TEST_F(SnmpDebugMenuTest, AFailedClearIsStillShownAndNotified) {
  SnmpDebugMenu menu(nullptr, "Matrix Console", kUnit);
  unit_.faults().add({platform::FaultOp::Write, "/dev/i2c1a", 0, 0, -1, EIO});
  // Still succeeds under the write fault, so the stored state is 1 when the clear is tried and can
  // show afterwards that the clear did not reach the EEPROM.
  ASSERT_TRUE(writeEepromBytes(unit_.folder(), 1360, std::string("\x01", 1)));
  EXPECT_EQ(session(menu, "1\nk0\n"), kDebugScreen + kDefaultsShown + kKeyWait + kDebugScreen);
  // The screen showed state 0 from the copy while the EEPROM kept its 1.
  EXPECT_EQ(stored()[0], '\x01');
  ASSERT_TRUE(mainApp_.waitForBytes(31));
  EXPECT_EQ(mainApp_.received(), kNotification);
}

TEST_F(SnmpDebugMenuTest, AFailedNotificationLeavesTheExit) {
  SnmpDebugMenu menu(nullptr, "Matrix Console", kUnit);
  // Done after construction, which needs the link. The clear and its key wait do not use the pipe,
  // so the exception comes from the "0".
  mainApp_.goAway();
  EXPECT_TRUE(throwsExactly<classlib::IoException>([&] { session(menu, "1\nk0\n"); },
                                                   "PipeSocket::PipeOutStream::write"));
}

}  // namespace
}  // namespace snmp_debug_menu_test
