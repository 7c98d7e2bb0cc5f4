// Waits of the class library's thread tests: each polls a condition that
// another thread makes true and gives up after a bound, so a fault shows as
// a failed expectation, never as a hung test.
#pragma once

#include <chrono>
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

}  // namespace classlib::testsupport
