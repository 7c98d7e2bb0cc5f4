/*
 * Checks how debug switches travel between the EEPROM block at 1948 and the process-wide list, and
 * how that list selects the test-server count. The fixture puts a test unit, its EEPROM image, the
 * services and an application object in place for each test, which then compares the image's bytes
 * with Debug's list. That list outlives the fixture, so it is cleared before and after each test.
 */
#include "matrixapp/app/ZorApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/testing/EepromTestImage.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/UnitServices.h"
#include "platform/TestUnit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Members are built in declaration order and destroyed in reverse: `unit` must come before
// `image`, which is built on it.
class ZorAppDebugSwitchesTest : public testing::Test {
 protected:
  ZorAppDebugSwitchesTest() : image(unit) { debug.clearSwitches(); }
  ~ZorAppDebugSwitchesTest() override { debug.clearSwitches(); }

  // What initDebugSwitches printed.
  std::string load(bool expected = true) {
    testing::internal::CaptureStdout();
    // EXPECT, because a fatal assertion cannot be used in a function that returns a value, and the
    // capture has to be ended before another can start.
    EXPECT_EQ(ZorApp::instance().initDebugSwitches(), expected);
    return testing::internal::GetCapturedStdout();
  }

  platform::TestUnit unit{platform::TestUnit::Setting{"time_scale", "0.1"}};
  EepromTestImage image;
  UnitServices services;
  InstalledObject<ZorApp> app;
  Debug& debug = Debug::instance();
};

}  // namespace

TEST_F(ZorAppDebugSwitchesTest, StoredSwitchSurvivesARestart) {
  ASSERT_TRUE(ZorApp::instance().writeDebugSwitch(5));
  // The block's first byte is the marker and byte n belongs to switch n, so switch 5 is at 1948 +
  // 5 = 1953.
  EXPECT_EQ(image.at(1948), 0xEE);
  EXPECT_EQ(image.at(1953), 0x01);

  debug.clearSwitches();  // a new process starts with an empty list
  load();
  EXPECT_EQ(debug.switches(), (std::vector<uint32_t>{5}));
}

TEST_F(ZorAppDebugSwitchesTest, BlankBlockLoadsNoSwitchesAndIsCleared) {
  // Set beforehand, so the empty list shows that loading removed a switch and did not just add
  // none.
  debug.addSwitch(3);
  load();
  EXPECT_TRUE(debug.switches().empty());
  EXPECT_EQ(image.bytes(1948, 30), Bytes(30, 0));
  EXPECT_EQ(image.at(1978), 0xFF);  // the Uid after the block is untouched
}

TEST_F(ZorAppDebugSwitchesTest, MarkedBlockAddsItsSwitchesInOrder) {
  Bytes block(30, 0);
  block[0] = 0xEE;
  block[3] = 1;
  // A stored 7 counts as set just like the 1 above.
  block[22] = 7;
  image.poke(1948, block);
  debug.addSwitch(9);  // set before and not stored: stays set

  const std::string out = load();
  EXPECT_EQ(debug.switches(), (std::vector<uint32_t>{9, 3, 22}));
  EXPECT_NE(out.find("ZorApp::initDebugSwitches - Debug Set\n"
                     "ZorApp::initDebugSwitches() - About to set Debug 0x3\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ZorApp::initDebugSwitches() - About to set Debug 0x16\n"), std::string::npos)
      << out;

  load();  // an unchanged block adds nothing
  EXPECT_EQ(debug.switches(), (std::vector<uint32_t>{9, 3, 22}));
  EXPECT_EQ(image.bytes(1948, 30), block);
}

TEST_F(ZorAppDebugSwitchesTest, UnreadableBlockLeavesTheListAlone) {
  debug.addSwitch(6);
  unit.faults().add({platform::FaultOp::Read, "/dev/i2c1a", 0, 0, -1, EIO, -1});
  EXPECT_NE(load(false).find("ZorApp::failed to read debug switches\n"), std::string::npos);
  unit.faults().clear();
  EXPECT_EQ(debug.switches(), (std::vector<uint32_t>{6}));
  // A failed read must not pass for a blank block, which would have been zeroed.
  EXPECT_EQ(image.bytes(1948, 30), Bytes(30, 0xFF));
}

TEST_F(ZorAppDebugSwitchesTest, FailedStoreIsReported) {
  unit.faults().add({platform::FaultOp::Write, "/dev/i2c1a", 0, 0, -1, EIO, -1});
  EXPECT_FALSE(ZorApp::instance().writeDebugSwitch(5));
  EXPECT_FALSE(ZorApp::instance().writeDebugSwitch(0));
  // 30 is refused for its range; the two calls above fail at the write.
  EXPECT_FALSE(ZorApp::instance().writeDebugSwitch(30));
}

TEST_F(ZorAppDebugSwitchesTest, TestServerCountFollowsTheHighestSwitchSet) {
  EXPECT_EQ(ZorApp::testServerCount(), 0);
  const std::vector<std::pair<std::vector<int>, int>> cases = {{{SERVERS_127}, 127},
                                                               {{SERVERS_511}, 511},
                                                               {{SERVERS_1023}, 1023},
                                                               {{SERVERS_127, SERVERS_1023}, 1023},
                                                               {{SERVERS_127, SERVERS_511}, 511}};
  for (const auto& [switches, count] : cases) {
    // Without this, the 1023 switch of an earlier case would win in the last one, which expects
    // 511.
    debug.clearSwitches();
    for (int n : switches) debug.addSwitch(n);
    EXPECT_EQ(ZorApp::testServerCount(), count);
  }
}

TEST(ZorAppTestServers, UidBytesAreTheDecimalDigitsAsNibbles) {
  // 27 becomes 2 in the high nibble and 7 in the low one; from 100 on, two digits no longer
  // suffice and the result is 0.
  const std::vector<std::pair<int, uint8_t>> cases = {
      {0, 0x00}, {9, 0x09}, {10, 0x10}, {27, 0x27}, {99, 0x99}, {100, 0x00}, {1022, 0x00}};
  for (const auto& [value, bcd] : cases) EXPECT_EQ(ZorApp::toBcd(value), bcd) << value;
}
