// Mutex: mutual exclusion, release by the holder only, destruction by the
// holder or while nobody holds it, and cancellation held off while any
// library Mutex is held.
#include "lib/lang/Mutex.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/WaitUntil.h"

namespace classlib::mutex_test {
namespace {

using testsupport::throwsExactly;
using testsupport::waitUntil;

int currentCancelState() {
  int state = 0;
  // POSIX has no call that only reads the cancel state, so setting it fetches the old one, which
  // is then put back.
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &state);
  pthread_setcancelstate(state, nullptr);
  return state;
}

TEST(MutexTest, SecondThreadWaitsUntilTheHolderUnlocks) {
  Mutex mutex;
  std::atomic<bool> taken{false};
  mutex.lock();
  std::thread other([&] {
    MutexLock hold(mutex);
    taken = true;
  });
  // Gives the other thread time to reach the lock. A slow start could hide a fault but not fail a
  // correct Mutex.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken);
  mutex.unlock();
  EXPECT_TRUE(waitUntil([&] { return taken.load(); }));
  other.join();
}

TEST(MutexTest, OnlyTheHolderMayUnlock) {
  Mutex mutex;
  // Nobody holds the lock, so the stored owner is not the caller.
  EXPECT_TRUE(throwsExactly<Exception>([&] { mutex.unlock(); }, "Mutex::unlock"));
  mutex.lock();
  std::thread other(
      [&] { EXPECT_TRUE(throwsExactly<Exception>([&] { mutex.unlock(); }, "Mutex::unlock")); });
  other.join();
  mutex.unlock();
  // Still usable: the refused unlocks changed nothing.
  mutex.lock();
  mutex.unlock();
}

TEST(MutexTest, DestroyingReleasesALockTheDestroyingThreadHolds) {
  auto held = std::make_unique<Mutex>();
  held->lock();
  EXPECT_EQ(currentCancelState(), PTHREAD_CANCEL_DISABLE);
  // The destructor unlocks first, which also brings the held count to 0 and restores cancellation.
  held.reset();
  EXPECT_EQ(currentCancelState(), PTHREAD_CANCEL_ENABLE);
  auto unused = std::make_unique<Mutex>();
  unused.reset();
}

TEST(MutexTest, CancellationIsHeldOffUntilTheLastMutexIsReleased) {
  Mutex outer;
  Mutex inner;
  outer.lock();
  inner.lock();
  // The held count goes from 2 to 1, so cancellation stays off.
  inner.unlock();
  EXPECT_EQ(currentCancelState(), PTHREAD_CANCEL_DISABLE);
  outer.unlock();
  EXPECT_EQ(currentCancelState(), PTHREAD_CANCEL_ENABLE);

  // A thread that had cancellation off before keeps it off.
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  outer.lock();
  outer.unlock();
  EXPECT_EQ(currentCancelState(), PTHREAD_CANCEL_DISABLE);
  // Later tests on this thread expect cancellation enabled.
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
}

struct CancelledHolder {
  Mutex mutex;
  std::atomic<bool> holding{false};
  std::atomic<bool> cancelRequested{false};
  std::atomic<bool> released{false};
};

void* holdThroughCancellation(void* argument) {
  auto* shared = static_cast<CancelledHolder*>(argument);
  shared->mutex.lock();
  shared->holding = true;
  // A cancellation point while the lock is held: the request must wait.
  for (int i = 0; i < 5000 && !shared->cancelRequested; ++i) {
    pthread_testcancel();
    usleep(1000);
  }
  // cancelRequested is set after pthread_cancel, so once the loop has seen it a request is
  // pending, and it must still not act.
  pthread_testcancel();
  shared->mutex.unlock();
  shared->released = true;
  // Cancellation is enabled again, so the pending request ends the thread here, after `released`
  // is set, and the join yields PTHREAD_CANCELED.
  pthread_testcancel();
  return nullptr;
}

TEST(MutexTest, ACancelledHolderEndsOnlyAfterReleasing) {
  CancelledHolder shared;
  pthread_t holder;
  ASSERT_EQ(pthread_create(&holder, nullptr, holdThroughCancellation, &shared), 0);
  ASSERT_TRUE(waitUntil([&] { return shared.holding.load(); }));
  ASSERT_EQ(pthread_cancel(holder), 0);
  shared.cancelRequested = true;
  void* result = nullptr;
  ASSERT_EQ(pthread_join(holder, &result), 0);
  EXPECT_EQ(result, PTHREAD_CANCELED);
  EXPECT_TRUE(shared.released);
  // This would block for ever if the thread had ended holding the lock.
  MutexLock free(shared.mutex);
}

TEST(MutexDeathTest, DestroyingAMutexAnotherThreadHoldsEndsTheProcess) {
  // The fast style forks the child from the running test without starting the program again.
  GTEST_FLAG_SET(death_test_style, "fast");
  auto destroyHeldElsewhere = [] {
    auto* mutex = new Mutex;
    std::atomic<bool> holding{false};
    std::thread holder([&] {
      mutex->lock();
      holding = true;
      // Outlasts the delete, so the lock is still held at that moment.
      std::this_thread::sleep_for(std::chrono::seconds(10));
    });
    waitUntil([&] { return holding.load(); });
    // The caller is not the owner, so the destructor does not unlock; destroying the locked mutex
    // fails and the process aborts before the detach.
    delete mutex;
    holder.detach();
  };
  // ThreadSanitizer reports the destruction itself first.
  EXPECT_DEATH(destroyHeldElsewhere(), "Mutex::~Mutex|destroy of a locked mutex");
}

}  // namespace
}  // namespace classlib::mutex_test
