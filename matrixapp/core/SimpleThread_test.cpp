#include "matrixapp/core/SimpleThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "matrixapp/core/CancelProbe_test.h"

namespace {

using namespace std::chrono_literals;

// A gate a test opens for a worker's run(); lives outside the worker so the
// worker can be destroyed while its run() waits at the gate.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Bounded wait until someone waits at the gate.
  bool awaitVisitor() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return waiting_ > 0; });
  }
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    waiting_ = 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

class GatedWorker : public SimpleThread {
 public:
  GatedWorker(Gate& gate, std::atomic<int>& runs) : gate_(gate), runs_(runs) {}

 private:
  void run() override {
    ++runs_;
    gate_.pass();
  }
  Gate& gate_;
  std::atomic<int>& runs_;
};

bool awaitIdle(const SimpleThread& thread) {
  for (int i = 0; i < 2000 && thread.state() != SimpleThread::IDLE; ++i)
    std::this_thread::sleep_for(5ms);
  return thread.state() == SimpleThread::IDLE;
}

}  // namespace

TEST(SimpleThread, StartWhileRunningMakesNoSecondThread) {
  Gate gate;
  std::atomic<int> runs{0};
  GatedWorker worker(gate, runs);
  EXPECT_EQ(worker.state(), SimpleThread::IDLE);
  const pthread_t first = worker.start();
  EXPECT_NE(first, pthread_t{});
  ASSERT_TRUE(gate.awaitVisitor());
  EXPECT_EQ(worker.state(), SimpleThread::RUNNING);
  EXPECT_TRUE(pthread_equal(worker.start(), first));
  gate.open();
  ASSERT_TRUE(awaitIdle(worker));
  EXPECT_EQ(runs, 1);

  // Idle again: a new start runs run() once more.
  worker.start();
  ASSERT_TRUE(awaitIdle(worker));
  EXPECT_EQ(runs, 2);
}

TEST(SimpleThread, DestroyedSafelyInEveryState) {
  Gate gate;
  std::atomic<int> runs{0};
  { GatedWorker neverStarted(gate, runs); }

  gate.open();
  {
    GatedWorker finished(gate, runs);
    finished.start();
    ASSERT_TRUE(awaitIdle(finished));
  }

  gate.close();
  std::thread opener;
  {
    GatedWorker running(gate, runs);
    running.start();
    ASSERT_TRUE(gate.awaitVisitor());
    opener = std::thread([&gate] {
      std::this_thread::sleep_for(20ms);
      gate.open();
    });
  }  // waits here until run() has passed the gate
  opener.join();
  EXPECT_EQ(runs, 2);
}

namespace {

// A worker whose run() blocks at a cancellation point until cancelled.
class BlockedWorker : public SimpleThread {
 public:
  explicit BlockedWorker(std::atomic<int>& unwound) : unwound_(unwound) {}
  ~BlockedWorker() override { cancel(); }
  std::atomic<bool> started{false};

 private:
  struct CountOnUnwind {
    std::atomic<int>& count;
    ~CountOnUnwind() { ++count; }
  };
  void run() override {
    CountOnUnwind guard{unwound_};
    started = true;
    // Blocks in a condition wait, the cancellation point the queues use
    // (ThreadSanitizer follows a cancellation out of it).
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) never.wait(lock);
  }
  std::atomic<int>& unwound_;
};

bool awaitTrue(const std::atomic<bool>& flag) {
  for (int i = 0; i < 2000 && !flag; ++i) std::this_thread::sleep_for(5ms);
  return flag;
}

}  // namespace

TEST(SimpleThread, CancelUnwindsRunAndJoins) {
  SKIP_UNLESS_BLOCKED_THREADS_CANCEL();
  std::atomic<int> unwound{0};
  BlockedWorker worker(unwound);
  EXPECT_EQ(worker.cancel(), ESRCH);  // nothing running
  worker.start();
  ASSERT_TRUE(awaitTrue(worker.started));
  EXPECT_EQ(worker.cancel(), 0);
  EXPECT_EQ(unwound, 1);
  EXPECT_EQ(worker.state(), SimpleThread::IDLE);

  worker.started = false;
  worker.start();  // startable again; the destructor cancels this run
  ASSERT_TRUE(awaitTrue(worker.started));
}

TEST(SimpleThread, CancelByThreadIdThenJoin) {
  SKIP_UNLESS_BLOCKED_THREADS_CANCEL();
  std::atomic<int> unwound{0};
  BlockedWorker worker(unwound);
  const pthread_t id = worker.start();
  ASSERT_TRUE(awaitTrue(worker.started));
  ASSERT_EQ(pthread_cancel(id), 0);
  void* result = nullptr;
  ASSERT_EQ(pthread_join(id, &result), 0);  // a cancelled run is not detached
  EXPECT_EQ(result, PTHREAD_CANCELED);
  EXPECT_EQ(unwound, 1);
  EXPECT_TRUE(awaitIdle(worker));
}

TEST(SimpleThread, CreateThreadRaisesATinyStack) {
  pthread_t id;
  ASSERT_EQ(createThread(&id, [](void*) -> void* { return nullptr; }, nullptr, 1), 0);
  EXPECT_EQ(pthread_join(id, nullptr), 0);
}
