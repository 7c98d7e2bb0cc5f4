// Test helper: waits for a condition another thread or process makes true,
// never longer than a bound.
#pragma once

#include <chrono>
#include <thread>

// Polls `condition` every `stepMs` until it holds or `timeoutMs` passed;
// its last answer.
template <class Condition>
bool waitUntil(Condition condition, int timeoutMs = 5000, int stepMs = 5) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  return true;
}
