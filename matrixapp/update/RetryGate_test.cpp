// The retry gate's counting: who waits before a retry and who lets a
// waiting station go, on a clock the test moves.
#include "matrixapp/update/RetryGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "matrixapp/testing/ManualClock.h"
#include "matrixapp/testing/WaitUntil.h"

namespace retry_gate_test {
namespace {

class RetryGateTest : public ::testing::Test {
 protected:
  // Station threads that wait before a retry; joined at the end.
  void retryOnThread() {
    threads_.emplace_back([this] {
      gate_.waitForOthers();
      ++retried_;
    });
  }
  void TearDown() override {
    for (std::thread& thread : threads_) thread.join();
  }
  // Whether `count` stations are parked at the gate, after a pause that
  // lets a station that would wrongly go on do so.
  bool parked(int32_t count) {
    if (!waitUntil([&] { return gate_.waiting() == count; })) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return gate_.waiting() == count;
  }

  ManualClock clock_;
  RetryGate gate_{clock_};
  std::atomic<int> retried_{0};
  std::vector<std::thread> threads_;
};

TEST_F(RetryGateTest, AStationAloneRetriesAtOnce) {
  gate_.enter();
  gate_.waitForOthers();
  EXPECT_EQ(gate_.waiting(), 0);
  gate_.leave();
  EXPECT_EQ(gate_.active(), -1);
  gate_.leave();  // more leaves than entries stay at none active
  EXPECT_EQ(gate_.active(), -1);
}

TEST_F(RetryGateTest, EachStationThatLeavesLetsOneWaitingStationGo) {
  for (int station = 0; station < 3; ++station) gate_.enter();
  retryOnThread();
  retryOnThread();
  EXPECT_TRUE(parked(2));
  EXPECT_EQ(retried_, 0);
  // The third fails too: every other one waits, so it goes on.
  gate_.waitForOthers();
  gate_.leave();
  EXPECT_TRUE(waitUntil([&] { return retried_ == 1; }));
  EXPECT_TRUE(parked(1));
  gate_.leave();
  EXPECT_TRUE(waitUntil([&] { return retried_ == 2; }));
  EXPECT_EQ(gate_.waiting(), 0);
}

TEST_F(RetryGateTest, AWaitEndsAfterItsLimitInUnitTime) {
  gate_.enter();
  gate_.enter();
  retryOnThread();
  EXPECT_TRUE(parked(1));
  clock_.advance(RetryGate::kMaxWaitMs - 1);
  EXPECT_TRUE(parked(1));
  clock_.advance(1);
  EXPECT_TRUE(waitUntil([&] { return retried_ == 1; }));
  EXPECT_EQ(gate_.waiting(), 0);
  // A leave afterwards finds nobody to let go.
  gate_.leave();
  gate_.enter();
  gate_.enter();
  retryOnThread();
  EXPECT_TRUE(parked(1));
  gate_.leave();
  EXPECT_TRUE(waitUntil([&] { return retried_ == 2; }));
}

TEST_F(RetryGateTest, AResetLetsStationsOfTheUpdateBeforeGo) {
  gate_.enter();
  gate_.enter();
  retryOnThread();
  EXPECT_TRUE(parked(1));
  gate_.reset();
  EXPECT_TRUE(waitUntil([&] { return retried_ == 1; }));
  EXPECT_EQ(gate_.waiting(), 0);
  EXPECT_EQ(gate_.active(), -1);
}

}  // namespace
}  // namespace retry_gate_test
