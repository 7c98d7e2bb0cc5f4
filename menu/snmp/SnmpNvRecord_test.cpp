// The SNMP settings record in the EEPROM: a blank record becomes the
// defaults (the settings file's community names when it has them) and is
// written back; every field's byte form and its way back; the state bit;
// what read() and write() do, and how failing EEPROM access shows.
#include "menu/snmp/SnmpNvRecord.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "menu/testsupport/EepromImage.h"
#include "platform/TestUnit.h"

namespace snmp_nv_record_test {
namespace {

using classlib::IoException;
using classlib::testsupport::bytesOf;
using classlib::testsupport::throwsExactly;
using menu_testsupport::eepromBytes;
using menu_testsupport::writeEepromBytes;
using platform::FaultOp;

constexpr long kOffset = SnmpNvRecord::kOffset;
constexpr size_t kSize = SnmpNvRecord::kSize;

// `name` may have at most 16 characters; for a longer one the unsigned subtraction would wrap to a
// huge padding length.
std::string name16(const std::string& name) { return name + std::string(16 - name.size(), '\0'); }

// A record image: state, three names, then destinations given as 32 bytes.
std::string image(char state, const std::string& read, const std::string& write,
                  const std::string& trap, const std::string& destinations = std::string(32, 0)) {
  // 1 state byte, 3 names of 16 and 32 destination bytes make the 81 bytes of a record.
  return std::string(1, state) + name16(read) + name16(write) + name16(trap) + destinations;
}

// The console output expected when the device stays busy: the message ten times, numbered 0 to 9,
// one per line.
std::string busyLines(const std::string& message) {
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += message + std::to_string(i) + "\n";
  return lines;
}

class SnmpNvRecordTest : public ::testing::Test {
 protected:
  std::string stored() const { return eepromBytes(unit_.folder(), kOffset, kSize); }
  void store(const std::string& bytes) {
    // ASSERT_TRUE leaves only this helper, so after a failed store the calling test still runs on.
    ASSERT_TRUE(writeEepromBytes(unit_.folder(), kOffset, bytes));
  }

