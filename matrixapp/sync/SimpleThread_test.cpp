#include "matrixapp/sync/SimpleThread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "matrixapp/testing/CancelProbe.h"

#ifdef MATRIX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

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
  ASSERT_EQ(createThread(
                &id, [](void*) -> void* { return nullptr; }, nullptr, 1),
            0);
  EXPECT_EQ(pthread_join(id, nullptr), 0);
}

#ifdef MATRIX_ADDRESS_SANITIZER
namespace {

// A thread that blocks deep in frames with red zones and is cancelled there;
// its key destructor, which runs after the unwind and before the sanitizer's
// own thread exit, records whether red-zone marks are left on the stack
// well below it.
struct DeepCancelledRun {
  bool withCleaner = false;
  int readEnd = -1;
  std::atomic<bool> deep{false};
  std::atomic<int> marksLeft{-1};
};

pthread_key_t gRunKey;

void recordMarksLeft(void* arg) {
  auto* run = static_cast<DeepCancelledRun*>(arg);
  pthread_attr_t attr;
  void* lowest = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  pthread_attr_getstack(&attr, &lowest, &size);
  pthread_attr_destroy(&attr);
  const auto below = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - 8192;
  const auto base = reinterpret_cast<uintptr_t>(lowest);
  run->marksLeft = __asan_region_is_poisoned(lowest, below - base) != nullptr ? 1 : 0;
  // Counted: cleared now, or clang's sanitizer trips over them when the
  // thread exits and ends the test program.
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  __asan_unpoison_memory_region(lowest, here - base);
}

void descend(DeepCancelledRun& run, int levels) {
  char frame[512];  // escapes, so it keeps its red zones
  asm volatile("" : : "r"(frame) : "memory");
  if (levels == 0) {
    run.deep = true;
    char byte;
    while (::read(run.readEnd, &byte, 1) != 0) {
    }
  } else {
    descend(run, levels - 1);
  }
  asm volatile("" : : "r"(frame) : "memory");
}

void* deepCancelledEntry(void* arg) {
  auto* run = static_cast<DeepCancelledRun*>(arg);
  pthread_setspecific(gRunKey, run);
  if (run->withCleaner) {
    UnwoundStackCleaner cleaner;
    descend(*run, 32);
  } else {
    descend(*run, 32);
  }
  return nullptr;
}

// Whether red-zone marks were left below the entry of a thread cancelled
// deep in its frames; -1 when the run did not get that far.
int marksLeftByCancelledRun(bool withCleaner) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  DeepCancelledRun run;
  run.withCleaner = withCleaner;
  run.readEnd = ends[0];
  pthread_t id;
  if (createThread(&id, deepCancelledEntry, &run) != 0) return -1;
  for (int i = 0; i < 1000 && !run.deep; ++i) std::this_thread::sleep_for(1ms);
  pthread_cancel(id);
  pthread_join(id, nullptr);
  ::close(ends[0]);
  ::close(ends[1]);
  return run.marksLeft;
}

}  // namespace

TEST(UnwoundStackCleaner, CancelledThreadLeavesNoRedZonesBehind) {
  ASSERT_EQ(pthread_key_create(&gRunKey, recordMarksLeft), 0);
  const int without = marksLeftByCancelledRun(false);
  const int with = marksLeftByCancelledRun(true);
  pthread_key_delete(gRunKey);
  if (without == 0) GTEST_SKIP() << "this sanitizer clears the unwound frames itself";
  EXPECT_EQ(without, 1);
  EXPECT_EQ(with, 0);
}
#endif
