// A port's record: the blink codes step by step, what a found device resets
// and keeps, the states in discovery and the diagnostic print.
#include "matrixapp/switching/Port.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace port_test {
namespace {

// The LED as the scanner drives it over `steps` wink steps: '1' or '0' for
// a step that sets it, '.' for one that leaves it.
std::string winkSteps(Port& port, int steps) {
  std::string seen;
  // toggleLed runs just for the steps winkTick asks for; a toggle in a dark step would turn round
  // the on and off order of the blinks after it.
  for (int i = 0; i < steps; ++i) seen += port.winkTick() ? (port.toggleLed() ? '1' : '0') : '.';
  return seen;
}

TEST(Port, BlinkCodeIsNBlinksThenFiveDarkSteps) {
  struct Case {
    uint32_t blinks;
    const char* cycle;
  } cases[] = {
      {6, "101010101010....."},
      {3, "101010....."},
      {5, "1010101010....."},
  };
  for (const Case& c : cases) {
    Port port(130);
    port.startWink(c.blinks);
    const std::string cycle = c.cycle;
    // Two steps for each blink, on and off, and five dark ones: 6 blinks make 17 steps, 3 make 11.
    EXPECT_EQ(cycle.size(), 2 * c.blinks + 5);
    // NOLINTNEXTLINE(performance-inefficient-string-concatenation): three cycles, as shown
    EXPECT_EQ(winkSteps(port, 3 * static_cast<int>(cycle.size())), cycle + cycle + cycle)
        << c.blinks << " blinks";
    // The stored period is two less than the length of the cycle: 15 for a cycle of 17.
    EXPECT_EQ(port.winkPeriod(), 2 * c.blinks + 3);
  }
}

TEST(Port, FoundDeviceWaitsOrIsPingedAndADiscoveredOneIsKept) {
  // A user port waits for its station, while a server port is pinged at once; 3 and 129 stand for
  // the two ranges.
  Port station(3);
  Port pod(129);
  EXPECT_TRUE(station.deviceFound());
  EXPECT_EQ(station.state(), PortState::WAIT);
  EXPECT_TRUE(pod.deviceFound());
  EXPECT_EQ(pod.state(), PortState::PING_TX);

  pod.startWink(5);
  pod.setScanEnabled(false);
  // The 41st call exceeds the limit and starts the count again, so 45 calls leave it at 4: the
  // zero below must come from deviceFound.
  for (int i = 0; i < 45; ++i) pod.passLimitExceeded(40);
  EXPECT_TRUE(pod.deviceFound());
  EXPECT_EQ(pod.passCounter(), 0u);
  EXPECT_EQ(pod.winkPeriod(), 0u);
  EXPECT_TRUE(pod.winking()) << "the wink flag is kept";
  EXPECT_FALSE(pod.scanEnabled()) << "the scan flag is kept";

  pod.setDiscovered();
  EXPECT_TRUE(pod.ledOn());
  // False tells the caller that nothing was reset, because the device has already been discovered.
  EXPECT_FALSE(pod.deviceFound());
  EXPECT_EQ(pod.state(), PortState::NAME_RX);
  EXPECT_TRUE(pod.ledOn());

  pod.clear();
  EXPECT_EQ(pod.state(), PortState::NONE);
  EXPECT_FALSE(pod.winking());
  EXPECT_FALSE(pod.ledOn());
  // Unlike deviceFound, clear turns scanning on again.
  EXPECT_TRUE(pod.scanEnabled());
}

TEST(Port, OnlyStatesOneToSixAreInDiscovery) {
  Port port(1);
  for (uint32_t s = 0; s <= 8; ++s) {
    port.setState(static_cast<PortState>(s));
    EXPECT_EQ(port.isDiscoveryIdle(), s == 0 || s == 7 || s == 8) << portStateName(port.state());
  }
  EXPECT_STREQ(portStateName(static_cast<PortState>(9)), "");
}

TEST(Port, PassLimitCountsPastTheLimitThenStartsAgain) {
  Port port(1);
  // A count equal to the limit is still within it, so the 151st call is the first to give true.
  for (int i = 0; i < 150; ++i) ASSERT_FALSE(port.passLimitExceeded(150));
  EXPECT_TRUE(port.passLimitExceeded(150));
  EXPECT_EQ(port.passCounter(), 0u);
}

TEST(Port, PrintShowsEachFlagBeforeTheNextFieldsName) {
  // The number prints in hexadecimal: 0x81 is port 129, the first server port.
  Port port(0x81);
  port.deviceFound();
  for (int i = 0; i < 3; ++i) port.passLimitExceeded(40);
  std::ostringstream out;
  out << port;
  EXPECT_EQ(out.str(),
            "Port [81] \t Scan[ON ] Led[OFF] Wink[OFF] PortState[PING_TX] Time [0] Led[0]  Aux[3]  "
            "Retry[0]");
  // Six blinks show as Time 15, which is 2 * 6 + 3; the three passes counted before stay in Aux.
  port.startWink(6);
  port.setScanEnabled(false);
  port.winkTick();
  port.toggleLed();
  port.countRetry();
  std::ostringstream winking;
  winking << port;
  EXPECT_EQ(
      winking.str(),
      "Port [81] \t Scan[OFF] Led[ON ] Wink[ON ] PortState[PING_TX] Time [15] Led[1]  Aux[3]  "
      "Retry[1]");
}

}  // namespace
}  // namespace port_test
