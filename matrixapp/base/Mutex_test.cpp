#include "matrixapp/base/Mutex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Counter {
  Mutex mutex;
  long value GUARDED_BY(mutex) = 0;
  bool ready GUARDED_BY(mutex) = false;
  std::condition_variable changed;
};

TEST(Mutex, ExcludesOtherThreads) {
  Counter counter;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&counter] {
      for (int i = 0; i < 10000; ++i) {
        MutexLock hold(counter.mutex);
        ++counter.value;
      }
    });
  }
  for (auto& t : threads) t.join();
  MutexLock hold(counter.mutex);
  EXPECT_EQ(counter.value, 40000);
}

// The waiter holds the lock around its wait; the notifier can only set the
// flag because the wait lets the lock go, and the waiter holds it again
// when the wait returns.
TEST(Mutex, WaitLetsTheLockGoUntilNotified) {
  Counter counter;
  std::thread waiter([&counter] {
    MutexLock hold(counter.mutex);
    while (!counter.ready) hold.wait(counter.changed);
    ++counter.value;
  });
  {
    MutexLock hold(counter.mutex);
    counter.ready = true;
  }
  counter.changed.notify_all();
  waiter.join();
  MutexLock hold(counter.mutex);
  EXPECT_EQ(counter.value, 1);
}

}  // namespace
