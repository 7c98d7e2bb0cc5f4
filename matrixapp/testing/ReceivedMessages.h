// Test helper: takes messages off a receive queue without ever blocking for
// longer than a bounded wait.
#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/sync/ControllerQueue.h"

// The next message, or null when none arrived within `waitMs`.
inline std::unique_ptr<QueuedMessage> takeMessage(ControllerQueue& queue, int waitMs = 5000) {
  for (int waited = 0; queue.size() == 0; waited += 5) {
    if (waited >= waitMs) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return queue.get();
}

inline std::vector<uint8_t> bytesOf(const QueuedMessage& message) {
  if (!message.bytes) return {};
  return std::vector<uint8_t>(message.bytes.get(), message.bytes.get() + message.size);
}
