#include "matrixapp/sync/WatchDogThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/Env.h"
#include "platform/TestUnit.h"

namespace {

std::atomic<int> gFired{0};
std::atomic<uint32_t> gArgument{0};
std::atomic<uint64_t> gFiredAtMs{0};

void onExpiry(uint32_t argument) {
  gArgument = argument;
  gFiredAtMs = platform::env().nowMs();
  ++gFired;
}

constexpr int32_t kTimeoutMs = 1500;

// Unit time runs ten times faster than real time.
class WatchDogThreadTest : public testing::Test {
 protected:
  WatchDogThreadTest() : unit_({{"time_scale", "0.1"}}) {
    gFired = 0;
    gArgument = 0;
    gFiredAtMs = 0;
  }
  static void sleepUnitMs(uint64_t ms) { platform::env().sleepMs(ms); }
  // Waits (bounded) until the call-back ran `count` times.
  static bool awaitFired(int count) {
    for (int i = 0; i < 1000 && gFired < count; ++i) sleepUnitMs(100);
    return gFired >= count;
  }

  platform::TestUnit unit_;
};

}  // namespace

TEST_F(WatchDogThreadTest, FiresOnceAfterItsTimeout) {
  WatchDogThread watchdog(kTimeoutMs, onExpiry);
  testing::internal::CaptureStdout();
  const uint64_t armedAt = platform::env().nowMs();
  watchdog.start(77);
  ASSERT_TRUE(awaitFired(1));
  sleepUnitMs(2 * uint64_t{kTimeoutMs});  // never disarmed: still one shot
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Timer Elapsed!\n");
  EXPECT_EQ(gFired, 1);
  EXPECT_EQ(gArgument, 77u);
  EXPECT_GE(gFiredAtMs - armedAt, static_cast<uint64_t>(kTimeoutMs));

  // Armed again after firing: fires again.
  watchdog.start();
  EXPECT_TRUE(awaitFired(2));
}

// A machine under load may stall the test thread past the time-out while
// armed; only such an arming may fire. Each span is measured around
// start()...stop(), so it bounds the armed time from above.
TEST_F(WatchDogThreadTest, QuickRearmingUnderTrafficNeverFires) {
  WatchDogThread watchdog(kTimeoutMs, onExpiry);
  int overlong = 0;
  const uint64_t end = platform::env().nowMs() + 3 * uint64_t{kTimeoutMs};
  for (int work = 0; platform::env().nowMs() < end; ++work) {
    const uint64_t before = platform::env().nowMs();
    watchdog.start();
    sleepUnitMs(static_cast<uint64_t>(work % 7) * 50);  // pieces of work up to 300 ms
    watchdog.stop();
    overlong += platform::env().nowMs() - before >= kTimeoutMs;
  }
  sleepUnitMs(kTimeoutMs / 2);
  EXPECT_LE(gFired, overlong);
}

TEST_F(WatchDogThreadTest, DisarmedBeforeItsThreadWaitsStaysQuiet) {
  WatchDogThread watchdog(kTimeoutMs, onExpiry);
  const uint64_t before = platform::env().nowMs();
  watchdog.start();
  watchdog.stop();
  const bool stalled = platform::env().nowMs() - before >= kTimeoutMs;
  sleepUnitMs(2 * uint64_t{kTimeoutMs});
  if (!stalled) {
    EXPECT_EQ(gFired, 0);
  }
  const int firedBefore = gFired;
  watchdog.start();  // not left armed, but armable
  EXPECT_TRUE(awaitFired(firedBefore + 1));
}

TEST_F(WatchDogThreadTest, NullCallBackOnlyPrints) {
  testing::internal::CaptureStdout();
  {
    WatchDogThread watchdog(100, nullptr);
    watchdog.start();
    sleepUnitMs(10000);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Timer Elapsed!\n");
}

TEST_F(WatchDogThreadTest, DestroyedWhileArmedNeverFires) {
  auto watchdog = std::make_unique<WatchDogThread>(kTimeoutMs, onExpiry);
  const uint64_t before = platform::env().nowMs();
  watchdog->start();
  watchdog.reset();
  const bool stalled = platform::env().nowMs() - before >= kTimeoutMs;
  sleepUnitMs(2 * uint64_t{kTimeoutMs});
  if (!stalled) {
    EXPECT_EQ(gFired, 0);
  }
}
