// Semaphore: taking and giving units, a signal handed to a blocked waiter,
// releaseAll waking every waiter with the count it leaves, a wait that a
// signal handler interrupts, a cancelled waiter, the count's limit and the
// destructor that lets its woken waiters leave first.
#include "lib/app/Semaphore.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <climits>
#include <memory>
#include <thread>
#include <vector>

#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/WaitUntil.h"
#include "platform/TestUnit.h"

namespace classlib::semaphore_test {
namespace {

using testsupport::ThreadId;
using testsupport::throwsExactly;
using testsupport::waitUntil;

// Probed while the process has one thread.
const bool kCancellationWorks = platform::TestUnit::threadCancellationWorks();

// A thread that waits on a semaphore once.
class Waiter {
 public:
  explicit Waiter(Semaphore& semaphore)
      : thread_([this, &semaphore] {
          id_.record();
          semaphore.wait();
          done_ = true;
        }) {}
  ~Waiter() {
    testsupport::joinWhen(thread_, [this] { return done(); });
  }

  // Blocked in the wait, as far as the kernel shows.
  bool blocked() const { return !done_ && id_.sleeps(); }
  bool done() const { return done_; }

 private:
  ThreadId id_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

bool allBlocked(const std::vector<std::unique_ptr<Waiter>>& waiters) {
  for (const auto& waiter : waiters)
    if (!waiter->blocked()) return false;
  return true;
}

bool allDone(const std::vector<std::unique_ptr<Waiter>>& waiters) {
  for (const auto& waiter : waiters)
    if (!waiter->done()) return false;
  return true;
}

TEST(SemaphoreTest, NegativeStartCountIsRefused) {
  EXPECT_TRUE(
      throwsExactly<Exception>([] { Semaphore("s", -1); }, "Semaphore(int , int ): startCount=-1"));
}

TEST(SemaphoreTest, SignalHandsAUnitToABlockedWaiter) {
  Semaphore semaphore("s", 1);
  semaphore.wait();  // the start count's unit
  Waiter waiter(semaphore);
  ASSERT_TRUE(waitUntil([&] { return waiter.blocked(); }));
  semaphore.signal();
  EXPECT_TRUE(waitUntil([&] { return waiter.done(); }));
}

TEST(SemaphoreTest, ReleaseAllWakesEveryBlockedWaiterAndLeavesOneUnit) {
  Semaphore semaphore("s", 0);
  std::vector<std::unique_ptr<Waiter>> waiters;
  for (int i = 0; i < 3; ++i) waiters.push_back(std::make_unique<Waiter>(semaphore));
  ASSERT_TRUE(waitUntil([&] { return allBlocked(waiters); }));
  semaphore.releaseAll();
  EXPECT_TRUE(waitUntil([&] { return allDone(waiters); }));
  waiters.clear();
  semaphore.wait();  // the unit left behind
  Waiter next(semaphore);
  EXPECT_TRUE(waitUntil([&] { return next.blocked(); }));
  semaphore.signal();
}

TEST(SemaphoreTest, ReleaseAllWithoutWaitersKeepsAPositiveCount) {
  Semaphore semaphore("s", 2);
  semaphore.releaseAll();
  semaphore.wait();
  semaphore.wait();
  Waiter third(semaphore);
  EXPECT_TRUE(waitUntil([&] { return third.blocked(); }));
  semaphore.signal();
}

void ignoreSignal(int) {}

TEST(SemaphoreTest, AWaitInterruptedByASignalGoesOnWaiting) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = ignoreSignal;  // no SA_RESTART
  sigaction(SIGUSR2, &action, &previous);
  Semaphore semaphore("s", 0);
  {
    ThreadId id;
    std::atomic<bool> done{false};
    std::thread waiter([&] {
      id.record();
      semaphore.wait();
      done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return id.sleeps(); }));
    pthread_kill(waiter.native_handle(), SIGUSR2);
    EXPECT_TRUE(waitUntil([&] { return id.sleeps(); }));
    EXPECT_FALSE(done);
    semaphore.signal();
    testsupport::joinWhen(waiter, [&] { return done.load(); });
  }
  sigaction(SIGUSR2, &previous, nullptr);
}

TEST(SemaphoreTest, CancelledWaiterTakesNoUnit) {
  if (!kCancellationWorks) GTEST_SKIP() << "this runtime cannot cancel a blocked thread";
  Semaphore semaphore("s", 0);
  EXPECT_TRUE(testsupport::cancelOnceBlocked([&] { semaphore.wait(); }));
  semaphore.signal();
  semaphore.wait();  // the unit was not handed to the cancelled waiter
}

TEST(SemaphoreTest, CountStopsAtItsLimit) {
  Semaphore semaphore("limited", INT_MAX);
  EXPECT_TRUE(throwsExactly<Exception>([&] { semaphore.signal(); }, "limited Semaphore::signal"));
  semaphore.wait();
  semaphore.signal();
}

TEST(SemaphoreTest, DestructionWakesTheWaitersAndLetsThemLeaveFirst) {
  auto semaphore = std::make_unique<Semaphore>("s", 0);
  std::vector<std::unique_ptr<Waiter>> waiters;
  for (int i = 0; i < 2; ++i) waiters.push_back(std::make_unique<Waiter>(*semaphore));
  ASSERT_TRUE(waitUntil([&] { return allBlocked(waiters); }));
  semaphore.reset();
  EXPECT_TRUE(waitUntil([&] { return allDone(waiters); }));
}

}  // namespace
}  // namespace classlib::semaphore_test
