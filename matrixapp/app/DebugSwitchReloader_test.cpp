/*
 * The test drives the reloading thread with real SIGUSR1 signals. Each round pokes switch bytes
 * into the simulated EEPROM, raises the signal and polls Debug until the thread has taken the
 * change over. The last round does the same after stop() and expects no change.
 */
#include "matrixapp/app/DebugSwitchReloader.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>
#include <vector>

#include "matrixapp/app/ZorApp.h"
#include "matrixapp/base/Debug.h"
#include "matrixapp/testing/EepromTestImage.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/UnitServices.h"
#include "platform/TestUnit.h"

namespace {

// Waits, for at most 10 s, until switch n is set.
bool waitForSwitch(uint32_t n) {
  for (int i = 0; i < 1000 && !Debug::on(n); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return Debug::on(n);
}

void onUsr1(int signalNumber) { DebugSwitchReloader::signalReceived(signalNumber); }

}  // namespace

TEST(DebugSwitchReloader, SignalWakesTheThreadThatReReadsTheSwitches) {
  platform::TestUnit unit;
  EepromTestImage image(unit);
  UnitServices services;
  InstalledObject<ZorApp> app;  // whose initDebugSwitches the thread calls
  Debug::instance().clearSwitches();
  struct sigaction action = {}, previous = {};
  action.sa_handler = onUsr1;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  DebugSwitchReloader reloader;
  ASSERT_TRUE(reloader.start());
  // Byte 0 is the marker initDebugSwitches looks for, and a nonzero byte n sets switch n, so byte
  // 12 turns on switch 12.
  std::vector<uint8_t> block(30, 0);
  block[0] = 0xEE;
  block[12] = 1;
  image.poke(1948, block);
  raise(SIGUSR1);
  EXPECT_TRUE(waitForSwitch(12));

  image.poke(1948 + 17, {1});
  raise(SIGUSR1);
  EXPECT_TRUE(waitForSwitch(17));

  reloader.stop();
  image.poke(1948 + 20, {1});
  raise(SIGUSR1);  // after stop: ignored
  // An unwanted reload would happen on another thread, so it gets time to show before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Debug::on(20));

  sigaction(SIGUSR1, &previous, nullptr);
  Debug::instance().clearSwitches();
}
