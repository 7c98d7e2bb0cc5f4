#include "lib/lang/Thread.h"

#include <cxxabi.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "platform/Env.h"
#include "platform/NoCancel.h"

namespace classlib {

namespace {

#if CLASSLIB_APP
using EscapedThrowable = Throwable;
#else
using EscapedThrowable = Exception;
#endif

// One line on the C++ library's standard output. Not cancellable half-way:
// a cancellation inside the stream would leave std::cout failed for good.
void printThreadLine(const String& line) {
  platform::NoCancel whole;
  std::cout << line + "\n";
}

String escapedLine(const EscapedThrowable& thrown, const String& thread) {
  String line = thrown.getClassName() + " in " + thread;
  if (!thrown.getMessage().isEmpty()) line.append(": ").append(thrown.getMessage());
  return line;
}

// What escaped run() was not meant to be handled: the process ends.
// An abnormal end, in both builds: a clean status would hide it.
[[noreturn]] void endProcessAfterEscape() { std::exit(EXIT_FAILURE); }

}  // namespace

#if CLASSLIB_APP
Thread::Thread(Runnable* target) : target_(target) {}
#else
Thread::Thread() : target_(this) {}
#endif

Thread::~Thread() { stopAndJoin(); }

void Thread::stopAndJoin() {
  bool joinable = false;
  bool own = false;
  {
    MutexLock hold(lock_);
    own = onOwnThread();
    // A refusal cannot be raised from here; the join then waits for the end.
    if (!own) stopInternal();
    joinable = created_;
    created_ = false;
  }
  if (!joinable) return;
  if (own) {
    pthread_detach(nativeThread_);
  } else {
    pthread_join(nativeThread_, nullptr);
  }
}

void Thread::start() {
  MutexLock hold(lock_);
  if (state_ != kNew) throw new IllegalThreadStateException("Thread::start: thread not startable");
  description_ = toString();
  if (pthread_create(&nativeThread_, nullptr, &Thread::startRoutine, this) != 0)
    throw new RuntimeException("Thread::start: failed to create native thread");
  created_ = true;
  state_ = kAlive;
}

void Thread::stop() {
  bool refused = false;
  {
    MutexLock hold(lock_);
    if (state_ != kAlive) throw new IllegalThreadStateException("Thread::stop: thread not alive");
    refused = !stopInternal();
  }
#if CLASSLIB_APP
  if (refused) throw new RuntimeException("Thread::stopInternal");
#else
  static_cast<void>(refused);
#endif
}

bool Thread::isAlive() const {
  MutexLock hold(lock_);
  return state_ == kAlive;
}

void Thread::run() {
#if CLASSLIB_APP
  printThreadLine("Thread::run ");
#endif
}

String Thread::toString() const { return getClassName() + "[]"; }

// Without AddressSanitizer red zones: a cancellation unwinds from the
// signal handler that interrupts nanosleep and leaves the red zones of the
// frames it skips marked, over which this compiler's sanitizer then fails in
// the first destructor the unwinding runs.
__attribute__((no_sanitize("address"))) void Thread::sleep(int milliseconds) {
  if (milliseconds < 0) throw new IllegalArgumentException("Thread::sleep");
  const platform::Env& env = platform::env();
  const uint64_t deadline = env.nowMs() + static_cast<uint64_t>(milliseconds);
  // Early wake-ups (signals) sleep again for the rest.
  for (uint64_t now = env.nowMs(); now < deadline; now = env.nowMs()) {
    const uint64_t micros = env.realMicros(deadline - now);
    timespec wait{static_cast<time_t>(micros / 1000000u),
                  static_cast<long>(micros % 1000000u) * 1000};
    nanosleep(&wait, nullptr);  // a cancellation point
  }
}

void* Thread::startRoutine(void* thread) {
  // A thread stopped before it got here ends without running anything.
  pthread_testcancel();
  static_cast<Thread*>(thread)->runTarget();
  return nullptr;
}

// Catching the unwinding of a cancellation binds a reference to an
// exception object that does not exist, which the sanitizer's null check
// would report.
__attribute__((no_sanitize("null"))) void Thread::runTarget() {
  try {
    target_->run();
  } catch (abi::__forced_unwind&) {
    throw;  // the unwinding of a cancellation goes on
  } catch (Exception* escaped) {
    std::unique_ptr<Exception> owned(escaped);
    printThreadLine(escapedLine(*owned, description_));
    MutexLock hold(lock_);
    pendingException_ = std::move(owned);
  }
#if CLASSLIB_APP
  catch (Throwable* escaped) {
    const std::unique_ptr<Throwable> owned(escaped);
    printThreadLine(escapedLine(*owned, description_));
    endProcessAfterEscape();
  }
#endif
  catch (...) {
    printThreadLine(String("unknown exception in ") + description_);
    endProcessAfterEscape();
  }
}

bool Thread::stopInternal() {
  if (state_ != kAlive) return true;
  state_ = kStopped;
  if (!created_) return true;
  const int result = pthread_cancel(nativeThread_);
  return result == 0 || result == ESRCH;  // ESRCH: its run() ended already
}

bool Thread::onOwnThread() const {
  return created_ && pthread_equal(nativeThread_, pthread_self()) != 0;
}

}  // namespace classlib
