// Thread: the life cycle and its refusals, stopping a blocked run by
// cancellation (its frames unwound, nothing printed), stopping a run that
// already returned, destruction from the thread's own run, what escapes a
// run (printed and kept, or the end of the process), a failed start that
// may be tried again, and sleep on the unit's clock.
#include "lib/lang/Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/Unprivileged.h"
#include "lib/testsupport/WaitUntil.h"
#include "platform/Env.h"
#include "platform/TestUnit.h"
#if CLASSLIB_APP
#include "lib/app/Error.h"
#endif

namespace classlib::thread_test {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;
using testsupport::waitUntil;
using Body = std::function<void()>;

// Probed while the process has one thread.
const bool kCancellationWorks = platform::TestUnit::threadCancellationWorks();

// A Thread that runs `body` (owned by the caller, who keeps it until the
// thread is gone), in either build's way.
#if CLASSLIB_APP
class BodyThread : public Runnable {
 public:
  explicit BodyThread(const Body& body) : body_(body) {}
  void run() override { body_(); }
  Thread& thread() { return thread_; }

 private:
  const Body& body_;
  Thread thread_{this};  // last: stopped and joined before the rest goes
};
#else
class BodyThread : public Thread {
 public:
  explicit BodyThread(const Body& body) : body_(body) {}
  void run() override { body_(); }
  Thread& thread() { return *this; }

