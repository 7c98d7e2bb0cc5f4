// The device-information front-end and the port LEDs on a simulated unit.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "matrixapp/link/DiInterface.h"
#include "matrixapp/switching/LedHandler.h"
#include "platform/TestUnit.h"

// Reopening after each of the two failure paths, a failed open and a failed close, proves that
// neither of them keeps the lock.
TEST(DiInterface, FailedOpenAndCloseLeaveTheLockFree) {
  platform::TestUnit unit;
  DiInterface di;
  EXPECT_EQ(di.diopen("/dev/nothing-here", O_WRONLY), -1);
  int fd = di.diopen("/dev/di", O_WRONLY);  // would block for ever if the lock were held
  ASSERT_GE(fd, 0);
  EXPECT_EQ(di.diclose(fd), 0);
  fd = di.diopen("/dev/di", O_WRONLY);
  ASSERT_GE(fd, 0);
  // Closes the descriptor behind the front-end's back, so that the next diclose() is handed one
  // that is no longer open.
  platform::env().close(fd);
  EXPECT_EQ(di.diclose(fd), -1);  // not open any more; the lock is released anyway
  fd = di.diopen("/dev/di", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(di.diclose(fd), 0);
}

TEST(LedHandler, PortAndPowerLedsReachTheBoardOnCommit) {
  platform::TestUnit unit({{"server_ports", "16"}, {"station_ports", "4"}});
  LedHandler leds;
  const platform::LedBoardInfo& info = leds.boardInfo();
  ASSERT_EQ(info.numKiv, 4);
  ASSERT_EQ(info.numCip, 16);
  EXPECT_TRUE(leds.setPortLed(1, true));
  // Port 130 is the second server port: 130 - 129 = 1, so its LED is firstCip + 1.
  EXPECT_TRUE(leds.setPortLed(130, true));
  EXPECT_TRUE(leds.setPowerLed(true));
  EXPECT_TRUE(leds.commit());
  // Each line of the state file holds an LED index and its value; the line end in the search text
  // keeps a longer value from matching.
  std::string state = unit.readFile("var/state/leds");
  EXPECT_NE(state.find(std::to_string(info.firstKiv) + " 1\n"), std::string::npos) << state;
  EXPECT_NE(state.find(std::to_string(info.firstCip + 1) + " 1\n"), std::string::npos) << state;
  EXPECT_NE(state.find(std::to_string(info.power) + " 2\n"), std::string::npos) << state;

  EXPECT_TRUE(leds.setPowerLed(false));
  EXPECT_TRUE(leds.clearLeds());
  EXPECT_TRUE(leds.commit());
  state = unit.readFile("var/state/leds");
  EXPECT_EQ(state.find(std::to_string(info.firstKiv) + " 1\n"), std::string::npos) << state;
}

TEST(LedHandler, LampTestWithoutADriverStillWaitsAndFails) {
  platform::TestUnit unit({{"time_scale", "0.01"}});
  platform::FaultRule noDriver;
  noDriver.op = platform::FaultOp::Open;
  noDriver.path = "/dev/led";
  noDriver.times = -1;
  noDriver.error = ENODEV;
  // The rule must be in place before the LedHandler is made, because its constructor opens the
  // driver.
  unit.faults().add(noDriver);
  LedHandler leds;
  // With no driver to read the layout from, the board information keeps its zero initial values.
  EXPECT_EQ(leds.boardInfo().numCip, 0);
  uint64_t before = platform::env().nowMs();
  // False because lampTest() returns the result of its last commit, which has no open driver to go
  // to. The wait between its two commits is still expected in full, hence the 2000 ms check.
  EXPECT_FALSE(leds.lampTest(2));
  EXPECT_GE(platform::env().nowMs() - before, 2000u);
}
