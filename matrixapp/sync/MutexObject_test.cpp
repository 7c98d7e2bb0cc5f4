/*
 * Checks that a thread holding locks cannot be cancelled, that its earlier cancel state comes
 * back, that the lock excludes other threads, and that its traces appear. The cancellation test
 * records progress in a counter: the last value written shows at which explicit cancellation point
 * the thread ended.
 */
#include "matrixapp/sync/MutexObject.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/sync/SimpleThread.h"

namespace {

// What a cancelled thread got through before its cancellation acted.
struct NestedLocksRun {
  MutexObject outer;
  MutexObject inner;
  // Set up for two parties, the locking thread and the test, so neither passes before the other
  // arrives.
  pthread_barrier_t cancelRequested;
  std::atomic<int> reached{0};
};

// Takes and releases the locks one by one, as the test needs; the lock
// analysis would want each result checked.
void* holdNestedLocks(void* arg) NO_THREAD_SAFETY_ANALYSIS {
  auto* run = static_cast<NestedLocksRun*>(arg);
  run->outer.acquireLock();
  run->inner.acquireLock();
  // Past this point the cancellation is certainly pending, so the next pthread_testcancel() would
  // end the thread if the locks did not defer it.
  pthread_barrier_wait(&run->cancelRequested);
  pthread_testcancel();
  run->reached = 1;
  run->inner.releaseLock();
  pthread_testcancel();  // the outer lock is still held: no cancellation
  run->reached = 2;
  run->outer.releaseLock();
  pthread_testcancel();  // cancellation acts here
  run->reached = 3;
  return nullptr;
}

}  // namespace

TEST(MutexObject, CancellationWaitsForTheLastHeldLock) {
  NestedLocksRun run;
  pthread_barrier_init(&run.cancelRequested, nullptr, 2);
  pthread_t thread;
  ASSERT_EQ(createThread(&thread, holdNestedLocks, &run), 0);
  ASSERT_EQ(pthread_cancel(thread), 0);
  pthread_barrier_wait(&run.cancelRequested);
  void* result = nullptr;
  ASSERT_EQ(pthread_join(thread, &result), 0);
  pthread_barrier_destroy(&run.cancelRequested);
  EXPECT_EQ(result, PTHREAD_CANCELED);
  // 2 is written just before the outer lock is released; 1 would mean that cancellation acted
  // while that lock was held, 3 that it never acted.
  EXPECT_EQ(run.reached, 2);
  // Both locks were released before the thread ended.
  ScopedLock outer(run.outer);
  ScopedLock inner(run.inner);
  EXPECT_TRUE(outer.locked());
  EXPECT_TRUE(inner.locked());
}

TEST(MutexObject, KeepsADisabledCancelStateDisabled) {
  std::atomic<int> stateAfter{-1};
  // Uses a thread of its own so that the test runner's cancel state is not touched.
  std::thread([&] {
    int old;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old);
    {
      MutexObject lock;
      ScopedLock held(lock);
    }
    int now;
    // The cancel state can be read only by setting it, so this call restores the old state and
    // reports the one the lock left behind.
    pthread_setcancelstate(old, &now);
    stateAfter = now;
  }).join();
  EXPECT_EQ(stateAfter, PTHREAD_CANCEL_DISABLE);
}

TEST(MutexObject, ExcludesOtherThreads) {
  MutexObject lock;
  long counter = 0;  // guarded by lock only
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // 4 threads with 10000 increments each make 40000; two threads inside the lock together
      // could lose increments and end lower.
      for (int i = 0; i < 10000; ++i) {
        ScopedLock held(lock);
        ASSERT_TRUE(held.locked());
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(MutexObject, TracesUnderSwitch16) {
  // Set before the lock is created, because the constructor traces too; the inner scope then ends
  // before the output is read, so the release and destructor lines are in it.
  Debug::instance().addSwitch(OSD_LEVEL6);
  testing::internal::CaptureStdout();
  {
    MutexObject lock;
    ScopedLock held(lock);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  Debug::instance().clearSwitches();
  EXPECT_NE(out.find("MO::MO() "), std::string::npos) << out;
  EXPECT_NE(out.find("MO::aL()"), std::string::npos);
  EXPECT_NE(out.find("MO::gL()\n"), std::string::npos);
  EXPECT_NE(out.find("MO::rL()\n"), std::string::npos);
  EXPECT_NE(out.find("MO::~MO()"), std::string::npos);
}