 private:
  const Body& body_;
};
#endif

// Sets its flag when destroyed, also by the unwinding of a cancellation.
struct UnwindMark {
  std::atomic<bool>& unwound;
  ~UnwindMark() { unwound = true; }
};

TEST(ThreadTest, LifeCycleAndItsRefusals) {
  std::atomic<bool> ran{false};
  const Body body = [&] { ran = true; };
  BodyThread runner(body);
  Thread& thread = runner.thread();
  EXPECT_FALSE(thread.isAlive());
  EXPECT_TRUE(throwsExactly<IllegalThreadStateException>([&] { thread.stop(); },
                                                         "Thread::stop: thread not alive"));
  thread.start();
  EXPECT_TRUE(waitUntil([&] { return ran.load(); }));
  EXPECT_TRUE(throwsExactly<IllegalThreadStateException>([&] { thread.start(); },
                                                         "Thread::start: thread not startable"));
  // A run that returned leaves the thread alive, and stopping it is accepted.
  EXPECT_TRUE(thread.isAlive());
  thread.stop();
  EXPECT_FALSE(thread.isAlive());
  EXPECT_TRUE(throwsExactly<IllegalThreadStateException>([&] { thread.stop(); },
                                                         "Thread::stop: thread not alive"));
  EXPECT_TRUE(throwsExactly<IllegalThreadStateException>([&] { thread.start(); },
                                                         "Thread::start: thread not startable"));
}

TEST(ThreadTest, NeverStartedThreadIsDestroyedWithoutJoining) {
  const Body body = [] {};
  BodyThread runner(body);
  EXPECT_EQ(bytesOf(runner.thread().toString()), bytesOf(runner.thread().getClassName()) + "[]");
  if (kAppBuild) {
    EXPECT_EQ(bytesOf(runner.thread().toString()), "Thread[]");
  }
}

TEST(ThreadTest, StopEndsARunBlockedInSleepByUnwindingIt) {
  if (!kCancellationWorks) GTEST_SKIP() << "this runtime cannot cancel a blocked thread";
  std::atomic<bool> sleeping{false};
  std::atomic<bool> unwound{false};
  std::atomic<bool> wokeUp{false};
  const Body body = [&] {
    UnwindMark mark{unwound};
    sleeping = true;
    Thread::sleep(5000);  // the bound should the cancellation not act
    wokeUp = true;
  };
  testing::internal::CaptureStdout();
  {
    BodyThread runner(body);
    runner.thread().start();
    ASSERT_TRUE(waitUntil([&] { return sleeping.load(); }));
    runner.thread().stop();
    EXPECT_FALSE(runner.thread().isAlive());
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(wokeUp);
}

TEST(ThreadTest, DestroyingAThreadFromItsOwnRunDoesNotJoinItself) {
  std::atomic<bool> started{false};
  std::atomic<bool> destroyed{false};
#if CLASSLIB_APP
  struct SelfDestroying : Runnable {
    Thread* thread = nullptr;
    std::atomic<bool>* started;
    std::atomic<bool>* destroyed;
    void run() override {
      waitUntil([&] { return started->load(); });
      delete thread;
      *destroyed = true;
    }
  } target;
  target.started = &started;
  target.destroyed = &destroyed;
  target.thread = new Thread(&target);
  target.thread->start();
#else
  struct SelfDestroying : Thread {
    std::atomic<bool>* started;
    std::atomic<bool>* destroyed;
    void run() override {
      waitUntil([&] { return started->load(); });
      std::atomic<bool>* done = destroyed;
      delete this;
      *done = true;
    }
  };
  auto* thread = new SelfDestroying;
  thread->started = &started;
  thread->destroyed = &destroyed;
  thread->start();
#endif
  started = true;
  EXPECT_TRUE(waitUntil([&] { return destroyed.load(); }));
}

// What an exception escaping run() prints, once the thread is gone.
std::string printedFor(const std::function<void()>& thrower, std::string* threadText) {
  std::atomic<bool> throwing{false};
  const Body body = [&] {
    throwing = true;
    thrower();
  };
  testing::internal::CaptureStdout();
  {
    BodyThread runner(body);
    *threadText = bytesOf(runner.thread().toString());
    runner.thread().start();
    waitUntil([&] { return throwing.load(); });
  }
  return testing::internal::GetCapturedStdout();
}

TEST(ThreadTest, EscapedExceptionIsPrintedAndKeptUntilTheThreadGoes) {
  std::string thread;
  const std::string withMessage =
      printedFor([] { throw new IllegalArgumentException("x"); }, &thread);
  EXPECT_EQ(withMessage, "IllegalArgumentException in " + thread + ": x\n");
  const std::string withoutMessage = printedFor([] { throw new Exception(); }, &thread);
  EXPECT_EQ(withoutMessage, "Exception in " + thread + "\n");
}

#if CLASSLIB_APP
TEST(ThreadTest, DefaultRunPrintsItsLine) {
  Thread thread(nullptr);
  testing::internal::CaptureStdout();
  thread.run();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Thread::run \n");
}
#endif

// Runs in a death-test child: `thrower` escapes a thread's run, whose line
// goes to standard error here so the test can match it.
void escapeFromThread(const std::function<void()>& thrower) {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  const Body body = [&] { thrower(); };
  auto* runner = new BodyThread(body);  // the process ends under it
  runner->thread().start();
  // Touches nothing the exit takes down.
  std::this_thread::sleep_for(std::chrono::seconds(10));
}

TEST(ThreadDeathTest, AnythingButAnExceptionEscapingRunEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "fast");
#if CLASSLIB_APP
  EXPECT_EXIT(escapeFromThread([] { throw new Error("boom"); }), testing::ExitedWithCode(1),
              "Error in Thread\\[\\]: boom");
  EXPECT_EXIT(escapeFromThread([] { throw 5; }), testing::ExitedWithCode(1),
              "unknown exception in Thread\\[\\]");
#else
  EXPECT_EXIT(escapeFromThread([] { throw 5; }), testing::ExitedWithCode(1),
              "unknown exception in .*\\[\\]");
#endif
}

TEST(ThreadTest, RefusedStartLeavesTheThreadStartable) {
  EXPECT_TRUE(testsupport::asUnprivilegedUser([] {
    std::atomic<bool> ran{false};
    const Body body = [&] { ran = true; };
    BodyThread runner(body);
    rlimit limit{};
    getrlimit(RLIMIT_NPROC, &limit);
    const rlim_t allowed = limit.rlim_cur;
    limit.rlim_cur = 0;
    setrlimit(RLIMIT_NPROC, &limit);
    const testing::AssertionResult refused = throwsExactly<RuntimeException>(
        [&] { runner.thread().start(); }, "Thread::start: failed to create native thread");
    limit.rlim_cur = allowed;
    setrlimit(RLIMIT_NPROC, &limit);
    if (!refused) return refused;
    if (runner.thread().isAlive()) return testing::AssertionFailure() << "alive after refusal";
    runner.thread().start();
    if (!waitUntil([&] { return ran.load(); })) return testing::AssertionFailure() << "no run";
    return testing::AssertionSuccess();
  }));
}

TEST(ThreadSleepTest, SleepsTheWholeTimeOnTheUnitClock) {
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([] { Thread::sleep(-1); }, "Thread::sleep"));
  platform::TestUnit unit({{"time_scale", "0.01"}});
  const platform::Env& env = platform::env();
  uint64_t before = env.nowMs();
  Thread::sleep(0);
  EXPECT_LT(env.nowMs() - before, 1000u);  // 10 s of real time: surely not slept
  before = env.nowMs();
  Thread::sleep(1999);
  EXPECT_GE(env.nowMs() - before, 1999u);
}

void ignoreSignal(int) {}

TEST(ThreadSleepTest, ASignalDoesNotCutTheSleepShort) {
  platform::TestUnit unit({{"time_scale", "0.01"}});
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = ignoreSignal;  // no SA_RESTART: the wait is interrupted
  sigaction(SIGUSR2, &action, &previous);
  std::atomic<bool> sleeping{false};
  uint64_t slept = 0;
  std::thread sleeper([&] {
    const uint64_t before = platform::env().nowMs();
    sleeping = true;
    Thread::sleep(3000);
    slept = platform::env().nowMs() - before;
  });
  waitUntil([&] { return sleeping.load(); });
  for (int i = 0; i < 5; ++i) {
    pthread_kill(sleeper.native_handle(), SIGUSR2);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  sleeper.join();
  sigaction(SIGUSR2, &previous, nullptr);
  EXPECT_GE(slept, 3000u);
}

}  // namespace
}  // namespace classlib::thread_test
