// The start-up fields by the EEPROM access rule: the unit identifier as
// stored, not valid or refused when it cannot be read whole; the crypted
// administrator password only when all of it is crypt text, refused when it
// cannot be read whole; the recovery flag written and reported, the busy
// tries counted from 0, failed writes reported by the result only.
#include "menu/StartupEeprom.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "lib/testsupport/ThrowsExactly.h"
#include "platform/TestUnit.h"

namespace startup_eeprom_test {
namespace {

using classlib::CorvaneUid;
using classlib::IoException;
using classlib::testsupport::bytesOf;
using classlib::testsupport::throwsExactly;
using platform::FaultOp;

// Builds the expected output of failed opens, numbered from 0: a count of 2 gives one line ending
// in 0 and one ending in 1.
std::string busyLines(int count,
                      const std::string& message = "eeprom driver busy waiting 100ms...") {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += message + std::to_string(i) + "\n";
  return lines;
}

class StartupEepromTest : public ::testing::Test {
 protected:
  // The byte at the recovery flag's offset and the output of one recovery.
  bool recover(std::string& output) {
    // Only the recovery itself runs under the capture, so the output holds its lines and nothing
    // else.
    testing::internal::CaptureStdout();
    const bool written = eepromRecovery();
    output = testing::internal::GetCapturedStdout();
    return written;
  }
  // Opening for both input and output keeps the image's other bytes; opening for output alone
  // would empty the file.
  void writeEeprom(long offset, const std::string& bytes) {
    std::fstream image(unit_.file("dev/i2c1a"), std::ios::in | std::ios::out | std::ios::binary);
    image.seekp(offset);
    image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The cast matters for the comparison with 0xFF: a signed char would give -1 instead of 255.
  unsigned char flag() const {
    return static_cast<unsigned char>(unit_.readFile("dev/i2c1a").at(kRecoveryFlagOffset));
  }

  platform::TestUnit unit_{{"time_scale", "0.1"}};
};

TEST_F(StartupEepromTest, ReadsTheUnitIdentifierAsStored) {
  // The 8 bytes come out in groups of 1, 1, 1, 3, 1 and 1, so bytes four to six read as "123456".
  // The explicit length would keep zero bytes too.
  writeEeprom(kUnitUidOffset, std::string("\x01\x02\x05\x12\x34\x56\x40\x41", 8));
  testing::internal::CaptureStdout();
  const CorvaneUid uid = readUnitUid();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(uid.isValid());
  EXPECT_EQ(bytesOf(uid.toString()), "01:02:05:123456:40:41");
}

TEST_F(StartupEepromTest, ABlankUnitIdentifierIsNotValid) {
  // The untouched image holds 0xff bytes: reading them succeeds, and it is the identifier that
  // declares itself not valid.
  const CorvaneUid uid = readUnitUid();
  EXPECT_FALSE(uid.isValid());
  EXPECT_EQ(bytesOf(uid.toString()), "ff:ff:ff:ffffff:ff:ff");
}

TEST_F(StartupEepromTest, AnUnopenedEepromGivesAnIdentifierThatIsNotValid) {
  // The count -1 makes each open fail, so all ten tries are used up before the message appears.
  unit_.faults().add({FaultOp::Open, "/dev/i2c1a", 0, 0, -1, ENOENT});
  testing::internal::CaptureStdout();
  const CorvaneUid uid = readUnitUid();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            busyLines(10) + "Could not open the eeprom driver\n");
  EXPECT_FALSE(uid.isValid());
}

TEST_F(StartupEepromTest, AnIdentifierReadInPartIsRefused) {
  // The first rule fails the read outright, the second lets 7 of the 8 bytes through. Both must
  // end in the identifier's own "out of data" error.
  for (const platform::FaultRule& fault :
       {platform::FaultRule{FaultOp::Read, "/dev/i2c1a", 0, 0, 1, EIO},
        platform::FaultRule{FaultOp::Read, "/dev/i2c1a", 0, 0, 1, EIO, 7}}) {
    unit_.faults().clear();
    unit_.faults().add(fault);
    EXPECT_TRUE(
        throwsExactly<IoException>([] { readUnitUid(); }, "CorvaneUid::readFrom: out of data"));
  }
}

TEST_F(StartupEepromTest, TakesTheCryptedPasswordOnlyWhenAllOfItIsCryptText) {
  // A single wrong byte refuses the whole field: the last row has twelve crypt characters and one
  // space. The stored side is a std::string so that zero bytes can be part of it.
  const struct {
    std::string stored;
    const char* read;
  } fields[] = {
      {"abJnggxhB/yWI", "abJnggxhB/yWI"},
      {"./0123456789Z", "./0123456789Z"},
      {std::string(13, '\xff'), ""},  // a blank EEPROM
      {std::string(13, '\0'), ""},    // no password set
      {"abJnggxhB/yW" + std::string(1, '\0'), ""},
      {"ab:0:0::/:/sh", ""},  // would be a line of its own
      {"abJngg\nroot:", ""},
      {"abJnggxhB yWI", ""},
  };
  for (const auto& field : fields) {
    writeEeprom(kAdminPasswordOffset, field.stored);
    testing::internal::CaptureStdout();
    EXPECT_EQ(bytesOf(readCryptedAdminPassword()), field.read) << field.stored;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

TEST_F(StartupEepromTest, ACryptedPasswordThatCannotBeReadWholeIsRefused) {
  const std::string busy = "readCryptedAdminPassword() - eeprom busy waiting 100ms";
  writeEeprom(kAdminPasswordOffset, "abJnggxhB/yWI");
  // The first two opens fail and the third succeeds, so two busy lines come before a normal
  // result.
  unit_.faults().add({FaultOp::Open, "/dev/i2c1a", 0, 0, 2, EBUSY});
  testing::internal::CaptureStdout();
  EXPECT_EQ(bytesOf(readCryptedAdminPassword()), "abJnggxhB/yWI");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), busyLines(2, busy));

  // Failed opens are retried ten times, while a failed read, or one that gives 12 of the 13 bytes,
  // is refused at once without a busy line.
  const struct {
    platform::FaultRule fault;
    std::string printed;
  } failures[] = {
      {{FaultOp::Open, "/dev/i2c1a", 0, 0, -1, ENOENT}, busyLines(10, busy)},
      {{FaultOp::Read, "/dev/i2c1a", 0, 0, 1, EIO}, ""},
      {{FaultOp::Read, "/dev/i2c1a", 0, 0, 1, EIO, 12}, ""},
  };
  for (const auto& failure : failures) {
    // The rule without a limit would otherwise fail the opens of the later cases too.
    unit_.faults().clear();
    unit_.faults().add(failure.fault);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(throwsExactly<IoException>([] { readCryptedAdminPassword(); }, ""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), failure.printed);
  }
}

TEST_F(StartupEepromTest, WritesTheFlagAndSaysSo) {
  std::string output;
  EXPECT_TRUE(recover(output));
  EXPECT_EQ(output, "eepromRecovery was successful\n");
  EXPECT_EQ(flag(), 1);
  const std::string image = unit_.readFile("dev/i2c1a");
  EXPECT_EQ(image.size(), 2048u);
  // The first and the last byte that differ from 0xff are at the same offset, so the flag is the
  // only byte changed in the image.
  EXPECT_EQ(image.find_first_not_of('\xff'), static_cast<size_t>(kRecoveryFlagOffset));
  EXPECT_EQ(image.find_last_not_of('\xff'), static_cast<size_t>(kRecoveryFlagOffset));
}

TEST_F(StartupEepromTest, CountsBusyTriesAndGivesUpAfterTen) {
  std::string output;
  unit_.faults().add({FaultOp::Open, "/dev/i2c1a", 0, 0, 3, EBUSY});
  EXPECT_TRUE(recover(output));
  EXPECT_EQ(output, busyLines(3) + "eepromRecovery was successful\n");

  unit_.faults().clear();
  unit_.faults().add({FaultOp::Open, "/dev/i2c1a", 0, 0, -1, ENOENT});
  EXPECT_FALSE(recover(output));
  EXPECT_EQ(output, busyLines(10));
}

TEST_F(StartupEepromTest, FailedOrShortWritesAreNotReported) {
  // One rule fails the write with an error, the other lets 0 bytes through. In both cases the
  // success line must not appear and the flag's byte stays blank.
  for (const platform::FaultRule& fault :
       {platform::FaultRule{FaultOp::Write, "/dev/i2c1a", 0, 0, 1, EIO},
        platform::FaultRule{FaultOp::Write, "/dev/i2c1a", 0, 0, 1, EIO, 0}}) {
    unit_.faults().clear();
    unit_.faults().add(fault);
    std::string output;
    EXPECT_FALSE(recover(output));
    EXPECT_EQ(output, "");
    EXPECT_EQ(flag(), 0xFF);
  }
}

}  // namespace
}  // namespace startup_eeprom_test
