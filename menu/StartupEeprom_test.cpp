// The recovery flag by the EEPROM access rule: written and reported, the
// busy tries counted from 0, and failed writes reported by the result only.
#include "menu/StartupEeprom.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/TestUnit.h"

namespace startup_eeprom_test {
namespace {

using platform::FaultOp;

std::string busyLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i)
    lines += "eeprom driver busy waiting 100ms..." + std::to_string(i) + "\n";
  return lines;
}

class StartupEepromTest : public ::testing::Test {
 protected:
  // The byte at the recovery flag's offset and the output of one recovery.
  bool recover(std::string& output) {
    testing::internal::CaptureStdout();
    const bool written = eepromRecovery();
    output = testing::internal::GetCapturedStdout();
    return written;
  }
  unsigned char flag() const {
    return static_cast<unsigned char>(unit_.readFile("dev/i2c1a").at(kRecoveryFlagOffset));
  }

  platform::TestUnit unit_{{"time_scale", "0.1"}};
};

TEST_F(StartupEepromTest, WritesTheFlagAndSaysSo) {
  std::string output;
  EXPECT_TRUE(recover(output));
  EXPECT_EQ(output, "eepromRecovery was successful\n");
  EXPECT_EQ(flag(), 1);
  const std::string image = unit_.readFile("dev/i2c1a");
  EXPECT_EQ(image.size(), 2048u);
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