  // Each test gets a new fixture and with it a new unit. Tests that store nothing first rely on
  // the record starting out blank.
  platform::TestUnit unit_{{"time_scale", "0.1"}};
};

TEST_F(SnmpNvRecordTest, ABlankRecordBecomesTheDefaultsAndIsWrittenBack) {
  SnmpNvRecord record;
  // No write() was called: the constructor alone put the defaults into the EEPROM.
  EXPECT_EQ(stored(), image(0x00, "mandel", "gosvark", "mandel"));
  EXPECT_FALSE(record.isEnabled());
  EXPECT_EQ(bytesOf(record.getReadCommunityName()), "mandel");
  EXPECT_EQ(bytesOf(record.getWriteCommunityName()), "gosvark");
  EXPECT_EQ(bytesOf(record.getTrapCommunityName()), "mandel");
  for (int d = 0; d < SnmpNvRecord::kDestinations; ++d) {
    EXPECT_EQ(bytesOf(record.getTrapAddress(d)), "0.0.0.0");
    EXPECT_EQ(record.getTrapMask(d), 0u);
  }

  // The second record of the program reads them back.
  SnmpNvRecord again;
  EXPECT_EQ(bytesOf(again.getWriteCommunityName()), "gosvark");
  // The state byte is now 0x00, not 0xFF, so the second constructor decoded the record instead of
  // resetting it.
  EXPECT_EQ(stored(), image(0x00, "mandel", "gosvark", "mandel"));
}

TEST_F(SnmpNvRecordTest, DefaultCommunitiesComeFromTheSettingsFile) {
  // The settings file has to be in place before the record is built, because the constructor takes
  // the defaults from MenuSettings while resetting a blank record.
  ASSERT_EQ(::mkdir(unit_.file("etc/menu").c_str(), 0755), 0);
  classlib::testsupport::writeFile(unit_.file("etc/menu/menu.conf"),
                                   "# site defaults\nsnmp_read_community = site1\n"
                                   "snmp_write_community=ABCDEFGHIJKLMNOPQR\n");
  SnmpNvRecord record;
  // Only the first 16 characters of a name are stored.
  EXPECT_EQ(stored(), image(0x00, "site1", "ABCDEFGHIJKLMNOP", "site1"));
}

TEST_F(SnmpNvRecordTest, AnyStateButBlankIsReadWholeAndDecoded) {
  // The explicit lengths are needed because the literals contain zero bytes; without them
  // "\x0A\x00\x00\xFF" would end after its first byte. Each destination is four address bytes
  // followed by a mask, low byte first.
  const std::string destinations =
      std::string("\x0A\x00\x00\xFF", 4) + std::string("\xFF\xFD\xFF\xFF", 4) +
      std::string("\xC0\xA8\x01\x02", 4) + std::string("\x01\x00\x00\x00", 4) + std::string(16, 0);
  // 0x03: bit 0 set, so enabled here (matrixapp, which wants exactly 1,
  // would not start its agent).
  store(image(0x03, "sixteencharsname", "", "t", destinations));
  SnmpNvRecord record;
  EXPECT_TRUE(record.isEnabled());
  // This name fills its field without a NUL, so decoding has to stop at the field's end by itself.
  EXPECT_EQ(bytesOf(record.getReadCommunityName()), "sixteencharsname");
  EXPECT_EQ(bytesOf(record.getWriteCommunityName()), "");
  EXPECT_EQ(bytesOf(record.getTrapCommunityName()), "t");
  EXPECT_EQ(bytesOf(record.getTrapAddress(0)), "10.0.0.255");
  EXPECT_EQ(record.getTrapMask(0), 0xFFFFFDFFu);
  EXPECT_EQ(bytesOf(record.getTrapAddress(1)), "192.168.1.2");
  EXPECT_EQ(record.getTrapMask(1), 1u);
  EXPECT_EQ(bytesOf(record.getTrapAddress(3)), "0.0.0.0");

  // Written back with the current settings, the state is 0x01 and every
  // field as it was.
  EXPECT_TRUE(record.write(SnmpNvRecord::kCurrent));
  EXPECT_EQ(stored(), image(0x01, "sixteencharsname", "", "t", destinations));
}

TEST_F(SnmpNvRecordTest, SettingsAreEncodedIntoTheirFields) {
  SnmpNvRecord record;
  record.setEnabled(true);
  record.setReadCommunityName("r");
  record.setWriteCommunityName("");
  // 19 characters: the last three, "XYZ", do not fit and must not spill into the first
  // destination, which starts right after this field.
  record.setTrapCommunityName("0123456789abcdefXYZ");
  // Covers an ordinary address, the empty text that gives four zero bytes, a leading zero read as
  // decimal ("010" is 10, not octal 8) with an oversized number, and the largest value in every
  // byte.
  const char* const addresses[] = {"10.0.0.255", "", "010.1.300.4", "255.255.255.255"};
  for (int d = 0; d < 4; ++d) {
    record.setTrapAddress(d, addresses[d]);
    // The shift gives each destination a different mask, so swapped fields or bytes would show:
    // 0xFFFFFDFF, 0x7FFFFEFF, 0x3FFFFF7F, 0x1FFFFFBF.
    record.setTrapMask(d, 0xFFFFFDFFu >> d);
  }
  EXPECT_TRUE(record.write(SnmpNvRecord::kCurrent));
  const std::string destinations = std::string("\x0A\x00\x00\xFF\xFF\xFD\xFF\xFF", 8) +
                                   std::string("\x00\x00\x00\x00\xFF\xFE\xFF\x7F", 8) +
                                   // A number above 255 is stored as 0.
                                   std::string("\x0A\x01\x00\x04\x7F\xFF\xFF\x3F", 8) +
                                   std::string("\xFF\xFF\xFF\xFF\xBF\xFF\xFF\x1F", 8);
  EXPECT_EQ(stored(), image(0x01, "r", "", "0123456789abcdef", destinations));
}

TEST_F(SnmpNvRecordTest, AnAddressWithFewerDotsSetsOnlyTheBytesBeforeThem) {
  SnmpNvRecord record;
  record.setTrapAddress(0, "9.8.7.6");
  ASSERT_TRUE(record.write(SnmpNvRecord::kCurrent));
  record.setTrapAddress(0, "1.2");
  ASSERT_TRUE(record.write(SnmpNvRecord::kCurrent));
  // Offset 49 is the first destination's address. Only the 1 before the dot was stored; the 2 has
  // no dot after it.
  EXPECT_EQ(stored().substr(49, 4), std::string("\x01\x08\x07\x06", 4));
}

TEST_F(SnmpNvRecordTest, DefaultsModeResetsEverySetting) {
  // Every destination byte starts as 0x11, so one left out by the reset would show in the
  // comparison. The state 0x01 keeps the constructor from resetting the record itself.
  store(image(0x01, "a", "b", "c", std::string(32, '\x11')));
  SnmpNvRecord record;
  EXPECT_TRUE(record.write(SnmpNvRecord::kDefaults));
  EXPECT_EQ(stored(), image(0x00, "mandel", "gosvark", "mandel"));
  EXPECT_FALSE(record.isEnabled());
  EXPECT_EQ(bytesOf(record.getTrapAddress(2)), "0.0.0.0");
}

TEST_F(SnmpNvRecordTest, ReadTakesTheStoredRecordAgain) {
  SnmpNvRecord record;
  // This edit exists only in the decoded settings, and read() has to discard it in favour of the
  // bytes stored next.
  record.setReadCommunityName("edited");
  store(image(0x01, "other", "w", "t"));
  record.read();
  EXPECT_TRUE(record.isEnabled());
  EXPECT_EQ(bytesOf(record.getReadCommunityName()), "other");
}

TEST_F(SnmpNvRecordTest, ARecordThatCannotBeReadCannotBeBuilt) {
  struct Case {
    platform::FaultRule fault;
    const char* message;
    std::string output;
  };
  // The device cannot be opened, the read fails, or it gives too few bytes. The first and last
  // share the empty message and differ in the busy lines printed.
  const Case cases[] = {
      {{FaultOp::Open, "/dev/i2c1a", 0, 0, -1, EBUSY},
       "",
       busyLines("readSnmpConfig() eeprom busy waiting 100ms ")},
      {{FaultOp::Read, "/dev/i2c1a", 0, 0, -1, EIO}, "FileInputStream::read", ""},
      // Part of the record would mix old bytes with new ones.
      {{FaultOp::Read, "/dev/i2c1a", 0, 1, -1, 0, 40}, "", ""},
  };
  // The state must not be blank, or the constructor would stop after the state byte and never ask
  // for the whole record.
  store(image(0x01, "a", "b", "c"));
  for (const Case& c : cases) {
    // Removes the previous case's fault, so each case meets only its own.
    unit_.faults().clear();
    unit_.faults().add(c.fault);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(throwsExactly<IoException>([] { SnmpNvRecord record; }, c.message)) << c.message;
    // Also ends the capture, which must happen before the next case starts another one.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
  }
}

TEST_F(SnmpNvRecordTest, AFailedWriteIsOnlyItsResult) {
  SnmpNvRecord record;
  record.setReadCommunityName("kept");
  // Added only after the constructor has run, so that its own EEPROM access succeeds.
  unit_.faults().add({FaultOp::Open, "/dev/i2c1a", 0, 0, -1, EBUSY});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(record.write(SnmpNvRecord::kCurrent));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            busyLines("writeSnmpConfig() eeprom busy waiting 100ms "));
  EXPECT_EQ(bytesOf(record.getReadCommunityName()), "kept");

  unit_.faults().clear();
  unit_.faults().add({FaultOp::Write, "/dev/i2c1a", 0, 0, 1, 0, 10});
  // The injected fault spoils this write but not the next one, so the same call succeeds when
  // repeated.
  EXPECT_FALSE(record.write(SnmpNvRecord::kCurrent));
  EXPECT_TRUE(record.write(SnmpNvRecord::kCurrent));
  // "kept" was set before both failures and never set again, so a failed write loses no setting.
  EXPECT_EQ(stored(), image(0x00, "kept", "gosvark", "mandel"));
}

TEST_F(SnmpNvRecordTest, DestinationsOutsideOneToFourAreRefused) {
  SnmpNvRecord record;
  // The nearest indexes on either side of the valid range 0 to 3.
  for (int d : {-1, 4}) {
    EXPECT_TRUE(throwsExactly<classlib::IndexOutOfBoundsException>(
        [&] { record.getTrapMask(d); }, "SnmpNvRecord::checkDestination"));
  }
}

}  // namespace
}  // namespace snmp_nv_record_test
