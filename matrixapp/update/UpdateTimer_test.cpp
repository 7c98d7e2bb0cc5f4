// The cycle timer on a hand-moved unit clock: it expires only once its
// deadline passed, and an arming that was stopped or replaced never
// expires, not even one whose expiry is already under way.
#include "matrixapp/update/UpdateTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "matrixapp/testing/ManualClock.h"
#include "matrixapp/testing/WaitUntil.h"

namespace update_timer_test {
namespace {

class UpdateTimerTest : public ::testing::Test {
 protected:
  std::vector<uint64_t> expired() {
    std::lock_guard<std::mutex> hold(mutex_);
    return expired_;
  }
  // Gives the timer thread time to look at the clock again.
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

  ManualClock clock_;
  std::mutex mutex_;
  std::vector<uint64_t> expired_;
  UpdateTimer timer_{clock_, [this](uint64_t arming) {
                       std::lock_guard<std::mutex> hold(mutex_);
                       expired_.push_back(arming);
                     }};
};

TEST_F(UpdateTimerTest, ExpiresOnceItsDeadlinePassed) {
  timer_.start(1000);
  clock_.advance(999);
  settle();
  EXPECT_TRUE(expired().empty());
  clock_.advance(1);
  ASSERT_TRUE(waitUntil([&] { return expired().size() == 1; }));
  EXPECT_TRUE(timer_.isCurrent(expired()[0]));
  settle();
  EXPECT_EQ(expired().size(), 1u) << "one expiry per arming";
}

TEST_F(UpdateTimerTest, AStoppedOrReplacedArmingNeverExpires) {
  timer_.start(100);
  timer_.stop();
  clock_.advance(200);
  settle();
  EXPECT_TRUE(expired().empty());

  timer_.start(100);
  clock_.advance(50);
  timer_.start(100);  // re-armed: the first deadline no longer counts
  clock_.advance(60);
  settle();
  EXPECT_TRUE(expired().empty());
  clock_.advance(40);
  ASSERT_TRUE(waitUntil([&] { return expired().size() == 1; }));
}

TEST_F(UpdateTimerTest, AnExpiryUnderWayIsVoidOnceTheArmingChanged) {
  timer_.start(10);
  clock_.advance(10);
  ASSERT_TRUE(waitUntil([&] { return expired().size() == 1; }));
  const uint64_t arming = expired()[0];
  EXPECT_TRUE(timer_.isCurrent(arming));
  timer_.start(10);
  EXPECT_FALSE(timer_.isCurrent(arming)) << "replaced";
  timer_.stop();
  clock_.advance(100);
  settle();
  EXPECT_EQ(expired().size(), 1u);
}

}  // namespace
}  // namespace update_timer_test
