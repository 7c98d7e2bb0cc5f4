// Waits of the class library's thread tests: each polls a condition that
// another thread makes true and gives up after a bound, so a fault shows as
// a failed expectation, never as a hung test.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace classlib::testsupport {

// Polls `condition` every millisecond until it holds or `timeoutMs` passed;
// its last answer.
template <class Condition>
bool waitUntil(Condition condition, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A thread's kernel id, recorded by the thread itself, to tell from outside
// whether it is blocked.
class ThreadId {
 public:
  // Called on the thread.
  void record() { id_ = static_cast<pid_t>(::syscall(SYS_gettid)); }
  // Whether the thread sleeps in the kernel, as /proc shows it: blocked in
  // a wait (or, briefly, in a contended lock). False before record().
  bool sleeps() const {
    const pid_t id = id_;
    if (id == 0) return false;
    std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    const auto nameEnd = text.rfind(')');  // the state follows the name
    return nameEnd != std::string::npos && nameEnd + 2 < text.size() && text[nameEnd + 2] == 'S';
  }

 private:
  std::atomic<pid_t> id_{0};
};

// Joins `thread` once `finished` holds, waiting at most `timeoutMs`; a
// thread that does not finish is reported and left (detached), so a fault
// fails the test instead of hanging it.
template <class Finished>
void joinWhen(std::thread& thread, Finished finished, int timeoutMs = 5000) {
  if (waitUntil(finished, timeoutMs)) {
    thread.join();
  } else {
    ADD_FAILURE() << "a thread did not finish";
    thread.detach();
  }
}

// Runs `blockingCall` on a new POSIX thread, cancels the thread once it is
// blocked (or after the usual bound) and joins it; true when the thread
// ended by the cancellation.
inline bool cancelOnceBlocked(const std::function<void()>& blockingCall) {
  struct Run {
    const std::function<void()>& call;
    ThreadId id;
  } run{blockingCall, {}};
  auto body = [](void* argument) -> void* {
    auto* started = static_cast<Run*>(argument);
    started->id.record();
    started->call();
    return nullptr;
  };
  pthread_t thread;
  if (pthread_create(&thread, nullptr, body, &run) != 0) return false;
  waitUntil([&] { return run.id.sleeps(); });
  pthread_cancel(thread);
  void* result = nullptr;
  pthread_join(thread, &result);
  return result == PTHREAD_CANCELED;
}

}  // namespace classlib::testsupport
